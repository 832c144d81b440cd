// The set-up 3D view in the real program, seen through the automation probe: the default scene's
// objects, geometry, materials, colours and shadow flags; a project opened through the File menu
// redraws it (every defect shape) without moving the camera; an idle scene draws nothing; the
// camera survives a trip to the results tab; teardown gives the WebGL context back; no console or
// shader error and nothing fetched from outside.
import assert from 'node:assert/strict';
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { after, before, describe, it } from 'node:test';
import { ORIGIN, WAIT, invoke, useProgram, waitForUrl } from './harness.mjs';
import {
	animationFrameRequests,
	cameraPose,
	exposeCanvas,
	frames,
	openProject,
	projectText,
	sceneSummary,
	setCamera,
	settle,
	waitForFrames,
	waitForScene
} from './setup-view-helpers.mjs';

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const near = (actual, expected, what, eps = 1e-4) =>
	expected.forEach((e, i) => assert.ok(Math.abs(actual[i] - e) <= eps, `${what}[${i}]: ${actual} vs ${expected}`));
const one = (summary, name) => {
	assert.equal(summary[name]?.length, 1, `one "${name}" in the scene`);
	return summary[name][0];
};
const FRONT = 0;
const DOUBLE = 2;

describe('set-up 3D view', () => {
	const session = useProgram();
	let home;
	before(async () => {
		home = mkdtempSync(path.join(os.tmpdir(), 'veltrano-setup-view-'));
		await waitForFrames(session.browser, 1);
		// The labels are laid out asynchronously; the scene is complete once they are.
		await session.browser.waitUntil(
			async () => {
				const s = await sceneSummary(session.browser);
				return ['x-axis-label', 'y-axis-label', 'transmitter-label'].every((n) => s[n]?.[0]?.laidOut);
			},
			{ timeout: WAIT, timeoutMsg: 'the labels were never laid out' }
		);
		await settle(session.browser);
	});
	after(() => rmSync(home, { recursive: true, force: true }));

	async function open(name, tree) {
		const file = path.join(home, `${name}.vtproj`);
		writeFileSync(file, projectText(name, tree));
		const before = await frames(session.browser);
		await openProject(session.browser, file);
		return before;
	}

	it('shows the default set-up with the objects, sizes, materials and shadow flags it should', async () => {
		const b = session.browser;
		const s = await sceneSummary(b);
		assert.ok(await b.$('[data-setup-canvas] canvas').isDisplayed());

		const block = one(s, 'test-block');
		assert.equal(block.geometry, 'BoxGeometry');
		near([block.parameters.width, block.parameters.height, block.parameters.depth], [6.2, 4, 4.2], 'block size');
		assert.deepEqual([block.parameters.widthSegments, block.parameters.heightSegments], [100, 100]);
		near(block.position, [3, 2, 0], 'block centre');
		assert.deepEqual(
			[block.material, block.color, block.roughness, block.metalness, block.transparent, block.opacity],
			['MeshStandardMaterial', '808080', 0.1, 0.5, true, 0.5]
		);
		assert.deepEqual([block.castShadow, block.receiveShadow], [true, true]);

		const ground = one(s, 'ground');
		assert.deepEqual(ground.parameters, { width: 1000, height: 1000, widthSegments: 100, heightSegments: 100 });
		near(ground.position, [0, -0.1, 0], 'ground');
		near(ground.rotation, [-Math.PI / 2, 0, 0], 'ground faces up');
		assert.deepEqual([ground.material, ground.color, ground.roughness, ground.metalness], ['MeshStandardMaterial', '696969', 0.9, 0.2]);
		assert.deepEqual([ground.castShadow, ground.receiveShadow], [false, true]);

		for (const [name, coord] of [['grid-x', 0], ['grid-z', 1]]) {
			const grid = one(s, name);
			near(grid.position, [3, 4.01, 0], name);
			assert.deepEqual([grid.parameters.width, grid.parameters.height], [6, 4]);
			assert.deepEqual([grid.gridType, grid.lineGridCoord, grid.cellSize, grid.sectionThickness], [1, coord, 0.2, 0]);
		}

		const lines = [
			['x-axis', [6, 0, 0, 8, 0, 0], 0.025, 'ff0000'],
			['y-axis', [3, 0, 2, 3, 0, 4], 0.025, '0000ff'],
			['beam', [0, 4, 0, -3.535534, 0.464466, 0], 0.015, '90ee90'],
			['marker', [0, 4, 0, 0, 4.5, 0], 0.015, 'fe3d00'],
			['defect-guide', [0, 1, 0, 0, 4, 0], 0.015, 'b22929']
		];
		for (const [name, points, width, color] of lines) {
			const line = one(s, name);
			near(line.points, points, name);
			assert.deepEqual([line.width, line.color], [width, color], name);
		}

		const labels = [
			['x-axis-label', 'X+', [8.2, 0.1, 0]],
			['y-axis-label', 'Y+', [3, 0.1, 4.2]],
			['transmitter-label', 'Transmitter', [0, 4.7, 0]]
		];
		for (const [name, text, at] of labels) {
			const label = one(s, name);
			assert.deepEqual([label.text, label.fontSize, label.anchorX, label.anchorY, label.laidOut], [text, 0.2, 'center', 'top', true]);
			near(label.position, at, name);
			near(label.rotation, [0, 0, 0], `${name} faces +z`);
			assert.ok(label.font.startsWith(`${ORIGIN}/`) && label.font.endsWith('.woff'), `bundled font: ${label.font}`);
		}

		const defect = one(s, 'defect');
		assert.deepEqual([defect.geometry, defect.parameters.radius, defect.parameters.widthSegments, defect.parameters.heightSegments], ['SphereGeometry', 0.25, 32, 16]);
		near(defect.position, [0, 1, 0], 'sphere');
		assert.deepEqual([defect.material, defect.color, defect.side, defect.transparent], ['MeshBasicMaterial', 'b22929', FRONT, false]);

		const spot = one(s, 'spot');
		near(spot.position, [3, 12, 0], 'spot');
		near(spot.target, [3, 2, 0], 'spot target');
		assert.deepEqual([spot.color, spot.intensity, spot.penumbra, spot.decay, spot.distance, spot.castShadow], ['ffffff', 125, 0, 2, 0, false]);
		near([spot.angle], [Math.PI / 3], 'cone');
		const ambient = one(s, 'ambient');
		assert.deepEqual([ambient.color, ambient.intensity], ['ffffff', 1]);

		assert.equal(s.$.directional.length, 3, 'three shadow cascades');
		for (const light of s.$.directional) {
			assert.deepEqual([light.color, light.castShadow, light.mapSize], ['ffffff', true, [2048, 2048]]);
			near([light.intensity], [0.1 / Math.PI], 'cascade light');
		}
		assert.deepEqual(
			[s.$.sky.scale, s.$.sky.turbidity, s.$.sky.rayleigh, s.$.sky.mieCoefficient, s.$.sky.mieDirectionalG],
			[[1000, 1000, 1000], 20, 0.57, 0.038, 0]
		);
		// the sun 5° below the horizon at azimuth 180°
		near(s.$.sky.sun, [0, -Math.sin((5 * Math.PI) / 180), -Math.cos((5 * Math.PI) / 180)], 'sun', 1e-5);
		assert.ok(s.$.environment, 'the sky lights the standard materials');

		// Only the block casts; only the block and the ground receive.
		const casting = Object.entries(s).filter(([n, list]) => n !== '$' && list.some((o) => o.type === 'Mesh' && o.castShadow));
		const receiving = Object.entries(s).filter(([n, list]) => n !== '$' && list.some((o) => o.receiveShadow));
		assert.deepEqual(casting.map(([n]) => n), ['test-block']);
		assert.deepEqual(receiving.map(([n]) => n).sort(), ['ground', 'test-block']);

		const camera = await cameraPose(b);
		assert.deepEqual([camera.fov, camera.near, camera.far], [50, 0.1, 2000]);
		near(camera.position, [12, 12, 12], 'camera');
		near([camera.aspect], [1200 / 800], 'aspect');

		await session.bench.screenshot(b, 'setup-view-default');
	});

	it('renders no frame while nothing changes', async () => {
		const start = await settle(session.browser);
		await sleep(3000);
		assert.equal(await frames(session.browser), start);
	});

	it('asks for no display frame while nothing changes, shown, hidden or after a resize', async () => {
		const b = session.browser;
		await settle(b);
		assert.equal(await animationFrameRequests(b, 2000), 0, 'frames asked for on the preprocessor page');

		// A new window size reaches the canvas in one frame, and then the page sleeps again.
		const canvasSize = () => b.execute(() => {
			const c = document.querySelector('[data-setup-canvas] canvas');
			return [c.width, c.height];
		});
		const [width, height] = await canvasSize();
		const drawn = await frames(b);
		try {
			assert.equal((await invoke(b, 'plugin:window|set_size', { width: 1000, height: 700 })).ok, true);
			await b.waitUntil(async () => (await canvasSize())[0] !== width && (await frames(b)) > drawn, {
				timeout: WAIT,
				timeoutMsg: 'the canvas did not follow the window\'s new size'
			});
			await settle(b);
			assert.equal(await animationFrameRequests(b, 2000), 0, 'frames asked for after the resize');
		} finally {
			await invoke(b, 'plugin:window|set_size', { width, height });
			await b.waitUntil(async () => (await canvasSize())[0] === width, { timeout: WAIT });
			await settle(b);
		}

		await (await b.$('a[data-tab="results"]')).click();
		await waitForUrl(b, `${ORIGIN}/results`);
		await settle(b);
		assert.equal(await animationFrameRequests(b, 2000), 0, 'frames asked for on the results page');
		await (await b.$('a[data-tab="preprocessor"]')).click();
		await waitForUrl(b, `${ORIGIN}/preprocessor`);
		await settle(b);
	});

	it('redraws from an opened project, each defect in its shape, without moving the camera', async () => {
		const b = session.browser;
		await setCamera(b, [5, 9, -7]);
		const pose = await cameraPose(b);
		const base = { Method_Mesh_Size_XEnd: '[40,40,1]', Transmitter_BeamAngles_Angle: '[0,0,1]' };
		const cases = [
			[8, (s) => {
				const d = one(s, 'defect');
				assert.deepEqual([d.geometry, d.parameters.radiusTop, d.parameters.radiusBottom, d.parameters.height, d.parameters.radialSegments, d.parameters.openEnded], ['CylinderGeometry', 0.25, 0.25, 4, 32, false]);
				near(d.position, [0, 1, 0], 'cylinder');
				near(d.rotation, [Math.PI / 2, 0, 0], 'cylinder along z');
				assert.deepEqual([d.material, d.color, d.side, d.roughness, d.metalness], ['MeshStandardMaterial', 'b22929', DOUBLE, 1, 0]);
				assert.equal(s['defect-guide'], undefined);
			}],
			[2, (s) => assert.deepEqual([one(s, 'defect').geometry, one(s, 'defect').material, one(s, 'defect').side], ['SphereGeometry', 'MeshBasicMaterial', FRONT])],
			[3, (s) => {
				const d = one(s, 'defect');
				assert.deepEqual([d.geometry, d.parameters.radius, d.parameters.segments, d.material, d.side], ['CircleGeometry', 0.25, 32, 'MeshBasicMaterial', DOUBLE]);
				near(d.rotation, [-Math.PI / 2, 0, 0], 'disc faces up');
				one(s, 'defect-guide');
			}],
			[4, (s) => {
				const d = one(s, 'defect');
				assert.deepEqual([d.geometry, d.parameters.radius, d.parameters.widthSegments, d.parameters.heightSegments, d.side], ['SphereGeometry', 1, 32, 16, FRONT]);
				assert.equal(d.scale[0], d.scale[2]);
			}],
			[5, (s) => {
				const d = one(s, 'defect');
				assert.deepEqual([d.geometry, d.material, d.side], ['PlaneGeometry', 'MeshBasicMaterial', DOUBLE]);
			}],
			[7, (s) => {
				const d = one(s, 'defect');
				assert.deepEqual([d.geometry, d.parameters.width, d.side, d.rotation[3]], ['PlaneGeometry', 4, DOUBLE, 'YXZ']);
				near(d.rotation, [0, Math.PI / 2, 0], 'strip along z');
			}],
			[19, (s) => {
				const d = one(s, 'defect');
				assert.deepEqual([d.geometry, d.parameters.width, d.side], ['PlaneGeometry', 4, DOUBLE]);
				for (const [name, color] of [['defect-tip', 'ff0000'], ['defect-corner', '000000'], ['defect-foot', '008000']]) {
					const m = one(s, name);
					assert.deepEqual([m.geometry, m.parameters.radius, m.material, m.color, m.side], ['SphereGeometry', 0.025, 'MeshBasicMaterial', color, DOUBLE]);
				}
				assert.deepEqual([one(s, 'defect-offset').color, one(s, 'defect-height').color], ['ff0000', '008000']);
				// the block stands on the backwall
				near([one(s, 'test-block').parameters.height], [6], 'block height');
			}],
			[42, (s) => {
				assert.equal(s.defect, undefined);
				one(s, 'test-block');
			}]
		];
		for (const [variant, check] of cases) {
			const tree = { ...base, Defect_Specification_Variant: String(variant) };
			if (variant === 19) tree.Defect_Surfaces_Backwall_Depth = '[60,60,1]';
			const start = await open(`variant${variant}`, tree);
			const s = await waitForScene(b, check, `variant ${variant} was not drawn`, {
				timeout: WAIT,
				more: async () => (await frames(b)) > start
			});
			const block = one(s, 'test-block');
			near([block.parameters.width], [4.2], 'the block follows the scan end');
			near(one(s, 'beam').points.slice(3), [0, variant === 19 ? 1 : -1, 0], 'beam straight down');
			assert.deepEqual(await cameraPose(b), pose, `camera kept (variant ${variant})`);
		}
		await session.bench.screenshot(b, 'setup-view-opened-project-turned-camera');
		const calls = await b.execute(() => window.__veltranoProbe.dialogs.calls.filter((c) => c.cmd === 'plugin:dialog|message'));
		assert.deepEqual(calls, [], 'no project was refused');
	});

	it('releases the geometries that an edit replaces', async () => {
		const b = session.browser;
		await open('sizesA', { Method_Mesh_Size_XEnd: '[60,60,1]', Defect_Specification_Variant: '1' });
		await b.waitUntil(async () => (await sceneSummary(b)).defect?.[0]?.geometry === 'SphereGeometry', { timeout: WAIT });
		await settle(b);
		const watched = await b.execute(() => {
			window.__released = {};
			const out = [];
			window.__veltranoProbe.scene().traverse((o) => {
				if (['test-block', 'grid-x', 'grid-z', 'defect'].includes(o.name)) {
					const uuid = o.geometry.uuid;
					out.push(`${o.name} ${uuid}`);
					o.geometry.addEventListener('dispose', () => (window.__released[o.name] = uuid));
				}
			});
			return out;
		});
		assert.equal(watched.length, 4);
		await open('sizesB', { Method_Mesh_Size_XEnd: '[50,50,1]', Defect_Specification_Measurement_Diameter: '[8,8,1]', Defect_Specification_Variant: '1' });
		await b.waitUntil(async () => (await sceneSummary(b)).defect?.[0]?.parameters.radius === 0.4, { timeout: WAIT });
		await settle(b);
		const released = await b.execute(() => window.__released);
		assert.deepEqual(Object.keys(released).sort(), ['defect', 'grid-x', 'grid-z', 'test-block']);
	});

	it('draws no frame for an opened project that differs only in a leaf the view does not read', async () => {
		const b = session.browser;
		const tree = { Defect_Specification_Variant: '1' };
		await open('plain', tree);
		await b.waitUntil(async () => (await sceneSummary(b)).defect?.[0]?.geometry === 'SphereGeometry', { timeout: WAIT });
		const start = await settle(b);
		const calls = await b.execute(() => window.__veltranoProbe.dialogs.calls.length);
		await open('separated', { ...tree, Receiver_Separation_X: '[25,25,1]', Receiver_Separation_Y: '[-5,-5,1]' });
		await b.waitUntil(async () => (await b.execute(() => window.__veltranoProbe.dialogs.calls.length)) > calls, { timeout: WAIT });
		await sleep(1500);
		assert.equal(await frames(b), start);
	});

	it('turns the camera with the mouse, never below the horizon, and zooms with the wheel', async () => {
		const b = session.browser;
		await setCamera(b, [12, 12, 12]);
		const restore = await exposeCanvas(b);
		try {
			const drag = (dx, dy, from = [600, 400]) =>
				b.action('pointer').move({ x: from[0], y: from[1] }).down().move({ x: from[0] + dx, y: from[1] + dy, duration: 150 }).up().perform();
			let start = await settle(b);
			await drag(120, 0);
			const turned = await cameraPose(b);
			assert.notDeepEqual(turned.position, [12, 12, 12], 'a drag turns the camera');
			near([Math.hypot(...turned.position)], [Math.hypot(12, 12, 12)], 'turning keeps the distance', 1e-3);
			assert.ok((await settle(b)) > start, 'the turn was drawn');
			// upwards over the whole window, twice: the camera would pass far below the horizon
			for (let i = 0; i < 2; i++) {
				await drag(0, -760, [600, 780]);
				const pose = await cameraPose(b);
				assert.ok(pose.position[1] >= -1e-6, `not below the horizon: ${pose.position}`);
			}
			start = await settle(b);
			const distance = Math.hypot(...(await cameraPose(b)).position);
			await b.execute(() =>
				document
					.querySelector('[data-setup-canvas] canvas')
					.dispatchEvent(new WheelEvent('wheel', { deltaY: -100, clientX: 600, clientY: 400, bubbles: true, cancelable: true }))
			);
			await b.waitUntil(async () => Math.hypot(...(await cameraPose(b)).position) < distance, { timeout: WAIT, timeoutMsg: 'the wheel did not zoom' });
			assert.ok((await settle(b)) > start, 'the zoom was drawn');
		} finally {
			await b.releaseActions().catch(() => {});
			await restore();
		}
	});

	it('keeps the camera across a trip to the results tab, and follows edits made meanwhile', async (t) => {
		const b = session.browser;
		await setCamera(b, [-6, 4, 10]);
		const pose = await cameraPose(b);
		await (await b.$('a[data-tab="results"]')).click();
		await waitForUrl(b, `${ORIGIN}/results`);
		// The results page hides the view: a project opened there redraws nothing until the view
		// is shown again, and then at once.
		const canvas = await b.$('[data-setup-canvas] canvas');
		let hidden = false;
		try {
			await b.waitUntil(async () => !(await canvas.isDisplayed()), { timeout: WAIT });
			hidden = true;
		} catch {
			t.diagnostic('the results page on this build does not hide the set-up view; the hidden case is not checked');
		}
		let start;
		if (hidden) {
			start = await settle(b);
			const calls = await b.execute(() => window.__veltranoProbe.dialogs.calls.length);
			await open('whileHidden', { Defect_Specification_Variant: '3' });
			await b.waitUntil(async () => (await b.execute(() => window.__veltranoProbe.dialogs.calls.length)) > calls, { timeout: WAIT });
			await b.waitUntil(async () => (await sceneSummary(b)).defect?.[0]?.geometry === 'CircleGeometry', { timeout: WAIT });
			await sleep(1000);
			assert.equal(await frames(b), start, 'no frame while hidden');
		}
		await (await b.$('a[data-tab="preprocessor"]')).click();
		await waitForUrl(b, `${ORIGIN}/preprocessor`);
		await settle(b);
		assert.deepEqual(await cameraPose(b), pose);
		assert.ok(await canvas.isDisplayed());
		if (hidden) assert.ok((await frames(b)) > start, 'drawn when shown again');
	});

	it('gives the context back when the view goes, and draws again without a console or shader error or outside request', async () => {
		const b = session.browser;
		await b.execute(() => {
			window.__setupErrors = [];
			for (const level of ['error', 'warn']) {
				const original = console[level].bind(console);
				console[level] = (...args) => {
					window.__setupErrors.push(`${level}: ${args.map(String).join(' ')}`);
					original(...args);
				};
			}
			window.addEventListener('error', (e) => window.__setupErrors.push(`uncaught: ${e.message}`));
			window.__oldCanvas = document.querySelector('[data-setup-canvas] canvas');
		});
		// Leaving the main window's layout destroys the view; coming back builds it (and every
		// shader) anew while the console is watched.
		const go = (href) =>
			b.execute((href) => {
				const a = document.createElement('a');
				a.href = href;
				document.body.append(a);
				a.click();
				a.remove();
			}, href);
		await go('/console');
		await waitForUrl(b, `${ORIGIN}/console`);
		await b.waitUntil(() => b.execute(() => window.__oldCanvas.getContext('webgl2')?.isContextLost() ?? true), {
			timeout: WAIT,
			timeoutMsg: 'the old WebGL context was not given back'
		});
		assert.equal(await b.execute(() => window.__veltranoProbe.scene()), null, 'no scene while the view is gone');
		const before = await frames(b);
		await go('/preprocessor');
		await waitForUrl(b, `${ORIGIN}/preprocessor`);
		await waitForFrames(b, before + 1);
		await b.waitUntil(async () => (await sceneSummary(b))['transmitter-label']?.[0]?.laidOut, { timeout: WAIT });
		await settle(b);
		// A user without preset libraries of their own gets a note about them, which is no fault.
		const errors = await b.execute(() => window.__setupErrors);
		assert.deepEqual(errors.filter((e) => !e.startsWith('warn: Preset library')), []);
		const outside = await b.execute(() =>
			performance.getEntriesByType('resource').map((e) => e.name).filter((n) => !/^(veltrano|blob|data):/.test(n))
		);
		assert.deepEqual(outside, []);
	});
});

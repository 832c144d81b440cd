// Helpers for the set-up view journeys: reading the 3D scene through the automation probe.
import { fileMenu } from './app-window-helpers.mjs';
import { expandTo, typeInto } from './preprocessor-helpers.mjs';
import { WAIT } from './harness.mjs';

/**
 * Waits until the canvas has drawn at least `count` frames; answers the count. The first frame
 * comes after the scene's programs are prepared one by one, which takes some seconds more on a
 * loaded machine than the frames after it.
 */
export async function waitForFrames(browser, count = 1, timeout = 2 * WAIT) {
	let n = 0;
	await browser.waitUntil(
		async () => {
			n = await browser.execute(() => window.__veltranoProbe?.frames() ?? 0);
			return n >= count;
		},
		{ timeout, timeoutMsg: `the set-up canvas drew fewer than ${count} frames` }
	);
	return n;
}

export const frames = (browser) => browser.execute(() => window.__veltranoProbe.frames());

/** Waits until the frame count has not changed for `quietMs` (all pending work drawn). */
export async function settle(browser, quietMs = 600, timeout = WAIT) {
	let last = await frames(browser);
	let since = Date.now();
	await browser.waitUntil(
		async () => {
			const n = await frames(browser);
			if (n !== last) {
				last = n;
				since = Date.now();
			}
			return Date.now() - since >= quietMs;
		},
		{ timeout, interval: 100, timeoutMsg: 'the set-up canvas kept drawing' }
	);
	return last;
}

/**
 * A plain summary of every named object of the scene: type, position, rotation, scale, shadow
 * flags, geometry type and parameters, material type, colour, side, opacity and (for lines and
 * texts) the points, width and text.
 */
/**
 * Waits until `check` (which throws while the scene is not yet right) passes on the scene summary
 * and `more()` holds; answers the summary. If it never does, the last failure of `check` is
 * thrown, with its own message, or else `message`.
 */
export async function waitForScene(browser, check, message, { timeout = WAIT, more = async () => true } = {}) {
	let s;
	try {
		await browser.waitUntil(
			async () => {
				s = await sceneSummary(browser);
				try {
					check(s);
				} catch {
					return false;
				}
				return more();
			},
			{ timeout, timeoutMsg: message }
		);
	} catch (e) {
		if (s) check(s);
		throw e;
	}
	return s;
}

export function sceneSummary(browser) {
	return browser.execute(() => {
		const scene = window.__veltranoProbe.scene();
		if (!scene) return null;
		const r = (v) => Math.round(v * 1e6) / 1e6;
		const out = {};
		const summary = (o) => {
			const m = o.material;
			const g = o.geometry;
			const s = {
				type: o.type,
				position: o.position.toArray().map(r),
				rotation: [r(o.rotation.x), r(o.rotation.y), r(o.rotation.z), o.rotation.order],
				scale: o.scale.toArray().map(r),
				castShadow: o.castShadow,
				receiveShadow: o.receiveShadow,
				visible: o.visible
			};
			if (g) {
				s.geometry = g.type;
				if (g.parameters) s.parameters = Object.fromEntries(Object.entries(g.parameters).map(([k, v]) => [k, typeof v === 'number' ? r(v) : v]));
				const pos = g.getAttribute && g.getAttribute('position');
				if (g.type === 'BufferGeometry' && pos && pos.count >= 4) {
					// a thick line: each point is stored twice
					s.points = [pos.getX(0), pos.getY(0), pos.getZ(0), pos.getX(2), pos.getY(2), pos.getZ(2)].map(r);
				}
			}
			if (m && !Array.isArray(m)) {
				s.material = m.type;
				s.side = m.side;
				s.transparent = m.transparent;
				s.opacity = m.opacity;
				if (m.color) s.color = m.color.getHexString();
				if (m.roughness !== undefined) s.roughness = m.roughness;
				if (m.metalness !== undefined) s.metalness = m.metalness;
				if (m.uniforms?.lineWidth) {
					s.width = m.uniforms.lineWidth.value;
					s.color = m.uniforms.color.value.getHexString();
				}
				if (m.uniforms?.cellSize) {
					s.cellSize = r(m.uniforms.cellSize.value);
					s.sectionThickness = m.uniforms.sectionThickness.value;
					s.lineGridCoord = m.uniforms.lineGridCoord.value;
					s.gridType = m.uniforms.gridType.value;
				}
			}
			if (o.isLight) {
				s.color = o.color.getHexString();
				s.intensity = o.intensity;
				s.castShadow = o.castShadow;
				if (o.isSpotLight) {
					Object.assign(s, { angle: o.angle, penumbra: o.penumbra, decay: o.decay, distance: o.distance });
					s.target = o.target.position.toArray().map(r);
				}
			}
			if (o.text !== undefined) {
				Object.assign(s, { text: o.text, fontSize: o.fontSize, anchorX: o.anchorX, anchorY: o.anchorY });
				s.font = o.font;
				// laid out: the glyphs were read from the font
				const bounds = o.textRenderInfo?.blockBounds;
				s.laidOut = !!bounds && bounds[2] - bounds[0] > 0 && bounds[3] - bounds[1] > 0;
			}
			return s;
		};
		scene.traverse((o) => {
			if (!o.name) return;
			(out[o.name] ??= []).push(summary(o));
		});
		out.$ = {
			environment: !!scene.environment,
			camera: null,
			directional: []
		};
		scene.traverse((o) => {
			if (o.isDirectionalLight) out.$.directional.push({ intensity: o.intensity, castShadow: o.castShadow, mapSize: o.shadow.mapSize.toArray(), color: o.color.getHexString() });
			if (o.type === 'Mesh' && o.material?.type === 'ShaderMaterial' && o.material.uniforms?.sunPosition) out.$.sky = {
				scale: o.scale.toArray(),
				turbidity: o.material.uniforms.turbidity.value,
				rayleigh: o.material.uniforms.rayleigh.value,
				mieCoefficient: o.material.uniforms.mieCoefficient.value,
				mieDirectionalG: o.material.uniforms.mieDirectionalG.value,
				sun: o.material.uniforms.sunPosition.value.toArray().map(r)
			};
		});
		return out;
	});
}

/** The default camera's pose (through the orbit control's parent: the scene's camera). */
export function cameraPose(browser) {
	return browser.execute(() => {
		const scene = window.__veltranoProbe.scene();
		let camera = null;
		scene.traverse((o) => {
			if (o.isPerspectiveCamera && !camera) camera = o;
		});
		if (!camera) return null;
		const r = (v) => Math.round(v * 1e6) / 1e6;
		return {
			position: camera.position.toArray().map(r),
			quaternion: camera.quaternion.toArray().map(r),
			fov: camera.fov,
			near: camera.near,
			far: camera.far,
			aspect: r(camera.aspect)
		};
	});
}

/** Opens the project file at `file` through the File menu (the dialog answered by the probe). */
export async function openProject(browser, file) {
	await fileMenu(browser, 'open-project', file);
}

/** The text of a project file whose tree holds `tree` (serialized keys to texts) over the defaults. */
export function projectText(name, tree) {
	return JSON.stringify({ name, data: { tree, preprocessor: {}, postprocessor: [] } }, null, 4);
}

/** Sets a camera pose as the orbit control would leave it. */
export function setCamera(browser, position) {
	return browser.execute((position) => {
		let camera = null;
		window.__veltranoProbe.scene().traverse((o) => {
			if (o.isPerspectiveCamera && !camera) camera = o;
		});
		camera.position.set(...position);
		camera.lookAt(0, 0, 0);
		camera.updateMatrixWorld();
	}, position);
}

/** Whether the page shows the tree editor (rows with `data-path`), waiting a little for it. */
export async function hasTreeEditor(browser, timeout = WAIT) {
	try {
		await browser.waitUntil(() => browser.execute(() => !!document.querySelector('[data-path]')), { timeout });
		return true;
	} catch {
		return false;
	}
}

/** Expands the groups above `path` in the tree editor, so that its row is shown. */
export async function revealRow(browser, path) {
	const parent = path.split(':').slice(0, -1).join(':');
	if (parent) await expandTo(browser, parent);
	const row = await browser.$(`[data-path="${path}"]`);
	await row.waitForExist({ timeout: WAIT });
	return row;
}

/** Types `value` into the value box of the number leaf at `path` (empty text empties the box). */
export async function editNumber(browser, path, value) {
	await revealRow(browser, path);
	const box = await browser.$(`[data-path="${path}"] [data-box="value"]`);
	await box.scrollIntoView();
	await typeInto(browser, box, String(value));
}

/** Chooses the entry shown as `text` in the drop-down of the leaf at `path`. */
export async function choose(browser, path, text) {
	await revealRow(browser, path);
	const select = await browser.$(`[data-path="${path}"] select`);
	await select.selectByVisibleText(text);
}

/**
 * Lets the mouse through to the canvas at the window's middle: whatever lies above it there is
 * made transparent to pointer events (answers a function that undoes it).
 */
export async function exposeCanvas(browser) {
	await browser.execute(() => {
		const canvas = document.querySelector('[data-setup-canvas] canvas');
		window.__exposed = [];
		for (const el of document.elementsFromPoint(innerWidth / 2, innerHeight / 2)) {
			if (el === canvas || el.contains(canvas)) break;
			window.__exposed.push([el, el.style.pointerEvents]);
			el.style.pointerEvents = 'none';
		}
	});
	return () => browser.execute(() => window.__exposed.forEach(([el, v]) => (el.style.pointerEvents = v)));
}

/**
 * How many display frames the page asks for (requestAnimationFrame calls) over `ms` of wall
 * time. The count starts once the page's own frame requests are being counted.
 */
export async function animationFrameRequests(browser, ms) {
	await browser.execute(() => {
		if (window.__frameRequests !== undefined) return;
		window.__frameRequests = 0;
		const request = window.requestAnimationFrame.bind(window);
		window.requestAnimationFrame = (callback) => {
			window.__frameRequests++;
			return request(callback);
		};
	});
	// The frame already asked for before the count began asks for its successor during it.
	await new Promise((r) => setTimeout(r, 200));
	const start = await browser.execute(() => window.__frameRequests);
	await new Promise((r) => setTimeout(r, ms));
	return (await browser.execute(() => window.__frameRequests)) - start;
}

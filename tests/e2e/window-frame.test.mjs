// Both frameless windows under a person's pointer (X Test input through xdotool, under openbox):
// resized from their edges and corners, moved by a press and drag on the drag strip, maximized and
// restored by a double click on it. What happened is read from the window manager.
import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';
import { WAIT, close, invoke, startBench, useProgram } from './harness.mjs';
import { openConsole, startWindowManager, windowShot } from './app-window-helpers.mjs';
import { clickAt, doubleClick, dragTo, elementCentre, geometry, isMaximized, sleep, waitFor, windowNamed, xdo } from './x-pointer.mjs';

const near = (a, b, slack = 2) => Math.abs(a - b) <= slack;

/** Drags a point of the right or bottom side by `by`: the size follows the pointer, the place stays. */
async function resizeFrom(display, id, where, by) {
	const g = await geometry(display, id);
	const from = where(g);
	const want = (now) => near(now.width, g.width + by.x) && near(now.height, g.height + by.y);
	await dragTo(display, from, { x: from.x + by.x, y: from.y + by.y }, () => geometry(display, id), want);
	const done = await waitFor(() => geometry(display, id), want, 'the size did not stay');
	assert.ok(near(done.x, g.x) && near(done.y, g.y), `the window moved while it was resized: ${JSON.stringify([g, done])}`);
	return done;
}

/** A press on an empty point of the strip, dragged by `by`: the window follows, and stays after the release. */
async function moveByStrip(display, id, strip, by) {
	const g = await geometry(display, id);
	const from = strip(g);
	const to = { x: from.x + by.x, y: from.y + by.y };
	// The move begins once the pointer has travelled a few pixels, so the window trails the pointer by at most the first step.
	const moved = (now) => now.x - g.x > by.x / 2 && now.y - g.y > by.y / 2 && now.x - g.x <= by.x && now.y - g.y <= by.y;
	await dragTo(display, from, to, () => geometry(display, id), moved, { steps: 8 });
	const placed = await waitFor(() => geometry(display, id), moved, 'the window did not stay where it was dragged');
	assert.equal(placed.width, g.width);
	assert.equal(placed.height, g.height);
	// The move ended with the release: the pointer goes on alone.
	await xdo(display, 'mousemove', to.x + 40, to.y + 40);
	await sleep(300); // room for a move that wrongly goes on to show itself
	assert.deepEqual(await geometry(display, id), placed);
	assert.equal(await isMaximized(display, id), false);
	return placed;
}

async function toggleByStrip(display, id, strip, maximized) {
	const g = await geometry(display, id);
	await doubleClick(display, strip(g));
	await waitFor(() => isMaximized(display, id), (m) => m === maximized, maximized ? 'a double click on the strip did not maximize' : 'a double click on the strip did not restore');
}

const pageFlag = (browser) => browser.execute(() => document.querySelector('button[aria-label="Maximize"]').dataset.maximized);

describe('the window frame under a person\'s pointer', { timeout: 300000 }, () => {
	const session = useProgram({ windowManager: true });
	let bench;
	let browser;
	let display;
	before(async () => {
		({ bench, browser } = session);
		display = bench.display;
		await browser.waitUntil(async () => (await invoke(browser, 'plugin:window|is_visible', {})).value === true, { timeout: WAIT });
	});

	it('the main window resizes from its right edge, its bottom edge and its bottom-right corner; the page keeps the presses beside them', async () => {
		const id = await windowNamed(display, 'Veltrano');
		const start = await geometry(display, id);
		assert.deepEqual([start.width, start.height], [1200, 800]);
		await browser.execute(() => {
			window.__presses = [];
			document.addEventListener('mousedown', (e) => window.__presses.push([e.clientX, e.clientY]), true);
		});
		const cases = [
			{ name: 'right edge', where: (g) => ({ x: g.x + g.width - 2, y: g.y + Math.round(g.height / 2) }), by: { x: -150, y: 0 } },
			{ name: 'bottom edge', where: (g) => ({ x: g.x + Math.round(g.width / 2), y: g.y + g.height - 2 }), by: { x: 0, y: -120 } },
			{ name: 'bottom-right corner', where: (g) => ({ x: g.x + g.width - 3, y: g.y + g.height - 3 }), by: { x: 90, y: 70 } }
		];
		for (const c of cases) await resizeFrom(display, id, c.where, c.by).catch((e) => assert.fail(`${c.name}: ${e.message}`));
		const end = await geometry(display, id);
		assert.deepEqual([end.width, end.height], [1200 - 150 + 90, 800 - 120 + 70]);
		// No press in the band reached the page; one just inside it does.
		assert.deepEqual(await browser.execute(() => window.__presses), []);
		await clickAt(display, { x: end.x + end.width - 6, y: end.y + 300 });
		await waitFor(() => browser.execute(() => window.__presses), (p) => p.length > 0, 'the page did not get the press beside the band');
		assert.deepEqual(await browser.execute(() => window.__presses), [[end.width - 6, 300]]);
		assert.deepEqual(await geometry(display, id), end);
		// The page follows the window's new size.
		await browser.waitUntil(() => browser.execute((w) => window.innerWidth === w, end.width), { timeout: WAIT, timeoutMsg: 'the page kept its old width' });
		await windowShot(bench, browser, 'frame-main-resized');
	});

	it('a press and drag on the main window\'s strip moves it', async () => {
		const id = await windowNamed(display, 'Veltrano');
		await moveByStrip(display, id, (g) => ({ x: g.x + 300, y: g.y + 16 }), { x: 120, y: 60 });
		assert.equal(await pageFlag(browser), 'false');
	});

	it('a drag that starts on what lies over the strip (its menus, its centre) does not move the window', async () => {
		const id = await windowNamed(display, 'Veltrano');
		const g = await geometry(display, id);
		const stayed = [];
		for (const selector of ['summary[data-menu="file"]', 'summary[data-menu="help"]', '[data-centre-field]']) {
			const from = await elementCentre(display, id, browser, selector);
			await xdo(display, 'mousemove', from.x, from.y, 'mousedown', 1);
			for (let i = 1; i <= 8; i++) {
				await xdo(display, 'mousemove', from.x - 6 * i, from.y + 3 * i);
				await sleep(30);
			}
			await xdo(display, 'mouseup', 1);
			await sleep(300); // room for a move that wrongly began to show itself
			stayed.push([selector, JSON.stringify(await geometry(display, id)) === JSON.stringify(g)]);
		}
		assert.deepEqual(stayed.filter(([, s]) => !s), []);
		assert.equal(await isMaximized(display, id), false);
	});

	it('a drag on the strip that the page takes late moves the window by the whole drag', async () => {
		const id = await windowNamed(display, 'Veltrano');
		const g = await geometry(display, id);
		const by = { x: 100, y: 40 };
		// The page's own work after the press holds its events back (a busy machine, a scene being
		// prepared): the window follows the whole drag while the page is still held.
		await browser.execute(() => {
			document.addEventListener('mousedown', () => {
				const end = performance.now() + 3000;
				while (performance.now() < end);
				window.__freeAt = Date.now();
			}, { capture: true, once: true });
		});
		await moveByStrip(display, id, (w) => ({ x: w.x + 300, y: w.y + 16 }), by);
		const placed = Date.now();
		const freeAt = await browser.execute(() => window.__freeAt);
		assert.ok(placed < freeAt, `the page was free before the window had moved: nothing here was late (${JSON.stringify([placed, freeAt, g])})`);
	});

	it('the host starts a move only while the button is held', async () => {
		const id = await windowNamed(display, 'Veltrano');
		const g = await geometry(display, id);
		await xdo(display, 'mousemove', g.x + 300, g.y + 16);
		assert.equal((await invoke(browser, 'plugin:window|start_dragging', {})).ok, true);
		// A move begun without the button would take the pointer until the next click.
		await xdo(display, 'mousemove', g.x + 360, g.y + 80);
		await xdo(display, 'mousemove', g.x + 380, g.y + 100);
		await sleep(300);
		const now = await geometry(display, id);
		await xdo(display, 'click', 1); // ends such a move, if there is one, before the next test
		assert.deepEqual(now, g);
	});

	it('the logo\'s tooltip, shown under the pointer, paints above the File and Help menus it covers', async () => {
		const id = await windowNamed(display, 'Veltrano');
		const logo = '[data-app-layout] header .tooltip[data-tip]';
		await browser.waitUntil(() => browser.execute((s) => document.querySelector(s)?.dataset.tip === 'Veltrano 0.0.0', logo), {
			timeout: WAIT,
			timeoutMsg: 'the logo\'s tooltip never read the version'
		});
		await xdo(display, 'mousemove', ...Object.values(await elementCentre(display, id, browser, logo)));
		await waitFor(
			() => browser.execute((s) => getComputedStyle(document.querySelector(s), '::before').opacity, logo),
			(opacity) => opacity === '1',
			'the logo shows no tooltip under the pointer'
		);
		await windowShot(bench, browser, 'frame-logo-tooltip');
		// What lies on top at the menus' middles, with the tooltip made to take the pointer (hit
		// testing follows the painting order): the logo's tooltip.
		const onTop = await browser.execute((s) => {
			const style = document.createElement('style');
			style.textContent = '.tooltip::before { pointer-events: auto !important; }';
			document.head.append(style);
			try {
				return ['file', 'help'].map((menu) => {
					const r = document.querySelector(`summary[data-menu="${menu}"]`).getBoundingClientRect();
					const hit = document.elementFromPoint(r.x + r.width / 2, r.y + r.height / 2);
					return [menu, hit?.closest('[data-tip]') === document.querySelector(s) ? 'logo tooltip' : hit?.closest('summary, [data-tip]')?.textContent];
				});
			} finally {
				style.remove();
			}
		}, logo);
		await xdo(display, 'mousemove', 600, 400);
		assert.deepEqual(onTop, [
			['file', 'logo tooltip'],
			['help', 'logo tooltip']
		]);
	});

	it('the console window resizes from its right edge, moves by its strip, and a double click on the strip maximizes and restores it', async () => {
		await openConsole(browser);
		const id = await windowNamed(display, 'Console');
		await waitFor(() => browser.execute(() => document.querySelector('[data-window-title]')?.textContent), (t) => t === 'Console', 'the console has no title');
		const g = await geometry(display, id);
		const sized = await resizeFrom(display, id, (w) => ({ x: w.x + w.width - 2, y: w.y + Math.round(w.height / 2) }), { x: 130, y: 0 });
		assert.deepEqual([sized.width, sized.height], [g.width + 130, g.height]);
		const strip = (w) => ({ x: w.x + 200, y: w.y + 12 });
		await moveByStrip(display, id, strip, { x: 80, y: 50 });
		const before = await geometry(display, id);
		await toggleByStrip(display, id, strip, true);
		await browser.waitUntil(async () => (await pageFlag(browser)) === 'true', { timeout: WAIT, timeoutMsg: 'the console did not learn it is maximized' });
		assert.equal(await browser.execute(() => !!document.querySelector('button[aria-label="Maximize"] svg.lucide-minimize-2')), true);
		// Only for the picture: the resized window's next paint reaches the X screen a little later.
		await sleep(500);
		await windowShot(bench, browser, 'frame-console-maximized');
		await toggleByStrip(display, id, strip, false);
		await waitFor(() => geometry(display, id), (now) => now.width === before.width && now.height === before.height, 'the console did not get its size back');
		await windowShot(bench, browser, 'frame-console-restored');
	});
});

// A person drags the strip as soon as the window shows, while the page is still starting (its
// thread held for up to seconds at a time), and again with the page held busy at every press.
describe('the strip of a program that is starting', { timeout: 300000 }, () => {
	let bench;
	let wm;
	before(async () => {
		bench = await startBench();
		wm = await startWindowManager(bench);
	});
	after(async () => {
		await xdo(bench.display, 'mouseup', 1).catch(() => {});
		await wm?.stop();
		await bench?.stop();
	});

	/** A drag as a person makes it: pressed, 40 px in half a second, let go. How far the window went. */
	async function quickDrag(display, id) {
		const g = await geometry(display, id);
		const from = { x: g.x + 300, y: g.y + 16 };
		await xdo(display, 'mousemove', from.x, from.y, 'mousedown', 1);
		try {
			for (let i = 1; i <= 8; i++) {
				await xdo(display, 'mousemove', from.x + 5 * i, from.y + 3 * i);
				await sleep(60);
			}
		} finally {
			await xdo(display, 'mouseup', 1);
		}
		const moved = (now) => near(now.x - g.x, 40) && near(now.y - g.y, 24);
		const now = await waitFor(() => geometry(display, id), moved, 'not moved', 3000).catch(() => geometry(display, id));
		return { by: [now.x - g.x, now.y - g.y], moved: moved(now) };
	}

	const STARTS = [
		['as it starts', async () => {}],
		['with the page held busy for two seconds at every press', (browser) =>
			browser.execute(() => {
				window.__stalls = 0;
				document.addEventListener('mousedown', () => {
					window.__stalls++;
					const end = performance.now() + 2000;
					while (performance.now() < end);
				}, { capture: true });
			})]
	];

	it('three drags of the strip right after the window shows each move the window', async (t) => {
		const missed = [];
		for (const [how, stall] of STARTS) {
			const launching = bench.launch();
			let browser;
			try {
				const id = await windowNamed(bench.display, 'Veltrano');
				const shown = Date.now();
				browser = await launching;
				// Once its title bar is there (a person drags what they see).
				await browser.waitUntil(() => browser.execute(() => document.querySelector('[data-drag-strip]') !== null), { timeout: WAIT });
				await stall(browser);
				const drags = [];
				for (let i = 0; i < 3; i++) drags.push({ at: Date.now() - shown, ...(await quickDrag(bench.display, id)) });
				t.diagnostic(`${how}: ${JSON.stringify(drags)}`);
				if (drags.some((d) => !d.moved)) missed.push({ how, drags });
				if (how !== STARTS[0][0]) await waitFor(() => browser.execute(() => window.__stalls), (n) => n === 3, 'the page was not held at every press');
			} finally {
				if (browser) await close(browser);
				else await launching.then(close, () => {});
			}
		}
		assert.deepEqual(missed, [], `a drag of the strip did not move the window ${missed.length === 1 ? 'in one start' : 'in both starts'}`);
	});
});

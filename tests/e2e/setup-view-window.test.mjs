// The set-up view follows the main window under a person's pointer (X Test input through xdotool,
// under openbox): after a double click on the drag strip maximizes the window, the 3D canvas has
// the window's size within a frame or two; back from the results page, the kept scene is there in
// the first frame that shows the preprocessor page. Frames are counted in the page (one record per
// display frame), never timed.
import assert from 'node:assert/strict';
import { before, describe, it } from 'node:test';
import { invoke, useProgram } from './harness.mjs';
import { windowShot } from './app-window-helpers.mjs';
import { settle, waitForFrames } from './setup-view-helpers.mjs';
import { clickAt, doubleClick, geometry, isMaximized, waitFor, windowNamed } from './x-pointer.mjs';

/** In the page: from now on, one record per display frame of the window, the canvas and the view. */
function record(browser) {
	return browser.execute(() => {
		const rows = [];
		window.__frames = rows;
		const tick = () => {
			const canvas = document.querySelector('[data-setup-canvas] canvas');
			const background = document.querySelector('[data-setup-background]');
			const style = getComputedStyle(background);
			const rect = canvas.getBoundingClientRect();
			rows.push({
				path: location.pathname,
				page: !!document.querySelector('aside[aria-label="Properties"] [data-path]'),
				window: [innerWidth, innerHeight],
				css: [Math.round(rect.width), Math.round(rect.height)],
				buffer: [canvas.width, canvas.height],
				dpr: devicePixelRatio,
				shown: style.display !== 'none' && style.visibility === 'visible',
				drawn: window.__veltranoProbe.frames()
			});
			if (rows.length < 5000 && !window.__stopFrames) requestAnimationFrame(tick);
		};
		window.__stopFrames = false;
		requestAnimationFrame(tick);
	});
}
const records = async (browser) => {
	const rows = await browser.execute(() => window.__frames);
	return rows;
};
const stop = (browser) => browser.execute(() => (window.__stopFrames = true));

/** The canvas covers the window. */
const covers = (r) => r.css[0] === r.window[0] && r.css[1] === r.window[1];
/** The canvas covers the window, its drawing buffer at the window's pixels. */
const fills = (r) => covers(r) && r.buffer[0] === Math.round(r.window[0] * r.dpr) && r.buffer[1] === Math.round(r.window[1] * r.dpr);

describe('the set-up view follows the main window', { timeout: 300000 }, () => {
	const session = useProgram({ windowManager: true });
	let bench;
	let browser;
	let display;
	before(async () => {
		({ bench, browser } = session);
		display = bench.display;
		await browser.waitUntil(async () => (await invoke(browser, 'plugin:window|is_visible', {})).value === true, { timeout: 10000 });
		await waitForFrames(browser, 1, 120000);
		await settle(browser, 1000, 60000);
	});

	it('after a double click on the strip maximizes the window, the canvas covers it in the same frame and is drawn at its size within two frames', async () => {
		const id = await windowNamed(display, 'Veltrano');
		const g = await geometry(display, id);
		await record(browser);
		await doubleClick(display, { x: g.x + 300, y: g.y + 16 });
		await waitFor(() => isMaximized(display, id), (m) => m === true, 'a double click on the strip did not maximize');
		const big = await geometry(display, id);
		assert.ok(big.width > g.width && big.height > g.height, `the window did not grow: ${JSON.stringify([g, big])}`);
		// a generous wait for the page to learn the size and for the canvas to follow it
		await browser.waitUntil(
			async () => {
				const rows = await records(browser);
				const last = rows.at(-1);
				return last.window[0] === big.width && fills(last) && last.drawn > rows[0].drawn;
			},
			{ timeout: 60000, timeoutMsg: 'the canvas never took the maximized window\'s size' }
		);
		await settle(browser, 1000, 60000);
		await stop(browser);
		const rows = await records(browser);
		const resized = rows.findIndex((r) => r.window[0] === big.width && r.window[1] === big.height);
		// the frame in which the canvas fills the window and a frame of the new size has been drawn
		const followed = rows.findIndex((r, i) => i >= resized && fills(r) && r.drawn > rows[resized].drawn);
		assert.ok(resized >= 0 && followed >= 0, JSON.stringify(rows.slice(-3)));
		// no frame shows the canvas at its old size beside a band of nothing
		const band = rows.slice(resized).filter((r) => !covers(r));
		assert.deepEqual(band.slice(0, 3), [], `frames of the maximized window where the canvas does not cover it (of ${rows.length - resized})`);
		const late = rows.slice(resized, followed).map((r) => `${r.css} in ${r.window}, buffer ${r.buffer}, ${r.drawn} drawn`);
		assert.ok(followed - resized <= 2, `the canvas followed the window ${followed - resized} frames late:\n${late.join('\n')}`);
		await windowShot(bench, browser, 'setup-view-maximized');
	});

	it('back from the results page, the kept scene is shown in the first frame of the preprocessor page', async () => {
		const tab = async (name) => {
			const id = await windowNamed(display, 'Veltrano');
			const g = await geometry(display, id);
			const at = await browser.execute((name) => {
				const r = document.querySelector(`a[data-tab="${name}"]`).getBoundingClientRect();
				return { x: Math.round(r.x + r.width / 2), y: Math.round(r.y + r.height / 2) };
			}, name);
			await clickAt(display, { x: g.x + at.x, y: g.y + at.y });
		};
		for (let trip = 0; trip < 2; trip++) {
			await tab('results');
			await browser.waitUntil(() => browser.execute(() => location.pathname === '/results'), { timeout: 30000 });
			await browser.execute(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(() => r(true)))));
			const drawnBefore = await browser.execute(() => window.__veltranoProbe.frames());
			await record(browser);
			await tab('preprocessor');
			await browser.waitUntil(async () => (await records(browser)).some((r) => r.page), { timeout: 60000, timeoutMsg: 'the preprocessor page did not come back' });
			await settle(browser, 1000, 60000);
			await stop(browser);
			const rows = await records(browser);
			const first = rows.findIndex((r) => r.page);
			// While the results page was shown the canvas kept its size (and so its picture), or else
			// a frame has been drawn since.
			const kept = rows.slice(0, first).every((r) => fills(r));
			const bad = rows.slice(first).filter((r) => !(r.shown && fills(r) && (kept || r.drawn > drawnBefore)));
			assert.deepEqual(
				bad.slice(0, 3),
				[],
				`trip ${trip + 1}: frames of the preprocessor page without the scene (of ${rows.length - first}); before it: ${JSON.stringify(rows.slice(Math.max(0, first - 2), first))}`
			);
		}
		await windowShot(bench, browser, 'setup-view-back-from-results');
	});
});

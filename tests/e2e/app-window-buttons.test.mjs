// The window buttons of both frameless windows, under a window manager (without one, X ignores
// maximize and minimize requests): minimize, maximize and restore, close.
import assert from 'node:assert/strict';
import { before, describe, it } from 'node:test';
import { WAIT, invoke, useProgram, windowsGone } from './harness.mjs';
import { clickClosing, openConsole, windowShot } from './app-window-helpers.mjs';
import { doubleClick, geometry, isMaximized, waitFor, windowNamed } from './x-pointer.mjs';

const flag = async (browser, name) => (await invoke(browser, `plugin:window|${name}`, {})).value;

async function exerciseButtons(browser) {
	const maximize = 'button[aria-label="Maximize"]';
	await browser.waitUntil(async () => (await flag(browser, 'is_visible')) === true, { timeout: WAIT });
	assert.equal(await flag(browser, 'is_maximized'), false);
	assert.equal(await browser.execute((s) => document.querySelector(s).dataset.maximized, maximize), 'false');

	await (await browser.$(maximize)).click();
	await browser.waitUntil(async () => (await flag(browser, 'is_maximized')) === true, { timeout: WAIT, timeoutMsg: 'not maximized' });
	// The flag, and with it the icon, follow the window's own resize.
	await browser.waitUntil(() => browser.execute((s) => document.querySelector(s).dataset.maximized === 'true', maximize), {
		timeout: WAIT,
		timeoutMsg: 'the button did not learn the maximized state'
	});
	assert.equal(await browser.execute((s) => !!document.querySelector(`${s} svg.lucide-minimize-2`), maximize), true);
	// its name and tooltip stay "Maximize" in both states
	assert.equal(await browser.execute((s) => document.querySelector(s).title, maximize), 'Maximize');

	await (await browser.$(maximize)).click();
	await browser.waitUntil(async () => (await flag(browser, 'is_maximized')) === false, { timeout: WAIT, timeoutMsg: 'not restored' });
	await browser.waitUntil(() => browser.execute((s) => document.querySelector(s).dataset.maximized === 'false', maximize), { timeout: WAIT });

	// The driver answers a click once the page has taken every mouse event queued until the click
	// was handled, and the iconify may queue one of its own (the pointer leaving the view as the
	// window goes). WebKit lets a page take a pointer move only with its next drawn frame, and a
	// minimized window draws none: that click is answered once the window is shown again.
	const minimizing = browser.$('button[aria-label="Minimize"]').click();
	minimizing.catch(() => {}); // awaited below
	await browser.waitUntil(async () => (await flag(browser, 'is_minimized')) === true, { timeout: WAIT, timeoutMsg: 'not minimized' });
	await invoke(browser, 'plugin:window|set_focus', {});
	await browser.waitUntil(async () => (await flag(browser, 'is_minimized')) === false, { timeout: WAIT, timeoutMsg: 'not shown again' });
	await minimizing;
}

describe('window buttons', { timeout: 240000 }, () => {
	const session = useProgram({ windowManager: true });
	let bench;
	let browser;
	before(() => ({ bench, browser } = session));

	it('minimize, maximize and restore the main window', async () => {
		await exerciseButtons(browser);
		await windowShot(bench, browser, 'app-main-restored');
	});

	it('minimize works while the page is slow to finish the click, as on a loaded machine', async () => {
		// The page holds the click for a while after its handler asked for the minimize, so the
		// window has gone before WebKit hears that the click was taken.
		await browser.execute(() => {
			window.__slowClick = (e) => {
				if (!e.target.closest?.('button[aria-label="Minimize"]')) return;
				const end = performance.now() + 1500;
				while (performance.now() < end);
			};
			window.addEventListener('click', window.__slowClick);
		});
		await exerciseButtons(browser);
		await browser.execute(() => window.removeEventListener('click', window.__slowClick));
	});

	it('the drag strip lies under the controls and over the empty title bar; a person\'s double click on it maximizes', async () => {
		// What a press at a point of the title bar reaches: the strip where the bar is empty.
		const hits = await browser.execute(() => {
			const at = (x, y) => document.elementFromPoint(x, y);
			const strip = document.querySelector('[data-drag-strip]');
			const file = document.querySelector('summary[data-menu="file"]').getBoundingClientRect();
			const max = document.querySelector('button[aria-label="Maximize"]').getBoundingClientRect();
			return {
				marked: strip.hasAttribute('data-veltrano-drag-region'),
				height: strip.getBoundingClientRect().height,
				empty: at(300, 16) === strip && at(900, 4) === strip,
				file: at(file.x + file.width / 2, file.y + file.height / 2)?.closest('summary') !== null,
				button: at(max.x + max.width / 2, max.y + max.height / 2)?.closest('button[aria-label="Maximize"]') !== null
			};
		});
		assert.deepEqual(hits, { marked: true, height: 32, empty: true, file: true, button: true });
		// A real double click, through the X server, on an empty part of the strip.
		const id = await windowNamed(bench.display, 'Veltrano');
		const g = await geometry(bench.display, id);
		await doubleClick(bench.display, { x: g.x + 300, y: g.y + 16 });
		await waitFor(() => isMaximized(bench.display, id), (m) => m, 'the double click did not maximize');
		assert.equal(await flag(browser, 'is_maximized'), true);
		await browser.waitUntil(() => browser.execute(() => document.querySelector('button[aria-label="Maximize"]').dataset.maximized === 'true'), {
			timeout: WAIT
		});
		assert.equal(await browser.execute(() => !!document.querySelector('button[aria-label="Maximize"] svg.lucide-minimize-2')), true);
		// Only for the picture: the resized window's next paint reaches the X screen a little later.
		await browser.pause(500);
		await windowShot(bench, browser, 'app-main-maximized');
		// The Maximize button then restores it.
		await (await browser.$('button[aria-label="Maximize"]')).click();
		await browser.waitUntil(async () => (await flag(browser, 'is_maximized')) === false, { timeout: WAIT, timeoutMsg: 'not restored' });
		// A double click maximizes once more, and one on the maximized window's strip restores it.
		await doubleClick(bench.display, { x: g.x + 300, y: g.y + 16 });
		await waitFor(() => isMaximized(bench.display, id), (m) => m, 'the next double click did not maximize');
		await doubleClick(bench.display, { x: 300, y: 16 });
		await waitFor(() => isMaximized(bench.display, id), (m) => !m, 'the double click on the maximized window did not restore');
		await waitFor(() => geometry(bench.display, id), (now) => now.width === g.width && now.height === g.height, 'the window did not get its size back');
		await browser.waitUntil(() => browser.execute(() => document.querySelector('button[aria-label="Maximize"]').dataset.maximized === 'false'), {
			timeout: WAIT
		});
	});

	it('minimize, maximize and restore the console window, and its Close button closes it', async () => {
		const { main } = await openConsole(browser);
		await exerciseButtons(browser);
		await clickClosing(browser, 'button[aria-label="Close"]');
		await browser.switchToWindow(main);
		await browser.waitUntil(async () => (await browser.getWindowHandles()).length === 1, { timeout: WAIT, timeoutMsg: 'the console window stayed' });
	});

	it('the main window\'s Close button closes it, and the program ends', async () => {
		await clickClosing(browser, 'button[aria-label="Close"]');
		await browser.waitUntil(() => windowsGone(browser), { timeout: WAIT, timeoutMsg: 'the main window stayed open' });
		browser = session.browser = undefined;
	});
});

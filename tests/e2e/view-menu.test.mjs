// The web view's own menu under a person's pointer and keys (X Test input through xdotool, under
// openbox): a right click on an empty spot, the Menu key and Shift+F10 show no menu that reloads
// the page or moves it in its history, on the preprocessor and results pages and in the console
// window; the keys and buttons a browser takes for that do nothing either; a text box keeps its
// editing menu, a link's menu opens nothing, and nor does a click on a link with another button
// or a modifier held. A mark set in the page tells a reload; a popstate counter and the URL tell
// a move.
import assert from 'node:assert/strict';
import path from 'node:path';
import { before, describe, it } from 'node:test';
import { closeMenus, fileMenu, openConsole, waitForCentreName, windowShot } from './app-window-helpers.mjs';
import { expandTo } from './preprocessor-helpers.mjs';
import { reopenAndShow, showRunPlots, writeProject } from './results-helpers.mjs';
import { useProgram } from './harness.mjs';
import { clickAt, elementCentre, geometry, shownMenus, sleep, waitFor, windowNamed, xdo } from './x-pointer.mjs';

const ROW = '[data-path="Method:Mesh:Size:XIncrement"]';
const BOX = `${ROW} [data-box="value"]`;
// Home and End pick a menu's first and last enabled items; without a menu they go to the page.
const ITEMS = [
	['its first enabled item', 'Home'],
	['its last enabled item', 'End']
];

// Marks the page and answers where it is in its history.
const markPage = (b) =>
	b.execute(() => {
		window.__menuMark = 'kept';
		window.__menuPops = 0;
		if (!window.__menuPopsHeard) addEventListener('popstate', () => window.__menuPops++);
		window.__menuPopsHeard = true;
		return { href: location.href, length: history.length };
	});
const pageState = (b) =>
	b.execute(() => ({
		mark: window.__menuMark ?? 'gone',
		pops: window.__menuPops ?? null,
		href: location.href,
		length: history.length,
		name: document.querySelector('[data-centre]')?.textContent.trim() ?? null
	}));

describe('the web view\'s own menu', { timeout: 300000 }, () => {
	const session = useProgram({ windowManager: true, folder: 'veltrano-view-menu-' });
	let bench;
	let b;
	let dir;
	let id;
	let file;
	const keysTo = (window, ...keys) => xdo(bench.display, 'windowfocus', '--sync', window, 'key', ...keys);
	const clickOn = async (selector) => clickAt(bench.display, await elementCentre(bench.display, id, b, selector));
	const menusGone = () => waitFor(() => shownMenus(bench.display), (m) => m.length === 0, 'a menu stayed open');

	// A point of the page (CSS pixels of the window) on the X screen.
	async function onScreen(window, { x, y }) {
		const g = await geometry(bench.display, window);
		return { x: g.x + Math.round(x), y: g.y + Math.round(y) };
	}

	// An empty spot: the tree panel's empty part, the frame of the results page's first plot, the
	// console's log list. Checked to be no control.
	const SPOTS = {
		preprocessor: () => {
			const r = document.querySelector('aside[aria-label="Properties"]').getBoundingClientRect();
			return { x: r.left + r.width * 0.4, y: r.bottom - 40 };
		},
		results: () => {
			const h = document.querySelector('[data-plot] header');
			const r = h.getBoundingClientRect();
			return { x: h.querySelector('h2').getBoundingClientRect().right + 16, y: r.top + r.height / 2 };
		},
		console: () => ({ x: innerWidth / 2, y: innerHeight * 0.6 })
	};
	async function emptySpot(window, page) {
		const at = await b.execute(`return (${SPOTS[page]})()`);
		const hit = await b.execute(({ x, y }) => {
			const e = document.elementFromPoint(x, y);
			return e?.closest('input, button, select, textarea, a, summary, label, [tabindex]') ? e.outerHTML.slice(0, 80) : null;
		}, at);
		assert.equal(hit, null, `the ${page} page's empty spot is a control`);
		return onScreen(window, at);
	}

	// The ways to open the view's menu on an empty spot; the keys with nothing focused (a click on
	// the spot first takes the focus away).
	const WAYS = [
		['a right click', async (window, at) => xdo(bench.display, 'mousemove', at.x, at.y, 'click', 3)],
		['the Menu key', async (window, at) => {
			await clickAt(bench.display, at);
			await keysTo(window, 'Menu');
		}],
		['Shift+F10', async (window, at) => {
			await clickAt(bench.display, at);
			await keysTo(window, 'shift+F10');
		}]
	];
	// What a browser takes for back, forward and reload: none of them does anything here.
	const BROWSER_KEYS = [
		...[['the mouse\'s back button', 8], ['the mouse\'s forward button', 9]].map(([way, button]) => [way, async (window, at) => {
			await xdo(bench.display, 'mousemove', at.x, at.y, 'click', button);
		}]),
		...['alt+Left', 'alt+Right', 'BackSpace', 'F5', 'ctrl+r', 'ctrl+shift+r'].map((key) => [key, async (window, at) => {
			await clickAt(bench.display, at);
			await keysTo(window, key);
		}])
	];

	async function goTo(page) {
		if ((await b.getUrl()).endsWith(`/${page}`)) return;
		await clickOn(`a[data-tab="${page}"]`);
		await (await b.$(`[data-route="${page}"]`)).waitForExist();
	}

	// The project open again after a lost page, and the page shown.
	async function restore(page) {
		await reopenAndShow(b, { file, name: 'Plate', page, goTo, shownName: async () => (await pageState(b)).name });
	}

	// Runs `act` on an empty spot of `page` (it answers whether a menu was shown there) and notes in
	// `missed` a menu shown and what reloaded or moved the page.
	async function check(window, page, way, act, missed, spot = () => emptySpot(window, page)) {
		const before = await markPage(b);
		const at = await spot();
		const shown = await act(window, at);
		await sleep(1500);
		const after = await pageState(b);
		const moved = after.mark !== 'kept' || after.pops !== 0 || after.href !== before.href || after.length !== before.length;
		if (shown || moved || (page !== 'console' && after.name !== 'Plate')) {
			const what = [
				shown && 'a menu was shown',
				after.mark !== 'kept' && 'reloaded',
				after.pops && `${after.pops} history move(s)`,
				after.href !== before.href && `now at ${after.href}`,
				after.length !== before.length && `history ${before.length} -> ${after.length} entries`,
				page !== 'console' && after.name !== 'Plate' && `shows "${after.name}"`
			];
			missed.push(`${page}: ${way}: ${what.filter(Boolean).join(', ')}`);
			if (page !== 'console') await restore(page);
		}
		// A menu left open (none should be) goes as a person closes it.
		if ((await shownMenus(bench.display)).length > 0) {
			await keysTo(window, 'Escape');
			await menusGone();
		}
	}

	before(async () => {
		({ bench, browser: b, folder: dir } = session);
		id = await windowNamed(bench.display, 'Veltrano');
		({ file } = writeProject(dir, 'Plate', [{ name: 'r1' }]));
		await fileMenu(b, 'open-project', file);
		await closeMenus(b);
		await waitForCentreName(b, 'Plate');
	});

	it('never reloads a page or moves its history; a text box keeps its editing menu', async () => {
		// An unsaved value, typed.
		await expandTo(b, 'Method:Mesh:Size');
		const before = await b.$(BOX).getValue();
		await clickOn(BOX);
		await keysTo(id, 'End', '7');
		const typed = `${before}7`;
		await waitFor(() => b.$(BOX).getValue(), (v) => v === typed, 'the typed digit did not reach the box');

		// A right click into the box, and the Menu key in it: the editing menu.
		for (const [way, open] of [
			['a right click', async () => xdo(bench.display, 'mousemove', ...Object.values(await elementCentre(bench.display, id, b, BOX)), 'click', 3)],
			['the Menu key', () => keysTo(id, 'Menu')]
		]) {
			await open();
			await waitFor(() => shownMenus(bench.display), (m) => m.length === 1, `${way} in the text box showed no menu`);
			await sleep(300);
			await windowShot(bench, b, `view-menu-text-box-${way.replace(/ /g, '-').toLowerCase()}`);
			await keysTo(id, 'Escape');
			await menusGone();
			assert.equal(await b.$(BOX).getValue(), typed);
		}

		const missed = [];
		for (const page of ['preprocessor', 'results']) {
			await goTo(page);
			if (page === 'results') await showRunPlots(b, 'r1');
			for (const [way, open] of WAYS)
				for (const [item, key] of ITEMS)
					await check(id, page, `${way}, then ${item}`, async (window, at) => {
						await open(window, at);
						await sleep(700);
						const shown = (await shownMenus(bench.display)).length > 0;
						if (key === 'Home' && way === 'a right click') await windowShot(bench, b, `view-menu-empty-spot-${page}`);
						await keysTo(window, key, 'Return');
						return shown;
					}, missed);
			for (const [key, press] of BROWSER_KEYS) await check(id, page, key, press, missed);
		}
		// A link (the tabs are links) keeps a menu, but none of its items opens the link.
		await goTo('preprocessor');
		for (const [item, key] of ITEMS)
			await check(id, 'preprocessor', `a right click on the Results tab, then ${item}`, async (window, at) => {
				await xdo(bench.display, 'mousemove', at.x, at.y, 'click', 3);
				await waitFor(() => shownMenus(bench.display), (m) => m.length === 1, 'a right click on a link showed no menu');
				if (key === 'Home') await windowShot(bench, b, 'view-menu-link');
				await keysTo(window, key, 'Return');
			}, missed, () => elementCentre(bench.display, id, b, 'a[data-tab="results"]'));
		// A click on a link that the page's router leaves to the view (another button, a modifier)
		// opens nothing either.
		for (const [way, click] of [
			['a middle click', ['click', 2]],
			['Ctrl+click', ['keydown', 'ctrl', 'click', 1, 'keyup', 'ctrl']],
			['Shift+click', ['keydown', 'shift', 'click', 1, 'keyup', 'shift']],
			['Alt+click', ['keydown', 'alt', 'click', 1, 'keyup', 'alt']]
		])
			await check(id, 'preprocessor', `${way} on the Results tab`, async (window, at) => {
				await xdo(bench.display, 'mousemove', at.x, at.y, ...click);
			}, missed, () => elementCentre(bench.display, id, b, 'a[data-tab="results"]'));
		assert.deepEqual(missed, [], `${missed.length} ways reloaded the page or moved it in its history`);

		// The value is still there, and the box still takes clicks and keys after all those menus.
		await goTo('preprocessor');
		assert.equal(await b.$(BOX).getValue(), typed);
		await clickOn(BOX);
		await keysTo(id, 'End', '3');
		await waitFor(() => b.$(BOX).getValue(), (v) => v === `${typed}3`, 'a click and a key after the menus did not reach the box');
	});

	it('shows the console window no menu that reloads it', async () => {
		const { main } = await openConsole(b);
		const consoleId = await windowNamed(bench.display, 'Console');
		const missed = [];
		try {
			for (const [way, open] of WAYS)
				for (const [item, key] of ITEMS)
					await check(consoleId, 'console', `${way}, then ${item}`, async (window, at) => {
						await open(window, at);
						await sleep(700);
						const shown = (await shownMenus(bench.display)).length > 0;
						await keysTo(window, key, 'Return');
						return shown;
					}, missed);
			for (const [key, press] of BROWSER_KEYS) await check(consoleId, 'console', key, press, missed);
		} finally {
			await b.switchToWindow(main);
		}
		assert.deepEqual(missed, [], `${missed.length} ways reloaded the console or moved it in its history`);
	});
});

// What another program can drop on a window, and the mouse's side buttons on a tab, under a
// person's pointer (X Test input through xdotool, under openbox), with a drag source the journey
// starts itself (build/tests/drag_source). Every kind of address and plain text dropped on the tree
// panel, a plot and the console window, a tab dragged onto the console window and onto a number
// box, and buttons 8, 9 and 10 on each tab: the page keeps a mark set in it, its URL, its history
// length and the project's name, and the script of a dropped address never writes its file. Text
// dragged within the page still moves into a box. And however a new document does come into a
// window (here the driver's reload), the old page's run is ended and its project let go.
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { existsSync } from 'node:fs';
import path from 'node:path';
import { after, before, describe, it } from 'node:test';
import { closeMenus, fileMenu, openConsole, waitForCentreName, windowShot } from './app-window-helpers.mjs';
import { ORIGIN, repoRoot, WAIT } from './harness.mjs';
import { ENGINES, processesOn } from './journey-helpers.mjs';
import { expandTo, nameRun, offered, setBox, waitForDialogClosed } from './preprocessor-helpers.mjs';
import { reopenAndShow, showRunPlots, writeProject } from './results-helpers.mjs';
import { useProgram } from './harness.mjs';
import { elementCentre, geometry, sleep, waitFor, windowNamed, xdo } from './x-pointer.mjs';

const SOURCE = path.join(repoRoot, 'build', 'tests', 'drag_source');
const ADDRESS = 'text/uri-list,_NETSCAPE_URL,text/plain';

// Marks the page; answers where it is.
const markPage = (b) =>
	b.execute(() => {
		window.__dropMark = 'kept';
		window.__dropUps ??= [];
		window.__dropEnds ??= [];
		if (!window.__dropHeard) {
			addEventListener('mouseup', (e) => window.__dropUps.push(e.button), true);
			addEventListener('dragend', (e) => window.__dropEnds.push(e.dataTransfer?.dropEffect ?? '?'), true);
		}
		window.__dropHeard = true;
		return { href: location.href, length: history.length };
	});
const pageState = (b) =>
	b.execute(() => ({
		mark: window.__dropMark ?? 'gone',
		ups: window.__dropUps?.length ?? 0,
		ends: window.__dropEnds?.length ?? 0,
		href: location.href,
		length: history.length,
		name: document.querySelector('[data-centre]')?.textContent.trim() ?? null
	}));

describe('drops from outside and the side buttons', { timeout: 600000 }, () => {
	const session = useProgram({ windowManager: true, env: { VELTRANO_ENGINE_STEP_MS: '3' }, folder: 'veltrano-drops-' });
	let bench;
	let b;
	let dir;
	let file;
	let main;
	let mainId;
	let witness;
	let source;
	let sourceAt;
	const said = [];

	// One line for the source; answers once it offers it.
	async function offer(targets, text) {
		const n = said.length;
		source.stdin.write(`${targets}\t${text}\n`);
		await waitFor(() => said.slice(n), (lines) => lines.some((l) => l.startsWith('offering ')), 'the drag source took no line');
	}

	// A person's drag from `from` to `to`, paced as a hand moves; ends with the button let go.
	// `started`, where given, is waited for before the last moves over `to` (a drag the page begins
	// only once its process has seen the press and the first moves).
	async function dragPointer(from, to, started) {
		await xdo(bench.display, 'mousemove', from.x, from.y, 'mousedown', 1);
		try {
			for (let i = 1; i <= 12; i++) {
				await xdo(bench.display, 'mousemove', Math.round(from.x + ((to.x - from.x) * i) / 12), Math.round(from.y + ((to.y - from.y) * i) / 12));
				await sleep(40);
			}
			if (started) await started();
			for (const dx of [2, 0, 2, 0]) {
				await xdo(bench.display, 'mousemove', to.x + dx, to.y);
				await sleep(40);
			}
		} finally {
			await xdo(bench.display, 'mouseup', 1);
		}
	}

	// Drops what the source offers at `at`; answers how the source says the drag ended.
	async function dropFromSource(at) {
		const n = said.length;
		await dragPointer(sourceAt, at);
		const line = await waitFor(() => said.slice(n).find((l) => l.startsWith('ended ')), Boolean, 'the drag from the source did not end');
		return line.slice('ended '.length);
	}

	async function goTo(page) {
		await b.switchToWindow(main);
		if ((await b.getUrl()) === `${ORIGIN}/${page}`) return;
		const at = await elementCentre(bench.display, mainId, b, `a[data-tab="${page}"]`);
		await xdo(bench.display, 'mousemove', at.x, at.y, 'click', 1);
		await (await b.$(`[data-route="${page}"]`)).waitForExist();
	}

	// The main window's page back as it was, after a case that lost it.
	async function restore(page) {
		await b.switchToWindow(main);
		await (await b.$('body')).waitForExist();
		await waitFor(() => b.execute(() => document.readyState), (s) => s === 'complete', 'the replaced page did not load');
		if (!(await b.getUrl()).startsWith(`${ORIGIN}/`) || !(await b.execute(() => !!document.querySelector('[data-centre]')))) {
			await b.url(`${ORIGIN}/preprocessor`);
			await (await b.$('[data-route="preprocessor"]')).waitForExist();
		}
		await reopenAndShow(b, { file, name: 'Plate', page, goTo, shownName: async () => (await pageState(b)).name });
	}

	// What a case changed of the page, as texts; none when it kept everything.
	function changes(before, after, { named = true } = {}) {
		return [
			after.mark !== 'kept' && 'reloaded',
			after.href !== before.href && `now at ${after.href}`,
			after.length !== before.length && `history ${before.length} -> ${after.length} entries`,
			named && after.name !== 'Plate' && `shows "${after.name}"`
		].filter(Boolean);
	}

	// The places a drop lands on: a spot that is no control (checked).
	const PLACES = {
		'the tree panel': () => {
			const r = document.querySelector('aside[aria-label="Properties"]').getBoundingClientRect();
			return { x: r.left + r.width * 0.4, y: r.bottom - 40 };
		},
		'a plot': () => {
			const r = document.querySelector('[data-plot]').getBoundingClientRect();
			return { x: r.left + r.width / 2, y: r.top + r.height / 2 };
		},
		'the console window': () => ({ x: innerWidth / 2, y: innerHeight * 0.6 })
	};
	async function placeOnScreen(window, place) {
		const at = await b.execute(`return (${PLACES[place]})()`);
		const hit = await b.execute(({ x, y }) => {
			const e = document.elementFromPoint(x, y);
			return e?.closest('input, button, select, textarea, a, summary, label') ? e.outerHTML.slice(0, 80) : null;
		}, at);
		assert.equal(hit, null, `${place} is a control there`);
		const g = await geometry(bench.display, window);
		return { x: g.x + Math.round(at.x), y: g.y + Math.round(at.y) };
	}

	// Every kind of address another program may offer, and plain text.
	const drops = () => [
		['a script address', ADDRESS, `javascript:window.__VELTRANO_BRIDGE__.invoke("plugin:fs|write_text_file",{path:${JSON.stringify(witness)},contents:"dropped",options:{}});void 0`],
		['a data address', ADDRESS, 'data:text/html,<p id="dropped">dropped</p>'],
		['the results page', ADDRESS, `${ORIGIN}/results`],
		['the preprocessor page', ADDRESS, `${ORIGIN}/preprocessor`],
		['the console page', ADDRESS, `${ORIGIN}/console`],
		['the root', ADDRESS, `${ORIGIN}/`],
		['about:blank', ADDRESS, 'about:blank'],
		['a file address', ADDRESS, `file://${path.join(dir, path.basename(file))}`],
		['a web address', ADDRESS, 'http://127.0.0.1:9/'],
		['plain text', 'text/plain', `${ORIGIN}/results`]
	];

	before(async () => {
		({ bench, browser: b, folder: dir } = session);
		witness = path.join(dir, 'witness.txt');
		({ file } = writeProject(dir, 'Plate', [{ name: 'r1' }]));
		main = await b.getWindowHandle();
		mainId = await windowNamed(bench.display, 'Veltrano');
		await fileMenu(b, 'open-project', file);
		await closeMenus(b);
		await waitForCentreName(b, 'Plate');

		source = spawn(SOURCE, [], { env: { ...process.env, DISPLAY: bench.display }, stdio: ['pipe', 'pipe', 'inherit'] });
		let rest = '';
		source.stdout.on('data', (chunk) => {
			const lines = (rest + chunk).split('\n');
			rest = lines.pop();
			said.push(...lines);
		});
		await waitFor(() => said, (lines) => lines.includes('ready'), `the drag source did not start (${SOURCE}: make build)`);
		const id = await windowNamed(bench.display, 'Drag source');
		const screen = (await xdo(bench.display, 'getdisplaygeometry')).split(' ').map(Number);
		await xdo(bench.display, 'windowmove', '--sync', id, screen[0] - 200, screen[1] - 140);
		const g = await geometry(bench.display, id);
		sourceAt = { x: g.x + Math.round(g.width / 2), y: g.y + Math.round(g.height / 2) };
	});

	after(() => source?.stdin.end());

	it('loads nothing dropped on a window and runs no script from it; side buttons on a tab do nothing', async () => {
		const missed = [];
		// The main window's two places.
		for (const [place, page] of [['the tree panel', 'preprocessor'], ['a plot', 'results']]) {
			await goTo(page);
			if (page === 'results') await showRunPlots(b, 'r1');
			await xdo(bench.display, 'windowactivate', '--sync', mainId);
			for (const [what, targets, text] of drops()) {
				const before = await markPage(b);
				await offer(targets, text);
				const ended = await dropFromSource(await placeOnScreen(mainId, place));
				if (ended !== 'refused') await waitFor(() => b.execute(() => document.readyState), (s) => s === 'complete', 'the page did not settle');
				const after = await pageState(b);
				const changed = changes(before, after);
				if (ended !== 'refused' || changed.length > 0) {
					missed.push(`${what} on ${place}: ${[ended !== 'refused' && 'the view took it', ...changed].filter(Boolean).join(', ')}`);
					await restore(page);
				}
			}
		}

		// A tab dragged onto a number box holding an unsaved value: the box keeps it. Then text
		// dragged within the page, from one box into that one, still goes in.
		await goTo('preprocessor');
		await expandTo(b, 'Method:Mesh:Size');
		const FROM = '[data-path="Method:Mesh:Size:YIncrement"] [data-box="value"]';
		const INTO = '[data-path="Method:Mesh:Size:XIncrement"] [data-box="value"]';
		const into = await setBox(b, 'Method:Mesh:Size:XIncrement', '27');
		await waitFor(() => into.getValue(), (v) => v === '27', 'the typed value did not reach the box');
		{
			const before = await markPage(b);
			const ends = (await pageState(b)).ends;
			await dragPointer(await elementCentre(bench.display, mainId, b, 'a[data-tab="results"]'), await elementCentre(bench.display, mainId, b, INTO));
			const after = await waitFor(() => pageState(b), (s) => s.ends > ends || s.mark !== 'kept', 'the tab\'s drag did not end');
			const changed = changes(before, after);
			const value = await into.getValue();
			if (value !== '27' || changed.length > 0) missed.push(`the Results tab on a number box: ${[value !== '27' && `the box holds "${value}"`, ...changed].filter(Boolean).join(', ')}`);
		}
		const fromValue = await b.$(FROM).getValue();
		const fromAt = await elementCentre(bench.display, mainId, b, FROM);
		// Its text selected beforehand (a press right behind a double click would be a third click).
		await b.execute((s) => document.querySelector(s).select(), FROM);
		await waitFor(() => b.execute(() => String(getSelection())), (text) => text === fromValue, 'the box\'s text is not selected');
		const held = await into.getValue();
		const drags = await b.execute(() => {
			window.__textDrags ??= 0;
			if (!window.__textDragHeard) addEventListener('dragstart', () => window.__textDrags++, true);
			window.__textDragHeard = true;
			return window.__textDrags;
		});
		await dragPointer(fromAt, await elementCentre(bench.display, mainId, b, INTO), () =>
			waitFor(() => b.execute(() => window.__textDrags), (n) => n > drags, 'the drag of the selected text did not start')
		);
		const moved = await waitFor(() => into.getValue(), (v) => v !== held, 'text dragged within the page did not go into the box');
		assert.deepEqual([...moved].sort(), [...held + fromValue].sort(), `text dragged within the page: the box holds "${moved}"`);

		// Buttons 8, 9 and 10 on each tab.
		await goTo('preprocessor');
		const tabs = await b.execute(() => [...document.querySelectorAll('a[data-tab]')].map((a) => a.dataset.tab));
		assert.ok(tabs.length >= 2, `tabs: ${tabs}`);
		for (const tab of tabs)
			for (const button of [8, 9, 10]) {
				// A load begun by the case before may come only after its check: the tab of the page then.
				await (await b.$(`a[data-tab="${tab}"]`)).waitForExist();
				const before = await markPage(b);
				const ups = (await pageState(b)).ups;
				const at = await elementCentre(bench.display, mainId, b, `a[data-tab="${tab}"]`);
				await xdo(bench.display, 'mousemove', at.x, at.y, 'click', button);
				// Once the page has had the click, or has gone.
				const after = await waitFor(() => pageState(b), (s) => s.ups > ups || s.mark !== 'kept', `button ${button} on the ${tab} tab did not reach the page`);
				const changed = changes(before, after);
				if (changed.length > 0) {
					missed.push(`button ${button} on the ${tab} tab: ${changed.join(', ')}`);
					await restore('preprocessor');
				}
			}

		// The console window, last: it may lie over the main window's places. A tab of the main
		// window dragged onto it, then what the source offers.
		const { console: consoleWindow } = await openConsole(b);
		const consoleId = await windowNamed(bench.display, 'Console');
		// Clear of the main window's tabs, at its top left.
		await xdo(bench.display, 'windowmove', '--sync', consoleId, 600, 300);
		{
			const to = await placeOnScreen(consoleId, 'the console window');
			const before = await markPage(b);
			await b.switchToWindow(main);
			await markPage(b);
			const ends = (await pageState(b)).ends;
			await dragPointer(await elementCentre(bench.display, mainId, b, 'a[data-tab="results"]'), to);
			await waitFor(() => pageState(b), (s) => s.ends > ends || s.mark !== 'kept', 'the tab\'s drag did not end');
			await b.switchToWindow(consoleWindow);
			await waitFor(() => b.execute(() => document.readyState), (s) => s === 'complete', 'the console did not settle');
			const changed = changes(before, await pageState(b), { named: false });
			if (changed.length > 0) {
				missed.push(`the Results tab on the console window: ${changed.join(', ')}`);
				await b.url(`${ORIGIN}/console`);
				await (await b.$('[data-window-layout]')).waitForExist();
			}
		}
		await xdo(bench.display, 'windowactivate', '--sync', consoleId);
		for (const [what, targets, text] of drops()) {
			const before = await markPage(b);
			await offer(targets, text);
			const ended = await dropFromSource(await placeOnScreen(consoleId, 'the console window'));
			if (ended !== 'refused') await waitFor(() => b.execute(() => document.readyState), (s) => s === 'complete', 'the console did not settle');
			const changed = changes(before, await pageState(b), { named: false });
			if (ended !== 'refused' || changed.length > 0) {
				missed.push(`${what} on the console window: ${[ended !== 'refused' && 'the view took it', ...changed].filter(Boolean).join(', ')}`);
				await b.url(`${ORIGIN}/console`);
				await (await b.$('[data-window-layout]')).waitForExist();
			}
		}
		await windowShot(bench, b, 'drops-console');
		await b.switchToWindow(main);

		if (existsSync(witness)) missed.unshift('the script of a dropped address wrote its file');
		assert.deepEqual(missed, [], `${missed.length} drops or clicks ran a script, loaded an address or changed a page`);
		assert.equal(await b.$(INTO).getValue(), moved, 'the number box lost its value');
	});

	it('ends the old page\'s run and lets its project go when a new document comes into the window', async () => {
		await restore('preprocessor');
		await xdo(bench.display, 'windowactivate', '--sync', mainId);
		const lock = path.join(dir, '.Plate.vtproj.lock');
		assert.ok(existsSync(lock), 'the project file is not claimed');
		// A wide scan in small steps (the journey above typed into the step's box): some seconds.
		await setBox(b, 'Method:Mesh:Size:XIncrement', '2');
		await setBox(b, 'Method:Mesh:Size:XEnd', '400');
		const simulate = await nameRun(b, 'live');
		await b.waitUntil(() => simulate.isEnabled(), { timeout: WAIT, timeoutMsg: 'the run could not be started' });
		await simulate.click();
		await waitForDialogClosed(b, 'startSimulationModal');
		await waitFor(() => processesOn(bench.display, ENGINES), (running) => running.length === 1, 'the engine did not start');

		await b.refresh();
		await (await b.$('[data-route="preprocessor"]')).waitForExist();
		await waitFor(() => processesOn(bench.display, ENGINES), (running) => running.length === 0, 'the engine of the replaced page still runs');
		await waitFor(() => existsSync(lock), (claimed) => !claimed, 'the replaced page\'s project file is still claimed');

		// Open again in that window, the cut-off run is an interrupted run's leftover: its name runs afresh.
		await fileMenu(b, 'open-project', file);
		await closeMenus(b);
		await waitForCentreName(b, 'Plate');
		const { answer } = await offered(b, 'live');
		assert.equal(answer, 'free', 'the cut-off run\'s name is offered as taken');
	});
});

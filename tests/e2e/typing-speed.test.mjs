// Keys typed as fast as xdotool sends them (X Test keys with its default delay, under openbox) are
// all kept: in the three boxes of a parametric row, round after round, and in the Simulate dialog,
// where Return right after a new name starts the run even while the name's check is still out.
import assert from 'node:assert/strict';
import { existsSync, mkdirSync, readdirSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { before, describe, it } from 'node:test';
import { close, useProgram } from './harness.mjs';
import { windowShot } from './app-window-helpers.mjs';
import { expandTo, nameMessages, saveProjectAs, waitForIdle } from './preprocessor-helpers.mjs';
import { clickAt, elementCentre, sleep, waitFor, windowNamed, xdo } from './x-pointer.mjs';

// The stand-in engine at a quick pace.
const env = { VELTRANO_ENGINE_STEP_MS: process.env.VELTRANO_ENGINE_STEP_MS ?? '1' };

const EXISTS = 'A simulation with identical name already exists';
const ROW = 'Method:Mesh:Size:XIncrement';
const ROUNDS = 12;

describe('keys typed at full speed', { timeout: 300000 }, () => {
	const session = useProgram({ env, windowManager: true, folder: 'veltrano-speed-' });
	let bench;
	let browser;
	let dir;
	let id;
	// A dialog closed and done fading out (generous: the page draws beside a software-rendered 3D view).
	const closed = (dialog) =>
		waitFor(
			() => browser.execute((d) => { const e = document.getElementById(d); return !e.open && e.getAnimations({ subtree: true }).length === 0; }, dialog),
			(c) => c,
			`the dialog ${dialog} did not close`,
			30000
		);
	const keys = (...args) => xdo(bench.display, 'windowfocus', '--sync', id, ...args);
	// The X key names that type a number.
	const keysOf = (number) => number.split('').map((c) => (c === '.' ? 'period' : c === '-' ? 'minus' : c));
	// A real click at the middle of the element `selector` finds.
	const clickOn = async (selector) => clickAt(bench.display, await elementCentre(bench.display, id, browser, selector));
	// The row's boxes by name with the one that has the focus, and the middle of one of them.
	const row = `[data-path="${ROW}"]`;
	const boxes = () => browser.execute((row) => {
		const at = document.activeElement;
		return { ...Object.fromEntries([...document.querySelectorAll(`${row} [data-box]`)].map((i) => [i.dataset.box, i.value])), focus: at?.dataset?.box ?? null };
	}, row);
	const centre = (box) => elementCentre(bench.display, id, browser, `${row} [data-box="${box}"]`);
	// The page's own work on the pointer's next move, as on a busy machine.
	const busyOnNextMove = () =>
		browser.execute(() => document.addEventListener('mousemove', () => { const end = performance.now() + 1500; while (performance.now() < end); }, { capture: true, once: true }));

	before(async () => {
		({ bench, browser, folder: dir } = session);
		await saveProjectAs(browser, path.join(dir, 'Plate.vtproj'));
		id = await windowNamed(bench.display, 'Veltrano');
		// Parametric mode, switched on with the pointer.
		const open = () => browser.execute(() => document.getElementById('configureSimulationModal').open);
		await clickOn('[aria-label="configure simulation"]');
		await waitFor(open, (o) => o, 'the configure button did not open its dialog');
		// (its fade-in may take a while on a loaded machine: it draws beside the 3D view)
		const shown = () => browser.execute(() => {
			const box = document.querySelector('#configureSimulationModal .modal-box');
			return getComputedStyle(box).opacity === '1' && box.getAnimations().length === 0;
		});
		await waitFor(shown, (s) => s, 'the configure dialog did not finish opening', 30000);
		await clickOn('#configureSimulationModal [aria-label="Parametric mode"]');
		const on = () => browser.execute(() => document.querySelector('#configureSimulationModal [aria-label="Parametric mode"]').checked);
		await waitFor(on, (o) => o, 'parametric mode did not switch on');
		await keys('key', 'Escape');
		await closed('configureSimulationModal');
	});
	it('keeps every key in the start, end and increment boxes of a parametric row, round after round', async () => {
		const b = browser;
		await expandTo(b, 'Method:Mesh:Size');
		const row = `[data-path="${ROW}"]`;
		await b.$(`${row} [data-box="increment"]`).waitForExist({ timeout: 5000 });
		// What the row's boxes show, and which box (of which row) has the focus.
		const state = () =>
			b.execute((row) => {
				const boxes = Object.fromEntries([...document.querySelectorAll(`${row} [data-box]`)].map((i) => [i.dataset.box, i.value]));
				const at = document.activeElement;
				return { ...boxes, focus: at?.dataset?.box ? `${at.closest('[data-path]')?.dataset.path} ${at.dataset.box}` : null };
			}, row);
		const startBox = () => elementCentre(bench.display, id, b, `${row} [data-box="value"]`);
		// Everything in the start box replaced, on to the end box, the same there, the same in the
		// increment box, and on out of the row; the keys as xdotool sends them, in three ways.
		const sequence = (v, inc) => ['ctrl+a', v, 'Tab', 'ctrl+a', v, 'Tab', 'ctrl+a', ...inc, 'Tab'];
		const WAYS = [
			['after a click, in one xdotool run', async (v, inc) => {
				await clickAt(bench.display, await startBox());
				await waitFor(state, (s) => s.focus === `${ROW} value`, 'the click did not put the focus in the start box');
				await keys('key', ...sequence(v, inc));
			}],
			['with the click, in one xdotool run', async (v, inc) => {
				const at = await startBox();
				await xdo(bench.display, 'windowfocus', '--sync', id, 'mousemove', at.x, at.y, 'click', 1, 'key', ...sequence(v, inc));
			}],
			['after a click, one xdotool run per key', async (v, inc) => {
				await clickAt(bench.display, await startBox());
				await waitFor(state, (s) => s.focus === `${ROW} value`, 'the click did not put the focus in the start box');
				for (const key of sequence(v, inc)) await keys('key', key);
			}]
		];
		const same = (s, w) => s.value === w.value && s.end === w.end && s.increment === w.increment;
		const misses = [];
		let previous = { value: '2', end: '2', increment: '1' };
		for (let round = 1; round <= ROUNDS; round++) {
			const [way, type] = WAYS[(round - 1) % WAYS.length];
			const want = round % 2 ? { value: '1', end: '1', increment: '0.5' } : { value: '2', end: '2', increment: '1' };
			// The previous round's boxes still hold what was typed there.
			const before = await state();
			if (!same(before, previous)) misses.push({ round, when: 'afterwards', ...before });
			await type(want.value, want.increment === '1' ? ['1'] : ['0', 'period', '5']);
			try {
				await waitFor(state, (s) => same(s, want) && s.focus === 'Method:Mesh:Size:YStart value', 'not all keys were kept', 3000);
			} catch {
				misses.push({ round, way, ...(await state()) });
			}
			previous = want;
		}
		const last = await state();
		if (!same(last, previous)) misses.push({ round: ROUNDS, when: 'afterwards', ...last });
		await windowShot(bench, b, 'typing-speed-row');
		assert.deepEqual(misses, [], `${misses.length} of ${ROUNDS} rounds lost keys`);
	});

	it('puts the keys typed right behind a click into the box clicked, also while the page is still busy with the pointer\'s last move', async () => {
		const b = browser;
		await expandTo(b, 'Method:Mesh:Size');
		const missed = [];
		for (const [round, busy] of [false, true, false, true].entries()) {
			// The focus in the increment box, the pointer away from the start box.
			await clickAt(bench.display, await centre('increment'));
			await waitFor(boxes, (s) => s.focus === 'increment', 'the click did not put the focus in the increment box');
			const before = await boxes();
			if (busy) await busyOnNextMove();
			// A click on the start box's number, and a digit typed at once (before or after the number's
			// digit, wherever the click put the caret).
			const at = await centre('value');
			const digit = String(3 + round);
			await xdo(bench.display, 'windowfocus', '--sync', id, 'mousemove', at.x, at.y, 'click', 1, 'key', digit);
			const want = { ...before, value: [`${digit}${before.value}`, `${before.value}${digit}`], focus: 'value' };
			const kept = (s) => want.value.includes(s.value) && s.end === before.end && s.increment === before.increment && s.focus === 'value';
			try {
				await waitFor(boxes, kept, 'not all keys went to the box clicked', 5000);
			} catch {
				missed.push({ round, busy, want, got: await boxes() });
			}
			// The row as it was, for the next round and the other tests (each box's number seen
			// there before the next click).
			await keys('key', 'ctrl+a', before.value);
			await waitFor(boxes, (s) => s.value === before.value, 'the start box did not get its number back');
			await clickAt(bench.display, await centre('increment'));
			await keys('key', 'ctrl+a', before.increment);
			await waitFor(boxes, (s) => s.value === before.value && s.increment === before.increment, 'the row did not get its numbers back');
		}
		// Two clicks with a digit behind each, the page busy: each digit in the box clicked before it.
		const before = await boxes();
		await busyOnNextMove();
		const [start, end] = [await centre('value'), await centre('end')];
		await xdo(bench.display, 'windowfocus', '--sync', id, 'mousemove', start.x, start.y, 'click', 1, 'key', '7', 'mousemove', end.x, end.y, 'click', 1, 'key', '8');
		const each = (s) => [`7${before.value}`, `${before.value}7`].includes(s.value) && [`8${before.end}`, `${before.end}8`].includes(s.end) && s.increment === before.increment;
		await waitFor(boxes, each, 'a digit typed between two clicks did not go to the box clicked before it', 5000).catch(async () => missed.push({ twoClicks: true, got: await boxes() }));
		await keys('key', 'ctrl+a', before.end);
		await waitFor(boxes, (s) => s.end === before.end, 'the end box did not get its number back');
		await clickAt(bench.display, await centre('value'));
		await keys('key', 'ctrl+a', before.value);
		await waitFor(boxes, (s) => s.value === before.value && s.end === before.end, 'the row did not get its numbers back');
		assert.deepEqual(missed, [], `keys went astray in ${missed.length} of 5 rounds`);
	});

	it('puts keys typed right before a click into the box that had the focus, also while the page is slow to take them', async () => {
		const b = browser;
		await expandTo(b, 'Method:Mesh:Size');
		// The page's own work on the next key, as on a busy machine: the keys behind it wait in the
		// web view meanwhile, and the click right behind them must not overtake them.
		const busyOnNextKey = () =>
			b.execute(() => document.addEventListener('keydown', () => { const end = performance.now() + 1500; while (performance.now() < end); }, { capture: true, once: true }));
		const missed = [];
		for (const round of [0, 1]) {
			await clickAt(bench.display, await centre('value'));
			await waitFor(boxes, (s) => s.focus === 'value', 'the click did not put the focus in the start box');
			const before = await boxes();
			await busyOnNextKey();
			const end = await centre('end');
			const [first, second] = [String(4 + round), String(6 + round)];
			// End puts the caret after the number; two digits, then at once a click on the end box
			await xdo(bench.display, 'windowfocus', '--sync', id, 'key', 'End', first, second, 'mousemove', end.x, end.y, 'click', 1);
			const want = (s) => s.value === `${before.value}${first}${second}` && s.end === before.end && s.increment === before.increment && s.focus === 'end';
			await waitFor(boxes, want, 'the keys did not all go to the start box', 8000).catch(async () => missed.push({ round, before, got: await boxes() }));
			// The row as it was.
			const now = await boxes();
			if (now.end !== before.end) {
				await clickAt(bench.display, end);
				await keys('key', 'ctrl+a', ...keysOf(before.end));
				await waitFor(boxes, (s) => s.end === before.end, 'the end box did not get its number back');
			}
			await clickAt(bench.display, await centre('value'));
			await keys('key', 'ctrl+a', ...keysOf(before.value));
			await waitFor(boxes, (s) => s.value === before.value, 'the start box did not get its number back');
		}
		// Keys the page lets go by (a modifier alone, Escape) come back to the view from the page
		// as the same events: the click right behind them waits for nothing.
		await clickAt(bench.display, await centre('value'));
		await waitFor(boxes, (s) => s.focus === 'value', 'the click did not put the focus in the start box');
		const end = await centre('end');
		const since = Date.now();
		await xdo(bench.display, 'windowfocus', '--sync', id, 'key', 'shift', 'ctrl', 'Escape', 'shift', 'mousemove', end.x, end.y, 'click', 1);
		const moved = await waitFor(boxes, (s) => s.focus === 'end', 'late', 2500).then(() => Date.now() - since, () => null);
		assert.deepEqual(missed, [], `keys went to the box clicked after them in ${missed.length} of 2 rounds`);
		assert.notEqual(moved, null, 'a click behind keys the page let go by was held back (the focus did not move within 2.5 s)');
	});

	it('puts the keys typed after a text box\'s own menu or a chorded click into the box clicked before them, at once', async () => {
		const b = browser;
		await expandTo(b, 'Method:Mesh:Size');
		// A point of the row beside its boxes (its name), where a click changes nothing.
		const beside = async () => {
			const at = await centre('value');
			const r = await b.execute((row) => document.querySelector(`${row} [data-box="value"]`).getBoundingClientRect().toJSON(), row);
			return { x: at.x - Math.round(r.width / 2) - 24, y: at.y };
		};
		// What the page will not report as a click of the first button: the press that closes the
		// web view's own menu, and the first button pressed while another one is held.
		const DISTURBANCES = [
			['the number box\'s menu, closed by a click beside it', async () => {
				const at = await centre('value');
				await xdo(bench.display, 'mousemove', at.x, at.y, 'click', 3);
				await sleep(700);
				await clickAt(bench.display, await beside());
			}],
			['a click of the first button while the middle one is held', async () => {
				const at = await beside();
				await xdo(bench.display, 'mousemove', at.x, at.y, 'mousedown', 2, 'click', 1, 'mouseup', 2);
			}],
			['a click of the first button while the right one is held', async () => {
				const at = await beside();
				await xdo(bench.display, 'mousemove', at.x, at.y, 'mousedown', 3, 'click', 1, 'mouseup', 3);
				// The right button's menu, if one opened, goes with Escape as a person closes it.
				await sleep(300);
				await xdo(bench.display, 'key', 'Escape');
			}]
		];
		const missed = [];
		for (const [way, disturb] of DISTURBANCES) {
			const before = await boxes();
			await disturb();
			await sleep(1000);
			// Two boxes clicked half a second apart, a digit typed at the end of each.
			const typed = [];
			for (const [box, digit] of [['value', '4'], ['end', '5']]) {
				const at = await centre(box);
				await xdo(bench.display, 'windowfocus', '--sync', id, 'mousemove', at.x, at.y, 'click', 1, 'key', 'End', digit);
				const since = Date.now();
				const landed = await waitFor(boxes, (s) => s[box] === `${before[box]}${digit}`, 'late', 1000).then(() => Date.now() - since, () => null);
				typed.push({ box, digit, landed });
				await sleep(500);
			}
			// Held keys that went astray have gone somewhere by now.
			await sleep(typed.every((t) => t.landed !== null) ? 0 : 5500);
			const after = await boxes();
			if (typed.some((t) => t.landed === null) || after.value !== `${before.value}4` || after.end !== `${before.end}5` || after.increment !== before.increment)
				missed.push({ way, before, typed, after });
			// The row as it was.
			for (const box of ['value', 'end', 'increment']) {
				await clickAt(bench.display, await centre(box));
				await keys('key', 'ctrl+a', ...keysOf(before[box]));
				await waitFor(boxes, (s) => s[box] === before[box], `the ${box} box did not get its number back`);
			}
		}
		assert.deepEqual(missed, [], `keys went astray after ${missed.length} of ${DISTURBANCES.length} kinds of click`);
	});

	it('starts the run on Return right after a new name typed under the "name exists" message', async () => {
		const b = browser;
		// A folder of the user's own under the run's name: the name is taken.
		const taken = path.join(dir, 'simulations', 'Plate', 'taken');
		mkdirSync(taken, { recursive: true });
		writeFileSync(path.join(taken, 'notes.txt'), 'kept\n');
		const dialogOpen = () => b.execute(() => document.getElementById('startSimulationModal').open);
		const box = () => b.execute(() => document.getElementById('simulation_name').value);
		const names = ['fresh1', 'fresh2', 'fresh3', 'fresh4', 'fresh5'];
		const missed = [];
		for (const [round, name] of names.entries()) {
			await clickOn('[aria-label="start simulation"]');
			await waitFor(dialogOpen, (open) => open, 'the start button did not open the dialog');
			await keys('key', 'ctrl+a', 'BackSpace');
			await keys('type', 'taken');
			await waitFor(() => nameMessages(b), (m) => m.includes(EXISTS), 'the taken name got no message');
			if (round === 0) await windowShot(bench, b, 'typing-speed-name-exists');
			// The new name and Return at once.
			await keys('key', 'ctrl+a', 'BackSpace', ...name.split(''), 'Return');
			try {
				await waitFor(dialogOpen, (open) => !open, 'open', 5000);
			} catch {
				// Lost: noted, and the dialog closed for the next round.
				missed.push({ name, box: await box(), messages: await nameMessages(b) });
				await keys('key', 'Escape');
				await closed('startSimulationModal');
				continue;
			}
			await closed('startSimulationModal');
			const folder = path.join(dir, 'simulations', 'Plate', name);
			await waitFor(() => existsSync(folder) && readdirSync(folder).length > 0, (ok) => ok, `the run "${name}" wrote nothing`, 30000);
			await waitForIdle(b);
		}
		assert.deepEqual(missed, [], `Return was lost after ${missed.length} of ${names.length} names`);
		assert.deepEqual(readdirSync(path.join(dir, 'simulations', 'Plate')).sort(), [...names, 'taken']);
	});
});

// The very first edit of a program's life, as a new user makes it: a fresh program, parametric mode
// just switched on with the pointer, the tree opened by clicks on its headers, and the row's start and end
// boxes typed into at once, while the 3D view rebuilds its scan grid for the new start. Each try is
// a program of its own (a warm page, round after round, is the test above).
describe('keys typed at full speed in the first edit of a fresh program', { timeout: 300000 }, () => {
	const session = useProgram({ env, windowManager: true, launch: false });
	let bench;
	before(() => ({ bench } = session));

	// How the start box's 2 becomes 1 before the Tab into the end box: the pointer's part, and once
	// the start box has the focus, all the keys in one xdotool run at its default delay. (The web view
	// hands on mouse and key events in queues of their own: a key sent right behind a click may reach
	// the page before the click has moved the focus, and go to the element focused before.)
	const FIRST_EDITS = [
		['a click, Ctrl+A and the new number', (at) => ['mousemove', at.x, at.y, 'click', 1], ['ctrl+a', '1']],
		['a click, everything selected and deleted, the new number', (at) => ['mousemove', at.x, at.y, 'click', 1], ['ctrl+a', 'BackSpace', '1']],
		['a click, the old number deleted, the new one typed', (at) => ['mousemove', at.x, at.y, 'click', 1], ['End', 'BackSpace', '1']]
	];

	it('keeps the end box\'s new number after the start box\'s, in each of a few fresh programs', async () => {
		const misses = [];
		for (const [way, pointer, startKeys] of FIRST_EDITS) {
			const b = await bench.launch();
			try {
				const id = await windowNamed(bench.display, 'Veltrano');
				const centreOf = (selector) => elementCentre(bench.display, id, b, selector);
				const flag = (selector, attribute) => b.execute((s, a) => document.querySelector(s)?.[a] ?? null, selector, attribute);
				// Parametric mode, switched on with the pointer in its dialog, the dialog closed by Escape.
				const dialog = '#configureSimulationModal';
				await clickAt(bench.display, await centreOf('[aria-label="configure simulation"]'));
				await waitFor(
					() => b.execute((d) => { const box = document.querySelector(`${d} .modal-box`); return document.querySelector(d).open && getComputedStyle(box).opacity === '1' && box.getAnimations().length === 0; }, dialog),
					(shown) => shown,
					'the configure dialog did not finish opening',
					30000
				);
				await clickAt(bench.display, await centreOf(`${dialog} [aria-label="Parametric mode"]`));
				await waitFor(() => flag(`${dialog} [aria-label="Parametric mode"]`, 'checked'), (on) => on, 'parametric mode did not switch on');
				await xdo(bench.display, 'windowfocus', '--sync', id, 'key', 'Escape');
				await waitFor(
					() => b.execute((d) => { const e = document.querySelector(d); return !e.open && e.getAnimations({ subtree: true }).length === 0; }, dialog),
					(c) => c,
					'the configure dialog did not close',
					30000
				);
				// The tree opened down to the row by clicks on its headers.
				for (const group of ['Method', 'Method:Mesh', 'Method:Mesh:Size']) {
					const header = `[data-path="${group}"] > [data-header]`;
					await waitFor(() => flag(header, 'isConnected'), (there) => there, `the row ${group} did not appear`);
					await clickAt(bench.display, await centreOf(header));
					await waitFor(() => b.execute((h) => document.querySelector(h).getAttribute('aria-expanded'), header), (e) => e === 'true', `${group} did not open`);
				}
				const row = `[data-path="${ROW}"]`;
				// What the row's boxes show, and which of them has the focus.
				const boxes = () =>
					b.execute((r) => {
						const shown = Object.fromEntries([...document.querySelectorAll(`${r} [data-box]`)].map((i) => [i.dataset.box, i.value]));
						return { ...shown, focus: document.activeElement?.closest(r) ? document.activeElement.dataset.box : null };
					}, row);
				await waitFor(boxes, (s) => s.end === '2', 'the row\'s end box did not show its number');
				const shown = await boxes();
				await xdo(bench.display, 'windowfocus', '--sync', id, ...pointer(await centreOf(`${row} [data-box="value"]`)));
				await waitFor(boxes, (s) => s.focus === 'value', 'the click did not put the focus in the start box');
				await xdo(bench.display, 'windowfocus', '--sync', id, 'key', ...startKeys, 'Tab', 'ctrl+a', '1', 'Tab');
				const kept = (s) => s.value === '1' && s.end === '1' && s.increment === shown.increment && s.focus === 'increment';
				try {
					await waitFor(boxes, kept, 'not all keys were kept', 5000);
				} catch {
					misses.push({ way, shown, now: await boxes() });
					continue;
				}
				// And they still hold it once the page has done what the edits set going (the 3D view's
				// new scan grid, the rows' checks).
				await sleep(1000);
				const later = await boxes();
				if (!kept(later)) misses.push({ way, shown, later });
			} finally {
				await close(b);
			}
		}
		assert.deepEqual(misses, [], `${misses.length} of ${FIRST_EDITS.length} fresh programs lost keys`);
	});
});

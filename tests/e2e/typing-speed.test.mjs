// Keys typed as fast as xdotool sends them (X Test keys with its default delay, under openbox) are
// all kept: in the three boxes of a parametric row, round after round, and in the Simulate dialog,
// where Return right after a new name starts the run even while the name's check is still out.
import assert from 'node:assert/strict';
import { existsSync, mkdirSync, mkdtempSync, readdirSync, rmSync, writeFileSync } from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { after, before, describe, it } from 'node:test';
import { close, startBench } from './harness.mjs';
import { startWindowManager, windowShot } from './app-window-helpers.mjs';
import { expandTo, nameMessages, saveProjectAs, waitForIdle } from './preprocessor-helpers.mjs';
import { clickAt, geometry, waitFor, windowNamed, xdo } from './x-pointer.mjs';

process.env.VELTRANO_ENGINE_STEP_MS ??= '1';

const EXISTS = 'A simulation with identical name already exists';
const ROW = 'Method:Mesh:Size:XIncrement';
const ROUNDS = 10;

describe('keys typed at full speed', { timeout: 300000 }, () => {
	let bench;
	let wm;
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
	// A real click at the middle of the element `selector` finds.
	const clickOn = async (selector) => {
		const g = await geometry(bench.display, id);
		const r = await browser.execute((s) => document.querySelector(s).getBoundingClientRect().toJSON(), selector);
		await clickAt(bench.display, { x: g.x + Math.round(r.x + r.width / 2), y: g.y + Math.round(r.y + r.height / 2) });
	};

	before(async () => {
		dir = mkdtempSync(path.join(os.tmpdir(), 'veltrano-speed-'));
		bench = await startBench();
		wm = await startWindowManager(bench);
		browser = await bench.launch();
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
	after(async () => {
		if (browser) await close(browser);
		await wm?.stop();
		await bench?.stop();
		rmSync(dir, { recursive: true, force: true });
	});

	it('keeps every key in the start, end and increment boxes of a parametric row, round after round', async () => {
		const b = browser;
		await expandTo(b, 'Method:Mesh:Size');
		const row = `[data-path="${ROW}"]`;
		await b.$(`${row} [data-box="increment"]`).waitForExist({ timeout: 5000 });
		// What the boxes show, where the focus is, and what a save of the project would write.
		const state = () =>
			b.execute((row) => {
				const boxes = Object.fromEntries([...document.querySelectorAll(`${row} [data-box]`)].map((i) => [i.dataset.box, i.value]));
				return { ...boxes, focus: document.activeElement?.dataset?.box ?? null };
			}, row);
		const misses = [];
		let previous = { value: '2', end: '2', increment: '1' };
		for (let round = 1; round <= ROUNDS; round++) {
			const v = round % 2 ? '1' : '2';
			// The previous round's boxes still hold what was typed there.
			const before = await state();
			if (before.value !== previous.value || before.end !== previous.end) misses.push({ round, when: 'later', ...before });
			await clickOn(`${row} [data-box="value"]`);
			await waitFor(state, (s) => s.focus === 'value', 'the click did not put the focus in the start box');
			// A person's keys as xdotool types them: everything in the start box replaced, on to the
			// end box, the same there, and on to the increment box.
			await keys('key', 'ctrl+a', v, 'Tab', 'ctrl+a', v, 'Tab');
			const kept = (s) => s.value === v && s.end === v && s.increment === '1' && s.focus === 'increment';
			try {
				await waitFor(state, kept, 'not all keys were kept', 3000);
			} catch {
				misses.push({ round, when: 'typed', ...(await state()) });
			}
			previous = { value: v, end: v, increment: '1' };
		}
		const last = await state();
		if (last.value !== previous.value || last.end !== previous.end) misses.push({ round: ROUNDS, when: 'later', ...last });
		await windowShot(bench, b, 'typing-speed-row');
		assert.deepEqual(misses, [], `${misses.length} of ${ROUNDS} rounds lost keys`);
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

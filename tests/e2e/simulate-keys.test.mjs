// The "Simulate" dialog from a person's keyboard (X Test keys through xdotool, under openbox): it
// opens with the focus after the kept name, Return starts the run only while "Simulate" is enabled,
// Escape closes it. What happened is read from the run's files.
import assert from 'node:assert/strict';
import { existsSync, readFileSync, readdirSync } from 'node:fs';
import path from 'node:path';
import { before, describe, it } from 'node:test';
import { useProgram } from './harness.mjs';
import { windowShot } from './app-window-helpers.mjs';
import { saveProjectAs, waitForDialogClosed, waitForIdle } from './preprocessor-helpers.mjs';
import { clickAt, geometry, waitFor, windowNamed, xdo } from './x-pointer.mjs';

describe('the Simulate dialog from the keyboard', { timeout: 240000 }, () => {
	const session = useProgram({
		env: { VELTRANO_ENGINE_STEP_MS: process.env.VELTRANO_ENGINE_STEP_MS ?? '1' },
		windowManager: true,
		folder: 'veltrano-keys-'
	});
	let bench;
	let browser;
	let dir;
	before(() => ({ bench, browser, folder: dir } = session));

	it('a typed name and Return start the run; Return does nothing while Simulate is disabled', async () => {
		const display = bench.display;
		const b = browser;
		await saveProjectAs(b, path.join(dir, 'Plate.vtproj'));
		const id = await windowNamed(display, 'Veltrano');
		const keys = (...args) => xdo(display, 'windowfocus', '--sync', id, ...args);
		const box = () => b.execute(() => {
			const input = document.getElementById('simulation_name');
			return { focused: document.activeElement === input, value: input.value, caret: [input.selectionStart, input.selectionEnd] };
		});
		const dialogOpen = () => b.execute(() => document.getElementById('startSimulationModal').open);
		// The start button, clicked with the real pointer.
		const openDialog = async () => {
			const g = await geometry(display, id);
			const r = await b.execute(() => document.querySelector('[aria-label="start simulation"]').getBoundingClientRect().toJSON());
			await clickAt(display, { x: g.x + Math.round(r.x + r.width / 2), y: g.y + Math.round(r.y + r.height / 2) });
			await waitFor(dialogOpen, (open) => open, 'the start button did not open the dialog');
		};
		const simulateEnabled = () => b.execute(() => {
			const button = [...document.querySelectorAll('#startSimulationModal button')].find((e) => e.textContent.trim() === 'Simulate');
			return !button.disabled;
		});

		await openDialog();
		assert.deepEqual(await box(), { focused: true, value: '', caret: [0, 0] });
		// A name the format refuses: Return leaves the dialog open, and the keys after it still reach the box.
		await keys('type', '--delay', 25, 'r 1');
		await waitFor(box, (v) => v.value === 'r 1', 'the typed name did not reach the box');
		await keys('key', 'Return');
		await keys('key', 'BackSpace', 'BackSpace', 'BackSpace');
		await keys('type', '--delay', 25, 'r1');
		await waitFor(box, (v) => v.value === 'r1', 'the keys after Return did not reach the box');
		assert.equal(await dialogOpen(), true);
		await waitFor(() => b.execute(() => document.querySelectorAll('#startSimulationModal [data-message]').length), (n) => n === 0, 'the format message stayed');
		await windowShot(bench, b, 'simulate-keys-typed');

		// Escape closes it; it opens again with the caret after the kept name.
		await keys('key', 'Escape');
		await waitForDialogClosed(b, 'startSimulationModal');
		await openDialog();
		assert.deepEqual(await box(), { focused: true, value: 'r1', caret: [2, 2] });
		await keys('type', '--delay', 25, 'x');
		await waitFor(box, (v) => v.value === 'r1x', 'the typed letter did not go after the kept name');

		// Once the page has checked the name's run folder, Return is Simulate.
		await waitFor(simulateEnabled, (on) => on, 'Simulate stayed disabled');
		await keys('key', 'Return');
		await waitForDialogClosed(b, 'startSimulationModal');
		const folder = path.join(dir, 'simulations', 'Plate', 'r1x');
		await waitFor(() => existsSync(folder) && readdirSync(folder).length > 0, (ok) => ok, 'the run wrote nothing');
		// The run ends, and the project records it.
		const runs = () => JSON.parse(readFileSync(path.join(dir, 'Plate.vtproj'), 'utf8')).data.postprocessor.map((r) => r.name);
		await waitFor(runs, (names) => names.includes('r1x'), 'the run was not recorded', 60000);
		assert.deepEqual(readdirSync(path.join(dir, 'simulations', 'Plate')), ['r1x']);
		await waitForIdle(b);
	});
});

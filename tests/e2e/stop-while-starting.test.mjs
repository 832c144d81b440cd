// A person's click on Stop while a sweep is still being prepared: the sweep must clear a large
// leftover of an interrupted sweep of its name first, and the click in that time is honoured,
// so no run of the sweep starts.
import assert from 'node:assert/strict';
import { existsSync, mkdirSync, readdirSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { before, describe, it } from 'node:test';
import { useProgram, WAIT } from './harness.mjs';
import { sleep } from './app-window-helpers.mjs';
import { ENGINES, processesOn } from './journey-helpers.mjs';
import { clickAt, geometry, windowNamed } from './x-pointer.mjs';
import { button, listenToLog, nameMessages, nameRun, saveProjectAs, setBox, waitForIdle } from './preprocessor-helpers.mjs';

// The interrupted sweep's runs: so many that clearing them takes the start a while.
const LEFT_RUNS = 800;

describe('Stop while a sweep is still being prepared', { timeout: 300000 }, () => {
	const session = useProgram({ folder: 'veltrano-stop-starting-' });
	let bench;
	let b;
	let dir;
	/** Waits until a dialog has closed and ended its fade-out, with room for a loaded machine. */
	const closed = (id) =>
		b.waitUntil(() => b.execute((id) => !document.getElementById(id).open && document.getElementById(id).getAnimations({ subtree: true }).length === 0, id), {
			timeout: 30000,
			timeoutMsg: `the dialog ${id} did not close`
		});
	const sweepFolder = () => path.join(dir, 'simulations', 'Plate', 'sw');

	before(() => ({ bench, browser: b, folder: dir } = session));

	it('a real click on Stop while the sweep clears its leftover cancels it: no run starts', async () => {
		await saveProjectAs(b, path.join(dir, 'Plate.vtproj'), 'Plate');
		// Parametric mode, through the configuration dialog.
		await button(b, 'configure simulation').click();
		const toggle = await b.$('#configureSimulationModal [aria-label="Parametric mode"]');
		await toggle.waitForClickable({ timeout: WAIT });
		await toggle.click();
		await b.waitUntil(() => b.execute(() => document.querySelector('#configureSimulationModal [aria-label="Parametric mode"]').checked), {
			timeout: WAIT,
			timeoutMsg: 'parametric mode did not turn on'
		});
		await (await b.$('#configureSimulationModal button[aria-label="Close"]')).click();
		await closed('configureSimulationModal');
		await setBox(b, 'Method:Mesh:Size:XEnd', '400');
		await setBox(b, 'Method:Mesh:Size:XEnd', '402', 'end');
		await setBox(b, 'Method:Mesh:Size:XEnd', '2', 'increment');
		for (let i = 0; i < LEFT_RUNS; i++) {
			const run = path.join(sweepFolder(), `left${i}`);
			mkdirSync(run, { recursive: true });
			writeFileSync(path.join(run, 'qliondat'), 'input of a run cut off');
		}
		await listenToLog(b);

		// Where the run button is: Stop takes the place of the start button.
		const g = await geometry(bench.display, await windowNamed(bench.display, 'Veltrano'));
		const at = await b.execute(() => {
			const r = document.querySelector('[aria-label="start simulation"]').getBoundingClientRect();
			return { x: r.x + r.width / 2, y: r.y + r.height / 2 };
		});
		const simulate = await nameRun(b, 'sw');
		await b.waitUntil(async () => (await simulate.isEnabled()) && (await nameMessages(b)).length === 0, {
			timeout: 60000,
			timeoutMsg: 'the leftover’s name was refused'
		});
		await simulate.click();
		await closed('startSimulationModal');
		await button(b, 'stop simulation').waitForExist({ timeout: 30000, timeoutMsg: 'no Stop while the sweep starts' });
		const left = () => (existsSync(sweepFolder()) ? readdirSync(sweepFolder()).length : 0);
		assert.ok(left() > 0, 'the sweep was no longer being prepared when Stop showed');
		await clickAt(bench.display, { x: g.x + at.x, y: g.y + at.y });
		assert.ok(left() > 0, 'the sweep was no longer being prepared when Stop was clicked');

		// The start still clears the whole leftover before it ends.
		await waitForIdle(b, 180000);
		// Two periods of the queue: a sweep that started anyway would have started its first run.
		await sleep(2500);
		assert.deepEqual(processesOn(bench.display, ENGINES), []);
		const log = await b.execute(() => window.__hostLog.map((e) => e.message));
		assert.deepEqual(log.filter((m) => m.includes('sw/')), []);
		await b.waitUntil(() => !existsSync(sweepFolder()), { timeout: 30000, timeoutMsg: 'the cancelled sweep left its folder' });
		await bench.screenshot(b, 'stop-while-starting');
	});
});

// The project folder renamed while its runs run: every run that ends is recorded in the moved
// project file, with its cache beside it and its lock let go; later runs and the name check use
// the moved folder; and a copy of the folder put under the old name, open in a second program,
// is never written.
import assert from 'node:assert/strict';
import { cpSync, existsSync, mkdirSync, readdirSync, readFileSync, renameSync, statSync } from 'node:fs';
import path from 'node:path';
import { before, describe, it } from 'node:test';
import { WAIT, useProgram } from './harness.mjs';
import { closeMenus, fileMenu, waitForCentreName } from './app-window-helpers.mjs';
import { ENGINES, processesOn, waitFor } from './journey-helpers.mjs';
import {
	button,
	listenToLog,
	offered,
	setBox,
	turnOnParametricMode,
	waitForDialogClosed,
	waitForIdle,
	waitForLog
} from './preprocessor-helpers.mjs';


/** Every file below `root` with its bytes, by relative path: what "untouched" is checked against. */
function snapshot(root) {
	const out = {};
	const walk = (dir) => {
		for (const name of readdirSync(dir).sort()) {
			const p = path.join(dir, name);
			if (statSync(p).isDirectory()) walk(p);
			else out[path.relative(root, p)] = readFileSync(p).toString('base64');
		}
	};
	walk(root);
	return out;
}

describe('a project folder renamed while its runs run', { timeout: 900000 }, () => {
	// Slow enough that a run lasts some seconds, so that the folder moves while it runs.
	const env = { VELTRANO_ENGINE_STEP_MS: '8' };
	const one = useProgram({ env, folder: 'veltrano-renamed-' });
	const two = useProgram({ env, folder: one });
	let first;
	let second;
	let a;
	let b;
	let base;
	const records = (folder) => JSON.parse(readFileSync(path.join(base, folder, 'P.vtproj'), 'utf8')).data.postprocessor.map((r) => r.name);
	const runFolder = (folder, ...name) => path.join(base, folder, 'simulations', 'P', ...name);
	const log = (browser) => browser.execute(() => window.__hostLog);


	async function cancel(browser) {
		await (await (await browser.$('#startSimulationModal')).$('button=Cancel')).click();
		await waitForDialogClosed(browser, 'startSimulationModal');
	}

	before(() => {
		({ bench: first, browser: a, folder: base } = one);
		({ bench: second, browser: b } = two);
	});

	it('records a single run in the moved file; a copy under the old name, open in a second program, stays as it was', async () => {
		const real = path.join(base, 'real');
		mkdirSync(real);
		await fileMenu(a, 'save-project-as', path.join(real, 'P.vtproj'));
		await closeMenus(a);
		await waitForCentreName(a, 'P');
		await listenToLog(a);
		await setBox(a, 'Method:Mesh:Size:XEnd', '400');
		const run = await offered(a, 'r1');
		assert.equal(run.answer, 'free');
		await run.simulate.click();
		await waitForDialogClosed(a, 'startSimulationModal');
		await waitFor(() => existsSync(path.join(runFolder('real', 'r1'), 'qlioncontrol')), 30000, () => 'the engine wrote no progress file');

		// Renamed while the engine runs; a copy of it put back under the old name, opened in a second program.
		renameSync(real, path.join(base, 'moved'));
		cpSync(path.join(base, 'moved'), real, { recursive: true });
		await fileMenu(b, 'open-project', path.join(real, 'P.vtproj'));
		await closeMenus(b);
		await waitForCentreName(b, 'P');
		const copy = snapshot(real);
		assert.ok(processesOn(first.display, ENGINES).length > 0, 'the run ended before the folder moved');

		await waitForLog(a, 'Simulation r1 ended successfully', 300000);
		await waitForIdle(a);
		await waitFor(() => records('moved').includes('r1'), WAIT, () => 'the run was not recorded in the moved file');
		assert.deepEqual((await log(a)).filter((e) => e.level === 'error'), []);
		assert.ok(existsSync(path.join(runFolder('moved', 'r1'), '.vtcache')), 'no cache file in the moved run folder');
		assert.ok(existsSync(path.join(runFolder('moved', 'r1'), 'utKorast.txt')));
		assert.equal(existsSync(path.join(runFolder('moved', 'r1'), '.vtlock')), false, 'the ended run kept its lock file');
		assert.deepEqual(snapshot(real), copy, 'the copy under the old name was written');

		// The name stays taken in the moved project, and a new run goes beside the moved file.
		assert.equal((await offered(a, 'r1')).answer, 'taken');
		await first.screenshot(a, 'renamed-project-folder-name-taken');
		await cancel(a);
		const next = await offered(a, 'r2');
		assert.equal(next.answer, 'free');
		await next.simulate.click();
		await waitForDialogClosed(a, 'startSimulationModal');
		await waitForLog(a, 'Simulation r2 ended successfully', 300000);
		await waitForIdle(a);
		await waitFor(() => records('moved').includes('r2'), WAIT, () => 'the later run was not recorded in the moved file');
		assert.ok(existsSync(path.join(runFolder('moved', 'r2'), '.vtcache')));
		assert.deepEqual(snapshot(real), copy, 'the copy under the old name was written');
		assert.deepEqual(records('real'), []);
	});

	it('records every finished run of a sweep in the moved file; a copy under the old name stays as it was', async () => {
		await turnOnParametricMode(a);
		await setBox(a, 'Method:Mesh:Size:XEnd', '400');
		await setBox(a, 'Method:Mesh:Size:XEnd', '404', 'end');
		await setBox(a, 'Method:Mesh:Size:XEnd', '2', 'increment');
		const sweep = await offered(a, 'sw');
		assert.equal(sweep.answer, 'free');
		await sweep.simulate.click();
		await waitForDialogClosed(a, 'startSimulationModal');
		await waitFor(() => existsSync(path.join(runFolder('moved', 'sw', 'XEnd400'), 'qlioncontrol')), 30000, () => 'the sweep started no run');

		renameSync(path.join(base, 'moved'), path.join(base, 'again'));
		cpSync(path.join(base, 'again'), path.join(base, 'moved'), { recursive: true });
		const copy = snapshot(path.join(base, 'moved'));

		await waitForIdle(a, 600000);
		const ended = (await log(a)).filter((e) => /^Simulation sw\/\S+ ended successfully$/.test(e.message)).map((e) => e.message.split(' ')[1]);
		assert.deepEqual(ended.sort(), ['sw/XEnd400', 'sw/XEnd402', 'sw/XEnd404']);
		await waitFor(() => records('again').filter((n) => n.startsWith('XEnd')).length === 3, WAIT, () => `recorded: ${records('again')}`);
		for (const run of ['XEnd400', 'XEnd402', 'XEnd404']) {
			assert.ok(existsSync(path.join(runFolder('again', 'sw', run), '.vtcache')), `${run} has no cache file`);
			assert.equal(existsSync(path.join(runFolder('again', 'sw', run), '.vtlock')), false, `${run} kept its lock file`);
		}
		assert.equal(existsSync(path.join(runFolder('again', 'sw'), '.vtlock')), false, 'the sweep kept its lock file');
		assert.deepEqual((await log(a)).filter((e) => e.level === 'error'), []);
		assert.deepEqual(snapshot(path.join(base, 'moved')), copy, 'the copy under the old name was written');
		await first.screenshot(a, 'renamed-project-folder-sweep-ended');
	});
});

// A kill -9 of the program at each point between the engine's end and the save that records the
// run: once the engine has written its whole result, the run is recorded by its project when that
// is opened again (listed, loadable, its name held by its record), never a folder that only a file
// manager can free. Each point is caught by watching the files: the program is stopped (SIGSTOP)
// the moment the file appears, the state checked, then killed.
import assert from 'node:assert/strict';
import { existsSync, mkdtempSync, readFileSync, rmSync, watch } from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { after, before, describe, it } from 'node:test';
import { RUN_WAIT, WAIT, close, startBench } from './harness.mjs';
import { closeMenus, fileMenu, waitForCentreName } from './app-window-helpers.mjs';
import { ENGINES, processesOn, relaunch, waitFor } from './journey-helpers.mjs';
import { listenToLog, offered, waitForDialogClosed } from './preprocessor-helpers.mjs';

// A run of some seconds: time enough to watch its folder before the engine ends.
process.env.VELTRANO_ENGINE_STEP_MS = '4';
delete process.env.VELTRANO_ENGINE_WRITE_MS;

const RESULTS = ['utKorast-A.dat', 'utKorast-C.dat', 'utKorast.txt'];

describe('a kill of the program between the engine’s end and the run’s record', { timeout: 900000 }, () => {
	let bench;
	let b;
	let dir;
	let projectFile;
	const runFolder = (name) => path.join(dir, 'simulations', 'Plate', name);
	const recorded = () => JSON.parse(readFileSync(projectFile, 'utf8')).data.postprocessor.map((r) => r.name);


	async function openProject() {
		await fileMenu(b, 'open-project', projectFile);
		await closeMenus(b);
		await waitForCentreName(b, 'Plate');
	}

	/**
	 * Starts the run `name` and stops the program the moment `seen(event file)` holds for a change in
	 * `where()`; answers what was on disk then, and kills the program.
	 */
	async function killWhen(name, where, seen) {
		const run = await offered(b, name);
		assert.equal(run.answer, 'free');
		await run.simulate.click();
		await waitForDialogClosed(b, 'startSimulationModal');
		const [program] = processesOn(bench.display, ['veltrano']);
		await waitFor(() => existsSync(path.join(runFolder(name), 'qliondat')), WAIT, () => 'the run made no folder');
		let watcher;
		const stopped = new Promise((resolve) => {
			watcher = watch(where(), (_event, file) => {
				if (!seen(file)) return;
				process.kill(program.pid, 'SIGSTOP');
				resolve();
			});
		});
		await Promise.race([stopped, new Promise((_, reject) => setTimeout(() => reject(new Error('the point was never reached')), RUN_WAIT))]);
		watcher.close();
		const state = {
			finished: RESULTS.every((f) => existsSync(path.join(runFolder(name), f))),
			cached: existsSync(path.join(runFolder(name), '.vtcache')),
			recorded: recorded().includes(name)
		};
		process.kill(program.pid, 'SIGKILL');
		await waitFor(() => processesOn(bench.display, ['veltrano', ...ENGINES]).length === 0, WAIT, () => 'the program or its engine is still running');
		await close(b);
		b = undefined;
		return state;
	}

	before(async () => {
		dir = mkdtempSync(path.join(os.tmpdir(), 'veltrano-kill-record-'));
		projectFile = path.join(dir, 'Plate.vtproj');
		bench = await startBench();
		b = await bench.launch();
		await fileMenu(b, 'save-project-as', projectFile);
		await closeMenus(b);
		await waitForCentreName(b, 'Plate');
	});
	after(async () => {
		if (b) await close(b);
		await bench?.stop();
		rmSync(dir, { recursive: true, force: true });
	});

	// Each point, with what must stand on disk when the program is stopped there. The first two race
	// the page: a point passed before the stop is tried again under a new name.
	const points = [
		{
			what: 'the engine has written its whole result, the page has not seen its end',
			where: (name) => runFolder(name),
			seen: (file) => file === 'utKorast.txt',
			hit: (s) => s.finished && !s.cached && !s.recorded
		},
		{
			what: 'the cache file is written, the project is not saved yet',
			where: (name) => runFolder(name),
			seen: (file) => file === '.vtcache',
			hit: (s) => s.finished && s.cached && !s.recorded
		},
		{
			what: 'the project file records the run, its folder still locked',
			where: () => dir,
			seen: (file, name) => file === 'Plate.vtproj' && recorded().includes(name),
			hit: (s) => s.finished && s.recorded
		}
	];

	for (const [i, point] of points.entries()) {
		it(`after a kill when ${point.what}, the run is recorded, listed and loadable, its name held by its record`, async () => {
			let name;
			let state;
			for (let attempt = 0; attempt < 5; attempt++) {
				name = `k${i}t${attempt}`;
				if (!b) {
					b = await relaunch(bench);
					await openProject();
				}
				state = await killWhen(name, () => point.where(name), (file) => point.seen(file, name));
				if (point.hit(state)) break;
			}
			assert.ok(point.hit(state), `the point was passed before the program stopped: ${JSON.stringify(state)}`);

			b = await relaunch(bench);
			await listenToLog(b);
			await openProject();
			await waitFor(() => recorded().includes(name), WAIT, () => `after the restart the project lists ${recorded()}`);
			assert.ok(existsSync(path.join(runFolder(name), '.vtcache')), 'the recorded run has no cache file');
			const again = await offered(b, name);
			assert.equal(again.answer, 'taken');
			await bench.screenshot(b, `kill-before-record-${i}-name-held`);
			await (await (await b.$('#startSimulationModal')).$('button=Cancel')).click();
			await waitForDialogClosed(b, 'startSimulationModal');

			await (await b.$('a[data-tab="results"]')).click();
			await (await b.$('main[data-route="results"]')).waitForExist({ timeout: WAIT });
			await (await b.$('button[aria-label="configure simulation"]')).click();
			const row = await b.$(`#load-results-modal tr[data-run="${name}"]`);
			await row.waitForDisplayed({ timeout: WAIT });
			await (await row.$('button=Load')).click();
			await waitForDialogClosed(b, 'load-results-modal');
			await (await b.$('a[data-tab="preprocessor"]')).click();
			await (await b.$('[data-route="preprocessor"]')).waitForExist({ timeout: WAIT });
		});
	}
});

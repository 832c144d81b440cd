// The main window's web process ends during a sweep, the moment one run's engine has written its
// whole result and before the page could record it: that finished run is not lost. The project,
// opened again, records it and lists it; the run cut off with the page is no record.
import assert from 'node:assert/strict';
import { existsSync, mkdtempSync, readFileSync, rmSync, watch } from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { after, before, describe, it } from 'node:test';
import { RUN_WAIT, WAIT, close, startBench } from './harness.mjs';
import { closeMenus, fileMenu, waitForCentreName } from './app-window-helpers.mjs';
import { ENGINES, processesOn, relaunch, waitFor, webProcessesOf } from './journey-helpers.mjs';
import { nameRun, setBox, turnOnParametricMode, waitForDialogClosed } from './preprocessor-helpers.mjs';

process.env.VELTRANO_ENGINE_STEP_MS = '4';
delete process.env.VELTRANO_ENGINE_WRITE_MS;

describe('the page of the main window loses its web process during a sweep', { timeout: 600000 }, () => {
	let bench;
	let b;
	let dir;
	let projectFile;
	const group = path.join('simulations', 'Plate', 'sw');
	const records = () => JSON.parse(readFileSync(projectFile, 'utf8')).data.postprocessor;

	before(async () => {
		dir = mkdtempSync(path.join(os.tmpdir(), 'veltrano-page-crash-sweep-'));
		projectFile = path.join(dir, 'Plate.vtproj');
		bench = await startBench();
		b = await bench.launch();
	});
	after(async () => {
		if (b) await close(b).catch(() => {});
		await bench?.stop();
		rmSync(dir, { recursive: true, force: true });
	});

	it('keeps the run whose engine had finished, and the project records it when opened again', async () => {
		await fileMenu(b, 'save-project-as', projectFile);
		await closeMenus(b);
		await waitForCentreName(b, 'Plate');
		await turnOnParametricMode(b);
		await setBox(b, 'Method:Mesh:Size:XEnd', '60');
		await setBox(b, 'Method:Mesh:Size:XEnd', '62', 'end');
		await setBox(b, 'Method:Mesh:Size:XEnd', '2', 'increment');
		const simulate = await nameRun(b, 'sw');
		await b.waitUntil(() => simulate.isEnabled(), { timeout: WAIT, timeoutMsg: 'the sweep could not be started' });
		await simulate.click();
		await waitForDialogClosed(b, 'startSimulationModal');

		const first = path.join(dir, group, 'XEnd60');
		await waitFor(() => existsSync(path.join(first, 'qliondat')), WAIT, () => 'the sweep started no run');
		const [program] = processesOn(bench.display, ['veltrano']);
		const [web] = webProcessesOf(program.pid);
		assert.ok(web, 'the program has no web process');
		// The page goes the moment the engine's last result file is there.
		let watcher;
		const crashed = new Promise((resolve) => {
			watcher = watch(first, (_event, file) => {
				if (file !== 'utKorast.txt') return;
				process.kill(web, 'SIGKILL');
				resolve();
			});
		});
		await Promise.race([crashed, new Promise((_, reject) => setTimeout(() => reject(new Error('the first run never finished')), RUN_WAIT))]);
		watcher.close();
		await waitFor(() => processesOn(bench.display, ENGINES).length === 0, WAIT, () => 'the engines of the lost page still run');
		assert.ok(['utKorast-A.dat', 'utKorast-C.dat', 'utKorast.txt'].every((f) => existsSync(path.join(first, f))));
		assert.equal(
			records().some((r) => r.name === 'XEnd60'),
			false,
			'the page recorded the run before it went: the point was passed'
		);
		await close(b);
		b = undefined;

		// Opened again (in a second program; the first shows its page again): the finished run is
		// recorded, and the one cut off with the page is not.
		b = await relaunch(bench);
		await fileMenu(b, 'open-project', projectFile);
		await closeMenus(b);
		await waitForCentreName(b, 'Plate');
		await waitFor(() => records().some((r) => r.name === 'XEnd60'), WAIT, () => `the project lists ${JSON.stringify(records())}`);
		assert.deepEqual(records(), [{ group: 'sw', name: 'XEnd60', dir: path.join(group, 'XEnd60') }]);
		assert.ok(existsSync(path.join(first, '.vtcache')), 'the recorded run has no cache file');

		await (await b.$('a[data-tab="results"]')).click();
		await (await b.$('main[data-route="results"]')).waitForExist({ timeout: WAIT });
		await (await b.$('button[aria-label="configure simulation"]')).click();
		await (await b.$('#group')).selectByAttribute('value', 'sw');
		const row = await b.$('#load-results-modal tr[data-run="XEnd60"]');
		await row.waitForDisplayed({ timeout: WAIT });
		await bench.screenshot(b, 'page-crash-sweep-finished-run-listed');
		await (await row.$('button=Load')).click();
		await waitForDialogClosed(b, 'load-results-modal');
	});
});

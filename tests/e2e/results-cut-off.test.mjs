// A run cut off by a kill of the program while its engine writes its results leaves a name that is
// accepted again after the restart; what the cut-off run left is cleared and the run starts afresh.
import assert from 'node:assert/strict';
import { existsSync, readdirSync, readFileSync } from 'node:fs';
import path from 'node:path';
import { before, describe, it } from 'node:test';
import { close, useProgram } from './harness.mjs';
import { closeMenus, fileMenu, waitForCentreName } from './app-window-helpers.mjs';
import { ENGINES, processesOn, relaunch, waitFor } from './journey-helpers.mjs';
import { listenToLog, offered, saveProjectAs, waitForDialogClosed, waitForIdle, waitForLog } from './preprocessor-helpers.mjs';

async function start(b, simulate) {
	await simulate.click();
	await waitForDialogClosed(b, 'startSimulationModal');
}

describe('a kill of the program while the engine writes its results', { timeout: 600000 }, () => {
	// The engine stands still with each result file's temporary written.
	const session = useProgram({ env: { VELTRANO_ENGINE_WRITE_MS: '4000' }, folder: 'veltrano-results-cut-' });
	let bench;
	let b;
	let dir;
	let projectFile;
	const runFolder = (name) => path.join(dir, 'simulations', 'Plate', name);

	before(() => {
		({ bench, browser: b, folder: dir } = session);
		projectFile = path.join(dir, 'Plate.vtproj');
	});

	it('leaves a name that is accepted after the restart, and the run there starts afresh', async () => {
		await saveProjectAs(b, projectFile, 'Plate');
		const run = await offered(b, 'cut', 20000);
		assert.equal(run.answer, 'free');
		await start(b, run.simulate);
		await waitFor(() => existsSync(path.join(runFolder('cut'), 'utKorast-A.dat.part')), (there) => there, 'the engine wrote no A-scan', 60000);

		const [program] = processesOn(bench.display, ['veltrano']);
		assert.ok(program, 'the program is not running');
		process.kill(program.pid, 'SIGKILL');
		await waitFor(() => processesOn(bench.display, ['veltrano', ...ENGINES]), (left) => left.length === 0, 'the program or its engine is still running');
		await close(b);
		b = session.browser = undefined;
		const left = readdirSync(runFolder('cut'));
		assert.ok(left.includes('utKorast-A.dat.part') && !left.includes('utKorast-A.dat') && !left.includes('.vtcache'), `left: ${left}`);

		b = session.browser = await relaunch(bench);
		await listenToLog(b);
		await fileMenu(b, 'open-project', projectFile);
		await closeMenus(b);
		await waitForCentreName(b, 'Plate');
		const again = await offered(b, 'cut', 20000);
		assert.equal(again.answer, 'free');
		await start(b, again.simulate);
		await waitForLog(b, 'Simulation cut ended successfully', 120000);
		await waitForIdle(b);
		await b.waitUntil(() => JSON.parse(readFileSync(projectFile, 'utf8')).data.postprocessor.some((r) => r.name === 'cut'), {
			timeout: 10000,
			timeoutMsg: 'the run was not recorded'
		});
		assert.deepEqual(readdirSync(runFolder('cut')).sort(), ['.vtcache', '.vtrun', 'qlioncontrol', 'qliondat', 'utKorast-A.dat', 'utKorast-C.dat', 'utKorast.txt']);
	});
});

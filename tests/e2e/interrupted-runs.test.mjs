// Runs that do not reach their end, and a project folder that moves: a run cut off by a kill of the
// program leaves only its input and progress files, and its name is accepted after the restart;
// a run started after the project folder was renamed runs beside the moved file; a sweep stopped
// before its runs end leaves no folder behind.
import assert from 'node:assert/strict';
import { existsSync, mkdirSync, readdirSync, readFileSync, renameSync, rmSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { before, describe, it } from 'node:test';
import { WAIT, close, useProgram } from './harness.mjs';
import { closeMenus, fileMenu, waitForCentreName } from './app-window-helpers.mjs';
import { ENGINES, processesOn, relaunch, waitFor } from './journey-helpers.mjs';
import {
	EXISTS,
	button,
	listenToLog,
	offered as nameOffered,
	saveProjectAs,
	setBox,
	turnOnParametricMode,
	waitForDialogClosed,
	waitForIdle,
	waitForLog
} from './preprocessor-helpers.mjs';

describe('runs that do not reach their end, and a moved project folder', { timeout: 600000 }, () => {
	// Slow enough that a run over a wide scan lasts some seconds.
	const session = useProgram({ env: { VELTRANO_ENGINE_STEP_MS: '3' }, folder: 'veltrano-interrupted-' });
	let bench;
	let b;
	let dir;
	let projectFile;
	const records = () => JSON.parse(readFileSync(projectFile, 'utf8')).data.postprocessor;
	const runFolder = (...name) => path.join(dir, 'simulations', 'Plate', ...name);
	const engines = () => processesOn(bench.display, ENGINES);

	/**
	 * Names a run and answers whether the dialog lets it start: Simulate enabled without a message,
	 * or refused with the identical-name message (the dialog is then cancelled).
	 */
	async function offered(name) {
		const { simulate, answer } = await nameOffered(b, name);
		const enabled = answer === 'free';
		if (!enabled) {
			await (await (await b.$('#startSimulationModal')).$('button=Cancel')).click();
			await waitForDialogClosed(b, 'startSimulationModal');
		}
		// what the dialog showed for that answer
		return { simulate, enabled, messages: enabled ? [] : [EXISTS] };
	}

	async function start(simulate) {
		await simulate.click();
		await waitForDialogClosed(b, 'startSimulationModal');
	}

	before(() => {
		({ bench, browser: b, folder: dir } = session);
		projectFile = path.join(dir, 'Plate.vtproj');
	});

	it('a run cut off by a kill of the program leaves a name that is accepted after the restart, and runs there afresh', async () => {
		await saveProjectAs(b, projectFile, 'Plate');
		await setBox(b, 'Method:Mesh:Size:XEnd', '400');
		await start((await offered('cut')).simulate);
		await waitFor(() => existsSync(path.join(runFolder('cut'), 'qlioncontrol')), (there) => there, 'the engine wrote no progress file');

		const [program] = processesOn(bench.display, ['veltrano']);
		assert.ok(program, 'the program is not running');
		process.kill(program.pid, 'SIGKILL');
		await waitFor(() => processesOn(bench.display, ['veltrano', ...ENGINES]), (left) => left.length === 0, 'the program or its engine is still running');
		await close(b);
		b = session.browser = undefined;
		// A kill while the engine rewrote its progress file leaves that file's temporary as well; the
		// lock file of the run's folder stays, no longer locked.
		assert.deepEqual(readdirSync(runFolder('cut')).filter((f) => f !== 'qlioncontrol.part').sort(), ['.vtlock', '.vtrun', 'qlioncontrol', 'qliondat']);
		assert.deepEqual(records(), []);
		// Somebody's file makes a folder that is no leftover.
		mkdirSync(runFolder('kept'), { recursive: true });
		writeFileSync(path.join(runFolder('kept'), 'notes.txt'), 'mine');
		writeFileSync(path.join(runFolder('kept'), 'qliondat'), 'old input');

		b = session.browser = await relaunch(bench);
		await listenToLog(b);
		await fileMenu(b, 'open-project', projectFile);
		await closeMenus(b);
		await waitForCentreName(b, 'Plate');
		const kept = await offered('kept');
		assert.deepEqual([kept.enabled, kept.messages], [false, [EXISTS]]);
		const cut = await offered('cut');
		assert.deepEqual([cut.enabled, cut.messages], [true, []]);
		await bench.screenshot(b, 'interrupted-run-name-accepted');
		await start(cut.simulate);
		await waitForLog(b, 'Simulation cut ended successfully', 120000);
		await waitForIdle(b);
		await b.waitUntil(() => records().some((r) => r.name === 'cut'), { timeout: WAIT, timeoutMsg: 'the run was not recorded' });
		assert.ok(existsSync(path.join(runFolder('cut'), '.vtcache')));
		assert.deepEqual(readdirSync(runFolder('kept')).sort(), ['notes.txt', 'qliondat']);
	});

	it('a run started after the project folder was renamed runs beside the moved file, and nothing is made at the old path', async () => {
		const moved = `${dir}-moved`;
		renameSync(dir, moved);
		try {
			await start((await offered('moved')).simulate);
			await waitForLog(b, 'Simulation moved ended successfully', 120000);
			await waitForIdle(b);
			assert.equal(existsSync(dir), false, 'the old project folder was made again');
			assert.ok(existsSync(path.join(moved, 'simulations', 'Plate', 'moved', '.vtcache')));
			const movedRecords = () => JSON.parse(readFileSync(path.join(moved, 'Plate.vtproj'), 'utf8')).data.postprocessor;
			await waitFor(() => movedRecords().some((r) => r.name === 'moved'), WAIT, () => 'the run was not recorded in the moved file');
		} finally {
			rmSync(dir, { recursive: true, force: true });
			renameSync(moved, dir);
		}
	});

	it('a sweep stopped before its runs end leaves no folder, and its name is free', async () => {
		await turnOnParametricMode(b);
		await setBox(b, 'Method:Mesh:Size:XEnd', '400');
		await setBox(b, 'Method:Mesh:Size:XEnd', '402', 'end');
		await setBox(b, 'Method:Mesh:Size:XEnd', '2', 'increment');
		await start((await offered('sw')).simulate);
		await waitFor(() => existsSync(path.join(runFolder('sw', 'XEnd400'), 'qliondat')) && engines().length > 0, (started) => started, 'the sweep started no run');

		await button(b, 'stop simulation').click();
		await waitForLog(b, 'Simulation sw/XEnd400 ended unsuccessfully.');
		await waitForIdle(b);
		await waitFor(() => existsSync(runFolder('sw')), (there) => !there, () => `the sweep left ${readdirSync(runFolder('sw'))}`);
		assert.ok(existsSync(path.join(runFolder('cut'), '.vtcache')), 'an earlier run lost its folder');
		const again = await offered('sw');
		assert.deepEqual([again.enabled, again.messages], [true, []]);
		assert.deepEqual(records().map((r) => r.name), ['cut', 'moved']);
	});
});

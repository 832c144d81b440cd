// Who owns a run folder: a second program on a copy of the project (the same project name, so the
// same "simulations" folder) neither offers nor clears the folder of a run the first program is
// writing.
import assert from 'node:assert/strict';
import { copyFileSync, existsSync, readFileSync } from 'node:fs';
import path from 'node:path';
import { before, describe, it } from 'node:test';
import { useProgram } from './harness.mjs';
import { closeMenus, fileMenu, waitForCentreName } from './app-window-helpers.mjs';
import { ENGINES, processesOn, waitFor } from './journey-helpers.mjs';
import { listenToLog, nameMessages, nameRun, saveProjectAs, setBox, waitForDialogClosed, waitForIdle, waitForLog } from './preprocessor-helpers.mjs';

const EXISTS = 'A simulation with identical name already exists';

/**
 * Names a run in the open or newly opened run dialog and waits for its answer: Simulate enabled
 * without a message (free), or disabled with the identical-name message (taken).
 */
async function offered(b, name) {
	const simulate = await nameRun(b, name);
	let answer;
	await b.waitUntil(
		async () => {
			const messages = await nameMessages(b);
			const enabled = await simulate.isEnabled();
			if (enabled && messages.length === 0) answer = 'free';
			else if (!enabled && messages.length === 1 && messages[0] === EXISTS) answer = 'taken';
			return answer !== undefined;
		},
		{ timeout: 20000, timeoutMsg: `the dialog gave no answer for ${name}` }
	);
	return { simulate, answer };
}

async function cancel(b) {
	await (await (await b.$('#startSimulationModal')).$('button=Cancel')).click();
	await waitForDialogClosed(b, 'startSimulationModal');
}

async function start(b, simulate) {
	await simulate.click();
	await waitForDialogClosed(b, 'startSimulationModal');
}

describe('two programs on two copies of one project', { timeout: 600000 }, () => {
	// A run that lasts long enough for the second program to look at it.
	const env = { VELTRANO_ENGINE_STEP_MS: '20', VELTRANO_ENGINE_WRITE_MS: undefined };
	const one = useProgram({ env, folder: 'veltrano-owners-' });
	const two = useProgram({ env, folder: one });
	let first;
	let second;
	let a;
	let b;
	let dir;
	const runFolder = (name) => path.join(dir, 'simulations', 'P', name);

	before(() => {
		({ bench: first, browser: a, folder: dir } = one);
		({ bench: second, browser: b } = two);
	});

	it("neither offers nor clears the folder of the other program's live run", async () => {
		await saveProjectAs(a, path.join(dir, 'P.vtproj'), 'P');
		// A file manager's copy: the same project name inside.
		copyFileSync(path.join(dir, 'P.vtproj'), path.join(dir, 'P-backup.vtproj'));
		await fileMenu(b, 'open-project', path.join(dir, 'P-backup.vtproj'));
		await closeMenus(b);
		await waitForCentreName(b, 'P');
		await listenToLog(a);
		await listenToLog(b);

		// The second program names r1 while nothing is there yet, and clicks only once the first runs it.
		const late = await offered(b, 'r1');
		assert.equal(late.answer, 'free');
		await setBox(a, 'Method:Mesh:Size:XEnd', '400');
		const run = await offered(a, 'r1');
		assert.equal(run.answer, 'free');
		await start(a, run.simulate);
		await waitFor(
			() => existsSync(path.join(runFolder('r1'), 'qlioncontrol')) && processesOn(first.display, ENGINES).length > 0,
			(running) => running,
			'the first program ran no engine'
		);

		await late.simulate.click();
		await b.waitUntil(async () => (await nameMessages(b)).includes(EXISTS), {
			timeout: 10000,
			timeoutMsg: 'the second program did not refuse the name at the click'
		});
		assert.equal(await late.simulate.isEnabled(), false);
		await cancel(b);
		const again = await offered(b, 'r1');
		assert.equal(again.answer, 'taken');
		await second.screenshot(b, 'run-folder-owners-second-program-refuses');
		await cancel(b);
		assert.deepEqual(processesOn(second.display, ENGINES), [], 'the second program started an engine');
		assert.ok(existsSync(path.join(runFolder('r1'), 'qliondat')), "the first program's input file is gone");

		// The first program's run goes on to its end and is recorded; the second recorded nothing.
		await waitForLog(a, 'Simulation r1 ended successfully', 300000);
		await waitForIdle(a);
		const records = (file) => JSON.parse(readFileSync(path.join(dir, file), 'utf8')).data.postprocessor.map((r) => r.name);
		await waitFor(() => records('P.vtproj'), (runs) => runs.includes('r1'), 'the run was not recorded', 10000);
		assert.deepEqual(records('P-backup.vtproj'), []);
		assert.ok(existsSync(path.join(runFolder('r1'), '.vtcache')));
		assert.ok(existsSync(path.join(runFolder('r1'), 'utKorast.txt')));
		assert.equal(existsSync(path.join(runFolder('r1'), '.vtlock')), false, 'the ended run kept its lock file');
		assert.equal((await b.execute(() => window.__hostLog)).some((e) => e.message.startsWith('Simulation r1')), false);
	});
});

// Who owns a run folder: a second program on a copy of the project (the same project name, so the
// same "simulations" folder) neither offers, clears nor deletes the folder of a run the first
// program is writing.
import assert from 'node:assert/strict';
import { copyFileSync, existsSync, readFileSync, readdirSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { before, describe, it } from 'node:test';
import { WAIT, useProgram } from './harness.mjs';
import { closeMenus, fileMenu, waitForCentreName } from './app-window-helpers.mjs';
import { ENGINES, processesOn, waitFor } from './journey-helpers.mjs';
import { EXISTS, listenToLog, nameMessages, offered, setBox, waitForDialogClosed, waitForIdle, waitForLog } from './preprocessor-helpers.mjs';

async function cancel(b) {
	await (await (await b.$('#startSimulationModal')).$('button=Cancel')).click();
	await waitForDialogClosed(b, 'startSimulationModal');
}

async function start(b, simulate) {
	await simulate.click();
	await waitForDialogClosed(b, 'startSimulationModal');
}

async function saveAs(b, file, name) {
	await fileMenu(b, 'save-project-as', file);
	await closeMenus(b);
	await waitForCentreName(b, name);
}

const messages = (b) =>
	b.execute(() => window.__veltranoProbe.dialogs.calls.filter((c) => c.cmd === 'plugin:dialog|message').map((c) => c.args.message));

async function tab(b, id) {
	await (await b.$(`a[data-tab="${id}"]`)).click();
	await (await b.$(`[data-route="${id}"]`)).waitForExist({ timeout: WAIT });
}

/** Presses Delete on the run's row of the results page's load dialog, which it opens. */
async function deleteOnResultsPage(b, name) {
	await tab(b, 'results');
	await (await b.$('button[aria-label="configure simulation"]')).click();
	const row = await b.$(`#load-results-modal tr[data-run="${name}"]`);
	await row.waitForDisplayed({ timeout: WAIT });
	await (await row.$('button=Delete')).click();
	return row;
}

async function closeLoadDialog(b) {
	await (await b.$('#load-results-modal button[aria-label="close"]')).click();
	await waitForDialogClosed(b, 'load-results-modal');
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
		await saveAs(a, path.join(dir, 'P.vtproj'), 'P');
		// A file manager's copy: the same project name inside.
		copyFileSync(path.join(dir, 'P.vtproj'), path.join(dir, 'P-backup.vtproj'));
		await fileMenu(b, 'open-project', path.join(dir, 'P-backup.vtproj'));
		await closeMenus(b);
		await waitForCentreName(b, 'P');
		await listenToLog(a);
		await listenToLog(b);

		// The second program names r1 while nothing is there yet, and clicks only once the first runs it.
		const late = await offered(b, 'r1', 20000);
		assert.equal(late.answer, 'free');
		await setBox(a, 'Method:Mesh:Size:XEnd', '400');
		const run = await offered(a, 'r1', 20000);
		assert.equal(run.answer, 'free');
		await start(a, run.simulate);
		await waitFor(
			() => existsSync(path.join(runFolder('r1'), 'qlioncontrol')) && processesOn(first.display, ENGINES).length > 0,
			30000,
			() => 'the first program ran no engine'
		);

		await late.simulate.click();
		await b.waitUntil(async () => (await nameMessages(b)).includes(EXISTS), {
			timeout: 10000,
			timeoutMsg: 'the second program did not refuse the name at the click'
		});
		assert.equal(await late.simulate.isEnabled(), false);
		await cancel(b);
		const again = await offered(b, 'r1', 20000);
		assert.equal(again.answer, 'taken');
		await second.screenshot(b, 'run-folder-owners-second-program-refuses');
		await cancel(b);
		assert.deepEqual(processesOn(second.display, ENGINES), [], 'the second program started an engine');
		assert.ok(existsSync(path.join(runFolder('r1'), 'qliondat')), "the first program's input file is gone");

		// The first program's run goes on to its end and is recorded; the second recorded nothing.
		await waitForLog(a, 'Simulation r1 ended successfully', 300000);
		await waitForIdle(a);
		const records = (file) => JSON.parse(readFileSync(path.join(dir, file), 'utf8')).data.postprocessor.map((r) => r.name);
		await waitFor(() => records('P.vtproj').includes('r1'), 10000, () => 'the run was not recorded');
		assert.deepEqual(records('P-backup.vtproj'), []);
		assert.ok(existsSync(path.join(runFolder('r1'), '.vtcache')));
		assert.ok(existsSync(path.join(runFolder('r1'), 'utKorast.txt')));
		assert.equal(existsSync(path.join(runFolder('r1'), '.vtlock')), false, 'the ended run kept its lock file');
		assert.equal((await b.execute(() => window.__hostLog)).some((e) => e.message.startsWith('Simulation r1')), false);
	});

	it("refuses Delete in the copy while the first program runs there again, and keeps the user's file", async () => {
		const folder = runFolder('r2');
		// A short first run, recorded, and the copy made after it lists it too.
		await setBox(a, 'Method:Mesh:Size:XEnd', '2');
		const short = await offered(a, 'r2', 20000);
		assert.equal(short.answer, 'free');
		await start(a, short.simulate);
		await waitForLog(a, 'Simulation r2 ended successfully', 120000);
		await waitForIdle(a);
		const records = (file) => JSON.parse(readFileSync(path.join(dir, file), 'utf8')).data.postprocessor.map((r) => r.name);
		await waitFor(() => records('P.vtproj').includes('r2'), 10000, () => 'the run was not recorded');
		copyFileSync(path.join(dir, 'P.vtproj'), path.join(dir, 'P-copy.vtproj'));

		// The first program deletes it and runs it again, long enough for the second to act.
		const row = await deleteOnResultsPage(a, 'r2');
		await row.waitForExist({ reverse: true, timeout: WAIT });
		await waitFor(() => !existsSync(folder), WAIT, () => 'Delete left the folder');
		await closeLoadDialog(a);
		await tab(a, 'preprocessor');
		await setBox(a, 'Method:Mesh:Size:XEnd', '100');
		const again = await offered(a, 'r2', 20000);
		assert.equal(again.answer, 'free');
		await start(a, again.simulate);
		await waitFor(() => existsSync(path.join(folder, 'qlioncontrol')) && processesOn(first.display, ENGINES).length > 0, 30000, () => 'the first program ran no engine');
		writeFileSync(path.join(folder, 'notes.txt'), 'mine');

		// The second program opens the copy, which lists r2, and presses Delete on it.
		await fileMenu(b, 'open-project', path.join(dir, 'P-copy.vtproj'));
		await closeMenus(b);
		await waitForCentreName(b, 'P');
		const count = (await messages(b)).length;
		const refused = await deleteOnResultsPage(b, 'r2');
		await b.waitUntil(async () => (await messages(b)).length > count, { timeout: WAIT, timeoutMsg: 'the second program said nothing' });
		assert.equal(
			(await messages(b)).at(-1),
			`${folder} is being written by a simulation that is running (in this program or in another), so it was not deleted.`
		);
		assert.ok(await refused.isExisting(), 'the copy dropped its record');
		await second.screenshot(b, 'run-folder-owners-delete-refused');
		await closeLoadDialog(b);
		assert.ok(existsSync(path.join(folder, '.vtlock')), 'the live run lost its lock file');
		assert.ok(existsSync(path.join(folder, 'qliondat')), 'the live run lost its input file');
		assert.equal(readFileSync(path.join(folder, 'notes.txt'), 'utf8'), 'mine');
		assert.ok(records('P-copy.vtproj').includes('r2'), 'the copy lost its record');

		// The first program's run ends well and is recorded; the user's file is still there.
		await a.waitUntil(async () => (await a.execute(() => window.__hostLog)).filter((e) => e.message === 'Simulation r2 ended successfully').length === 2, {
			timeout: 300000,
			timeoutMsg: 'the run that was run again did not end well'
		});
		await waitForIdle(a);
		await waitFor(() => records('P.vtproj').filter((r) => r === 'r2').length === 1, 10000, () => 'the run was not recorded again');
		assert.ok(existsSync(path.join(folder, 'utKorast.txt')));
		assert.deepEqual(
			readdirSync(folder).filter((f) => f === 'notes.txt' || f === '.vtlock'),
			['notes.txt']
		);
		assert.equal((await a.execute(() => window.__hostLog)).some((e) => e.message === 'Simulation r2 ended unsuccessfully.'), false);
	});
});

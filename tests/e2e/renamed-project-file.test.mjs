// The project FILE renamed while its runs run (as a file manager does): a second program cannot
// open it under its new name; every run that ends is recorded in that very file wherever it stands
// in its folder, never in a new file under the old name nor in another project's file put there;
// and when it is no longer in its folder the save is refused with the reason, the ended run
// keeping its mark for a later recording.
import assert from 'node:assert/strict';
import { copyFileSync, existsSync, mkdirSync, readFileSync, readdirSync, renameSync } from 'node:fs';
import path from 'node:path';
import { before, describe, it } from 'node:test';
import { WAIT, useProgram } from './harness.mjs';
import { closeMenus, fileMenu, waitForCentreName } from './app-window-helpers.mjs';
import { ENGINES, processesOn, waitFor } from './journey-helpers.mjs';
import { listenToLog, offered, setBox, waitForDialogClosed, waitForIdle, waitForLog } from './preprocessor-helpers.mjs';

const messages = (b) =>
	b.execute(() => window.__veltranoProbe.dialogs.calls.filter((c) => c.cmd === 'plugin:dialog|message').map((c) => c.args.message));

describe('a project file renamed while its runs run', { timeout: 900000 }, () => {
	// Slow enough that a run lasts some seconds, so that the file is renamed while it runs.
	const env = { VELTRANO_ENGINE_STEP_MS: '8' };
	const one = useProgram({ env, folder: 'veltrano-renamed-file-' });
	const two = useProgram({ env, folder: one });
	let first;
	let second;
	let a;
	let b;
	let real;
	const file = (name) => path.join(real, name);
	const records = (name) => JSON.parse(readFileSync(file(name), 'utf8')).data.postprocessor.map((r) => r.name);
	const runFolder = (name) => path.join(real, 'simulations', 'P', name);
	const log = (browser) => browser.execute(() => window.__hostLog);
	const projectFiles = () => readdirSync(real).filter((f) => f.endsWith('.vtproj')).sort();

	/** Starts the run `name` in the first program and waits until its engine runs. */
	async function startRun(name) {
		const run = await offered(a, name);
		assert.equal(run.answer, 'free');
		await run.simulate.click();
		await waitForDialogClosed(a, 'startSimulationModal');
		await waitFor(() => existsSync(path.join(runFolder(name), 'qlioncontrol')), 30000, () => `${name}: the engine wrote no progress file`);
	}

	async function open(browser, at) {
		await fileMenu(browser, 'open-project', at);
		await closeMenus(browser);
	}

	before(async () => {
		({ bench: first, browser: a, folder: real } = one);
		({ bench: second, browser: b } = two);
		mkdirSync(path.join(real, 'other'));
	});

	it('records the run in the renamed file, which a second program cannot open meanwhile', async () => {
		await fileMenu(a, 'save-project-as', file('P.vtproj'));
		await closeMenus(a);
		await waitForCentreName(a, 'P');
		await listenToLog(a);
		await setBox(a, 'Method:Mesh:Size:XEnd', '400');
		await startRun('r1');

		renameSync(file('P.vtproj'), file('Q.vtproj'));
		await open(b, file('Q.vtproj'));
		await b.waitUntil(async () => (await messages(b)).length === 1, { timeout: 60000, timeoutMsg: 'the second program opened the renamed file without a word' });
		assert.deepEqual(await messages(b), [`The project file is open in another running program: ${file('Q.vtproj')}`]);
		assert.ok(processesOn(first.display, ENGINES).length > 0, 'the run ended before the file was renamed');

		await waitForLog(a, 'Simulation r1 ended successfully', 300000);
		await waitForIdle(a);
		await waitFor(() => records('Q.vtproj').includes('r1'), WAIT, () => 'the run was not recorded in the renamed file');
		assert.deepEqual(projectFiles(), ['Q.vtproj'], 'a new file was made under the old name');
		assert.deepEqual((await log(a)).filter((e) => e.level === 'error'), []);
		assert.ok(existsSync(path.join(runFolder('r1'), '.vtcache')));
		assert.equal((await offered(a, 'r1')).answer, 'taken');
		await first.screenshot(a, 'renamed-project-file-recorded');
		await (await (await a.$('#startSimulationModal')).$('button=Cancel')).click();
		await waitForDialogClosed(a, 'startSimulationModal');
	});

	it("never writes another project's file put under the name it had", async () => {
		// Another project, saved by the second program; a copy of it goes where the first's file was.
		await fileMenu(b, 'save-project-as', path.join(real, 'other', 'R.vtproj'));
		await closeMenus(b);
		await waitForCentreName(b, 'R');
		await startRun('r2');

		renameSync(file('Q.vtproj'), file('P-old.vtproj'));
		copyFileSync(path.join(real, 'other', 'R.vtproj'), file('Q.vtproj'));
		const stranger = readFileSync(file('Q.vtproj'), 'utf8');

		await waitForLog(a, 'Simulation r2 ended successfully', 300000);
		await waitForIdle(a);
		await waitFor(() => records('P-old.vtproj').includes('r2'), WAIT, () => 'the run was not recorded in the renamed file');
		assert.deepEqual(records('P-old.vtproj'), ['r1', 'r2']);
		assert.equal(readFileSync(file('Q.vtproj'), 'utf8'), stranger, "the other project's file was written");
		assert.deepEqual((await log(a)).filter((e) => e.level === 'error'), []);

		// That file is the second program's to open; the first's file is not, under any name.
		await open(b, file('P-old.vtproj'));
		await b.waitUntil(async () => (await messages(b)).length === 2, { timeout: 60000, timeoutMsg: 'the second program opened the renamed file without a word' });
		assert.equal((await messages(b))[1], `The project file is open in another running program: ${file('P-old.vtproj')}`);
		await open(b, file('Q.vtproj'));
		await waitForCentreName(b, 'R', 30000);
		assert.equal((await messages(b)).length, 2);
		await second.screenshot(b, 'renamed-project-file-stranger-opened');
	});

	it('refuses the save once the file has left its folder, and keeps the ended run for a later recording', async () => {
		await startRun('r3');
		const out = path.join(real, 'other', 'P-away.vtproj');
		renameSync(file('P-old.vtproj'), out);

		const message = `Simulation r3 ended successfully, but the project could not be saved: failed to write ${file('P-old.vtproj')}: the project file this program has open is no longer in its folder (it was removed, or moved out of that folder)`;
		await waitForLog(a, 'Simulation r3 ended successfully', 300000);
		await waitForIdle(a);
		await waitForLog(a, message, WAIT);
		assert.deepEqual(projectFiles(), ['Q.vtproj'], 'a new file was made under an old name');
		assert.deepEqual(JSON.parse(readFileSync(out, 'utf8')).data.postprocessor.map((r) => r.name), ['r1', 'r2']);
		assert.ok(existsSync(path.join(runFolder('r3'), '.vtrun')), 'the ended run lost its mark');
		assert.ok(existsSync(path.join(runFolder('r3'), 'utKorast.txt')));
		await first.screenshot(a, 'renamed-project-file-left-its-folder');
	});
});

// What happens to a run when the user turns away from it: File > New, Open and Save As are refused while
// it runs (it records itself in its own project), and quitting in the middle of it, by the
// window's Close button or by the window manager, ends it as Stop does: no folder is left to
// block its name.
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import { existsSync, readFileSync } from 'node:fs';
import path from 'node:path';
import { before, describe, it } from 'node:test';
import { WAIT, useProgram } from './harness.mjs';
import { centre, clickClosing, closeMenus, fileMenu, waitForCentreName } from './app-window-helpers.mjs';
import { ENGINES, processesOn, relaunch, waitFor, waitForQuit } from './journey-helpers.mjs';
import { button, listenToLog, nameRun, saveProjectAs, setBox, waitForDialogClosed, waitForIdle, waitForLog } from './preprocessor-helpers.mjs';

const REFUSED_NEW = 'A simulation is running. Stop it or let it end before you start a new project.';
const REFUSED_OPEN = 'A simulation is running. Stop it or let it end before you open another project.';
const REFUSED_SAVE_AS = 'A simulation is running. Stop it or let it end before you save the project under another name.';

const messages = (b) =>
	b.execute(() => window.__veltranoProbe.dialogs.calls.filter((c) => c.cmd === 'plugin:dialog|message').map((c) => c.args.message));

async function startRun(b, name) {
	// A wide scan keeps the slowed engine busy for several seconds.
	await setBox(b, 'Method:Mesh:Size:XEnd', '400');
	const simulate = await nameRun(b, name);
	await simulate.waitForEnabled({ timeout: WAIT });
	await simulate.click();
	await waitForDialogClosed(b, 'startSimulationModal');
	await button(b, 'stop simulation').waitForExist({ timeout: 30000 });
}

describe('runs while the project changes or the program quits', { timeout: 600000 }, () => {
	// Slow enough that a run over a wide scan lasts some seconds.
	const session = useProgram({ env: { VELTRANO_ENGINE_STEP_MS: '3' }, folder: 'veltrano-quit-' });
	let bench;
	let b;
	let dir;
	let projectFile;
	const records = () => JSON.parse(readFileSync(projectFile, 'utf8')).data.postprocessor;
	const runFolder = (name) => path.join(dir, 'simulations', 'Plate', name);

	/** Opens the project and starts the run "late", waiting until its folder and engine are there. */
	async function openAndStartLate() {
		await fileMenu(b, 'open-project', projectFile);
		await closeMenus(b);
		await waitForCentreName(b, 'Plate');
		await startRun(b, 'late');
		await waitFor(() => existsSync(path.join(runFolder('late'), 'qliondat')), (there) => there, 'the run made no folder');
		await waitFor(() => processesOn(bench.display, ENGINES), (running) => running.length > 0, 'no engine process ran');
	}

	before(() => {
		({ bench, browser: b, folder: dir } = session);
		projectFile = path.join(dir, 'Plate.vtproj');
	});

	it('refuses New, Open and Save As while a run is under way, and the run is recorded in its project', async () => {
		await listenToLog(b);
		await saveProjectAs(b, projectFile, 'Plate');
		await startRun(b, 'r1');

		await fileMenu(b, 'new-project');
		await closeMenus(b);
		await fileMenu(b, 'open-project', path.join(dir, 'Other.vtproj'));
		await closeMenus(b);
		// A copy saved now would list the run where its folder holds none.
		await fileMenu(b, 'save-project-as', path.join(dir, 'Copy.vtproj'));
		await closeMenus(b);
		await b.waitUntil(async () => (await messages(b)).length === 3, { timeout: WAIT, timeoutMsg: 'no message box said why' });
		assert.deepEqual(await messages(b), [REFUSED_NEW, REFUSED_OPEN, REFUSED_SAVE_AS]);
		// No open or save dialog was shown.
		await b.execute(() => window.__veltranoProbe.dialogs.answers.splice(0));
		assert.equal(
			await b.execute(() => window.__veltranoProbe.dialogs.calls.filter((c) => c.cmd === 'plugin:dialog|open' || c.cmd === 'plugin:dialog|save').length),
			1 // the Save As that made the project, before the run
		);
		assert.equal((await centre(b))?.kind, 'bar');

		await waitForLog(b, 'Simulation r1 ended successfully', 120000);
		await waitForIdle(b);
		await b.waitUntil(() => records().some((r) => r.name === 'r1'), { timeout: WAIT, timeoutMsg: 'the run was not saved with its project' });
		assert.deepEqual(records(), [{ group: '', name: 'r1', dir: path.join('simulations', 'Plate', 'r1') }]);
		await waitForCentreName(b, 'Plate');

		// Once nothing runs, New works again.
		await fileMenu(b, 'new-project');
		await closeMenus(b);
		await waitForCentreName(b, 'Untitled Project');
		assert.equal((await messages(b)).length, 3);
		assert.ok(!existsSync(path.join(dir, 'Copy.vtproj')), 'a copy was saved during the run');
	});

	it('quitting with the Close button in the middle of a run ends it and leaves no folder', async () => {
		await openAndStartLate();

		await clickClosing(b, '[data-window-buttons] button[aria-label="Close"]');
		await waitForQuit(bench, b);
		b = session.browser = undefined;
		assert.ok(!existsSync(runFolder('late')), 'the run cut off by quitting left its folder');
		assert.ok(existsSync(path.join(runFolder('r1'), '.vtcache')), 'an earlier run lost its folder');
		assert.deepEqual(records().map((r) => r.name), ['r1']);
	});

	it('quitting through the window manager in the middle of a run does the same, and the name is free again', async () => {
		await session.startWindowManager();
		b = session.browser = await relaunch(bench);
		// The name of the run cut off before is free.
		await openAndStartLate();

		// The window manager's own close (its Alt+F4), through the X server as the keyboard would.
		const [program] = processesOn(bench.display, ['veltrano']);
		assert.ok(program, 'the program is not running');
		const env = { ...process.env, DISPLAY: bench.display };
		const xdotool = (...args) =>
			new Promise((resolve, reject) => execFile('xdotool', args, { env }, (e, out) => (e ? reject(e) : resolve(out.trim()))));
		const windows = (await xdotool('search', '--onlyvisible', '--pid', String(program.pid))).split('\n').filter(Boolean);
		assert.ok(windows.length > 0, 'the program has no visible window');
		await xdotool('windowactivate', '--sync', windows[0]);
		await xdotool('key', 'alt+F4');
		await waitForQuit(bench, b);
		b = session.browser = undefined;
		assert.ok(!existsSync(runFolder('late')), 'the run cut off by quitting left its folder');
		assert.deepEqual(records().map((r) => r.name), ['r1']);
	});
});

// The main window's web process ends during a run (a crash, the system's memory killer): the
// window shows its page again, the engine that page started is ended with it, the project file
// it had open is let go, and the project opens again as after a restart.
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import { existsSync, mkdirSync, readdirSync, readFileSync } from 'node:fs';
import path from 'node:path';
import { after, before, describe, it } from 'node:test';
import { close, repoRoot, startBench, useProgram, WAIT } from './harness.mjs';
import { closeMenus, fileMenu, waitForCentreName } from './app-window-helpers.mjs';
import { ENGINES, processesOn, relaunch, waitFor, webProcessesOf } from './journey-helpers.mjs';
import { clickAt, geometry, windowNamed } from './x-pointer.mjs';
import { listenToLog, nameMessages, nameRun, saveProjectAs, setBox, waitForDialogClosed, waitForIdle, waitForLog } from './preprocessor-helpers.mjs';

/** A picture of the X screen, for a window no driver session sees. */
function screenOnly(display, name) {
	const dir = path.join(repoRoot, 'tests', 'e2e', 'artifacts');
	mkdirSync(dir, { recursive: true });
	return new Promise((resolve) => execFile('import', ['-display', display, '-window', 'root', path.join(dir, `${name}.png`)], () => resolve()));
}

describe('the page of the main window loses its web process during a run', { timeout: 300000 }, () => {
	// Slow enough that a run over a wide scan lasts some seconds.
	const session = useProgram({ env: { VELTRANO_ENGINE_STEP_MS: '3' }, folder: 'veltrano-page-crash-' });
	let bench;
	let b;
	let dir;
	let projectFile;
	const runFolder = (name) => path.join(dir, 'simulations', 'Plate', name);
	const engines = () => processesOn(bench.display, ENGINES);

	before(() => {
		({ bench, browser: b, folder: dir } = session);
		projectFile = path.join(dir, 'Plate.vtproj');
	});

	it('shows the page again, ends the run’s engine, lets the project go and opens it again', async () => {
		await saveProjectAs(b, projectFile, 'Plate');
		const lock = path.join(dir, '.Plate.vtproj.lock');
		assert.ok(existsSync(lock), 'the project file is not claimed');
		await setBox(b, 'Method:Mesh:Size:XEnd', '400');
		const simulate = await nameRun(b, 'cut');
		await b.waitUntil(() => simulate.isEnabled(), { timeout: WAIT, timeoutMsg: 'the run could not be started' });
		await simulate.click();
		await waitForDialogClosed(b, 'startSimulationModal');
		await waitFor(() => existsSync(path.join(runFolder('cut'), 'qlioncontrol')), (there) => there, 'the engine wrote no progress file');
		assert.equal(engines().length, 1);

		const [program] = processesOn(bench.display, ['veltrano']);
		assert.ok(program, 'the program is not running');
		const web = webProcessesOf(program.pid);
		assert.equal(web.length, 1, `web processes of the program: ${web}`);
		// Where a person would click the window's Close button, for the page that comes after.
		const closeAt = await b.execute(() => {
			const r = document.querySelector('button[aria-label="Close"]').getBoundingClientRect();
			return { x: r.x + r.width / 2, y: r.y + r.height / 2 };
		});
		const g = await geometry(bench.display, await windowNamed(bench.display, 'Veltrano'));
		process.kill(web[0], 'SIGKILL');

		await waitFor(engines, (running) => running.length === 0, 'the engine of the lost page still runs');
		// Ended, not finished: only what a run writes before its end is there.
		const left = readdirSync(runFolder('cut')).filter((f) => !['.vtrun', 'qliondat', 'qlioncontrol', 'qlioncontrol.part'].includes(f));
		assert.deepEqual(left, [], 'the engine of the lost page ran to its end');
		await waitFor(() => existsSync(lock), (claimed) => !claimed, 'the project file is still claimed');
		await waitFor(() => webProcessesOf(program.pid), (now) => now.some((p) => p !== web[0]), 'the page was not loaded again');
		assert.deepEqual(processesOn(bench.display, ['veltrano']).map((p) => p.pid), [program.pid], 'the program itself ended');
		// The driver ends its session with the page's process; the program goes on without it.
		await close(b);
		b = session.browser = undefined;

		// Another program opens the project while this one runs: nothing holds it any more, and
		// what the cut-off run left is an interrupted run's leftover, so its name runs afresh.
		b = session.browser = await relaunch(bench);
		await listenToLog(b);
		await fileMenu(b, 'open-project', projectFile);
		await closeMenus(b);
		await waitForCentreName(b, 'Plate');
		assert.deepEqual(JSON.parse(readFileSync(projectFile, 'utf8')).data.postprocessor, []);
		const again = await nameRun(b, 'cut');
		await b.waitUntil(async () => (await again.isEnabled()) && (await nameMessages(b)).length === 0, {
			timeout: WAIT,
			timeoutMsg: 'the cut-off run’s name is refused'
		});
		await again.click();
		await waitForDialogClosed(b, 'startSimulationModal');
		await waitForLog(b, 'Simulation cut ended successfully', 120000);
		await waitForIdle(b);
		await close(b);
		b = session.browser = undefined;
		await waitFor(() => processesOn(bench.display, ['veltrano']), (left) => left.length === 1, 'the second program did not end');

		// The first program's window shows a live page again: a person's click on its Close button
		// ends the program.
		await screenOnly(bench.display, 'page-crash-shown-again');
		await clickAt(bench.display, { x: g.x + closeAt.x, y: g.y + closeAt.y });
		await waitFor(() => processesOn(bench.display, ['veltrano', ...ENGINES]), (left) => left.length === 0, 'the page shown again took no click');
	});
});

describe('a page whose web process ends again and again as it loads', { timeout: 300000 }, () => {
	let bench;
	let b;
	before(async () => {
		bench = await startBench();
		b = await bench.launch();
	});
	after(async () => {
		if (b) await close(b).catch(() => {});
		for (const p of processesOn(bench.display, ['veltrano'])) process.kill(p.pid, 'SIGKILL');
		await bench?.stop();
	});

	it('is shown again a few times, then the window says why instead, and the reason is on standard error', async () => {
		const [program] = processesOn(bench.display, ['veltrano']);
		assert.ok(program, 'the program is not running');
		const killed = [];
		// Each new web process is ended as soon as it is there, while its page loads.
		for (let round = 0; round < 6; round++) {
			let next = [];
			const came = await waitFor(
				() => (next = webProcessesOf(program.pid).filter((p) => !killed.includes(p))).length > 0,
				30000,
				() => `no web process came after ${killed.length} ends`
			).then(
				() => true,
				() => false
			);
			if (!came) break;
			// The program's word comes on its standard error just before the message's own process.
			await new Promise((r) => setTimeout(r, 300));
			if (bench.driverLog().includes('it is not shown again')) break;
			for (const p of next) {
				killed.push(p);
				process.kill(p, 'SIGKILL');
			}
		}
		await close(b).catch(() => {});
		b = undefined;
		await waitFor(
			() => /the page of window "main" lost its web process 4 times within 60 s; it is not shown again/.test(bench.driverLog()),
			30000,
			() => `the program did not give up on the page:\n${bench.driverLog()}`
		);
		assert.equal(killed.length, 4, `web processes ended: ${killed.length}`);
		// The message is shown by a web process of its own, which stays.
		await waitFor(() => webProcessesOf(program.pid).filter((p) => !killed.includes(p)).length === 1, 30000, () => 'nothing shows the message');
		await new Promise((r) => setTimeout(r, 3000));
		assert.equal(webProcessesOf(program.pid).filter((p) => !killed.includes(p)).length, 1, 'the page was loaded again');
		assert.deepEqual(processesOn(bench.display, ['veltrano']).map((p) => p.pid), [program.pid], 'the program itself ended');
		await screenOnly(bench.display, 'page-crash-given-up');
	});
});

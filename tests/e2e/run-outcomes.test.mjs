// Runs that a new user starts from the preprocessor page, and what the console tells about them:
// an immersion probe (which the stand-in engine does not model) ends unsuccessfully with the
// engine's reason, a half-millimetre scan grid runs and is recorded, and an engine that cannot be
// started shows the platform's reason.
//
// The program runs from a copy of the build in a folder of its own, so that the engine beside it
// can be made unstartable without touching the build.
import assert from 'node:assert/strict';
import { chmodSync, copyFileSync, existsSync, mkdtempSync, readFileSync, rmSync, symlinkSync } from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { after, before, describe, it } from 'node:test';

const build = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../../build');
const programDir = mkdtempSync(path.join(os.tmpdir(), 'veltrano-program-'));
copyFileSync(path.join(build, 'veltrano'), path.join(programDir, 'veltrano'));
chmodSync(path.join(programDir, 'veltrano'), 0o755);
symlinkSync(path.join(build, 'resources'), path.join(programDir, 'resources'));
const engine = path.join(programDir, 'QuellionLight');
copyFileSync(path.join(build, 'QuellionLight'), engine);
chmodSync(engine, 0o755);
process.env.VELTRANO_BINARY = path.join(programDir, 'veltrano');

const { WAIT, useProgram } = await import('./harness.mjs');
const { openConsole, logMessages } = await import('./app-window-helpers.mjs');
const { button, listenToLog, nameRun, saveProjectAs, setBox, waitForDialogClosed, waitForIdle, waitForLog } = await import(
	'./preprocessor-helpers.mjs'
);
const { choose } = await import('./setup-view-helpers.mjs');

describe('run outcomes in the console', () => {
	const session = useProgram();
	let dir;
	let projectFile;
	const b = () => session.browser;
	const shot = (name) => session.bench.screenshot(b(), name);
	const records = () => JSON.parse(readFileSync(projectFile, 'utf8')).data.postprocessor;
	const runFolder = (name) => path.join(dir, 'simulations', 'Plate', name);
	const hostLog = () => b().execute(() => window.__hostLog);

	/** Starts a run named `name` and waits until its first log line has come. */
	async function run(name, firstLine) {
		const simulate = await nameRun(b(), name);
		await simulate.waitForEnabled({ timeout: WAIT });
		await simulate.click();
		await waitForDialogClosed(b(), 'startSimulationModal');
		await waitForLog(b(), firstLine);
		await waitForIdle(b());
		const log = await hostLog();
		return log.slice(log.findIndex((e) => e.message === firstLine));
	}

	before(async () => {
		dir = mkdtempSync(path.join(os.tmpdir(), 'veltrano-outcomes-'));
		projectFile = path.join(dir, 'Plate.vtproj');
		await listenToLog(b());
		await saveProjectAs(b(), projectFile);
	});
	after(() => {
		rmSync(dir, { recursive: true, force: true });
		rmSync(programDir, { recursive: true, force: true });
	});

	it('an immersion transmitter ends unsuccessfully, and the console says why', async () => {
		await choose(b(), 'Method:UTTechnique:Transmitter', 'Immersion');
		const lines = await run('immersion', 'Simulation immersion ended unsuccessfully.');
		assert.equal(lines[0].level, 'error');
		assert.match(lines[1]?.message ?? '', /^QuellionLight: qliondat: line \d+: transmitter: immersion probes are not supported by this engine$/);
		assert.equal(lines[1].level, 'error');
		assert.ok(!existsSync(runFolder('immersion')), 'the failed run left its folder');
		assert.ok(!records().some((r) => r.name === 'immersion'));
		await choose(b(), 'Method:UTTechnique:Transmitter', 'Contact');
		await b().$('[data-path="Method"] [data-header]').click();
	});

	it('a half-millimetre scan grid runs and is recorded', async () => {
		await setBox(b(), 'Method:Mesh:Size:XIncrement', '0.5');
		await setBox(b(), 'Method:Mesh:Size:YIncrement', '0.5');
		await button(b(), 'Validation errors: none').waitForExist({ timeout: WAIT });
		const lines = await run('fine', 'Simulation fine ended successfully');
		assert.equal(lines[0].level, 'info');
		await b().waitUntil(() => records().some((r) => r.name === 'fine'), { timeout: WAIT, timeoutMsg: 'the run was not recorded' });
		const input = readFileSync(path.join(runFolder('fine'), 'qliondat'), 'utf8');
		assert.ok(input.includes(' 0 , 60 , 0.5   X Start, X End, X Increment (XS, XE, XI)'), input);
		assert.ok(existsSync(path.join(runFolder('fine'), 'utKorast.txt')));
		await setBox(b(), 'Method:Mesh:Size:XIncrement', '2');
		await setBox(b(), 'Method:Mesh:Size:YIncrement', '2');
		await b().$('[data-path="Method"] [data-header]').click();
	});

	it('an engine that cannot be started shows the platform\'s reason', async () => {
		chmodSync(engine, 0o644);
		try {
			const lines = await run('refused', 'Simulation refused failed to start, please re-evaluate your input parameters.');
			assert.equal(lines[0].level, 'error');
			assert.deepEqual(lines[1], { ...lines[1], level: 'error' });
			assert.match(lines[1].message, /^failed to start binaries\/QuellionLight: Permission denied/);
			assert.ok(!existsSync(runFolder('refused')));
		} finally {
			chmodSync(engine, 0o755);
		}
	});

	it('the console window shows each failure and its cause on lines of their own', async () => {
		const { main } = await openConsole(b());
		const shown = await logMessages(b());
		const at = shown.indexOf('Simulation immersion ended unsuccessfully.');
		assert.ok(at >= 0, shown.join('\n'));
		assert.match(shown[at + 1], /immersion probes are not supported by this engine$/);
		const refused = shown.indexOf('Simulation refused failed to start, please re-evaluate your input parameters.');
		assert.match(shown[refused + 1], /Permission denied/);
		await session.bench.screenshot(b(), 'console-run-failures');
		await b().switchToWindow(main);
	});
});

// One project folder however the project file is reached, and runs that belong to the file that
// made them: a project opened through a link on the desktop keeps its runs beside the file itself,
// and a copy of a project folder whose results lie behind a link of the user's on another disk
// (the copy keeps the link) never deletes the original's runs there.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, symlinkSync } from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { after, before, describe, it } from 'node:test';
import { WAIT, useProgram } from './harness.mjs';
import { closeMenus, fileMenu, waitForCentreName } from './app-window-helpers.mjs';
import { waitFor } from './journey-helpers.mjs';
import { listenToLog, nameRun, saveProjectAs, waitForDialogClosed, waitForIdle, waitForLog } from './preprocessor-helpers.mjs';

const messages = (b) =>
	b.execute(() => window.__veltranoProbe.dialogs.calls.filter((c) => c.cmd === 'plugin:dialog|message').map((c) => c.args.message));

const records = (file) => JSON.parse(readFileSync(file, 'utf8')).data.postprocessor.map((r) => r.name);

async function tab(b, id) {
	await (await b.$(`a[data-tab="${id}"]`)).click();
	await (await b.$(`[data-route="${id}"]`)).waitForExist({ timeout: WAIT });
}

async function open(b, file, name) {
	if (!(await (await b.$('[data-route="preprocessor"]')).isExisting())) await tab(b, 'preprocessor');
	await fileMenu(b, 'open-project', file);
	await closeMenus(b);
	await waitForCentreName(b, name);
}

/** Runs a single run to its recorded end in the project file `file` (where the saves land). */
async function run(b, name, file) {
	if (!(await (await b.$('[data-route="preprocessor"]')).isExisting())) await tab(b, 'preprocessor');
	const simulate = await nameRun(b, name);
	await simulate.waitForEnabled({ timeout: WAIT });
	await simulate.click();
	await waitForDialogClosed(b, 'startSimulationModal');
	await waitForLog(b, `Simulation ${name} ended successfully`, 60000);
	await waitForIdle(b);
	await waitFor(() => records(file).includes(name), WAIT, () => `${file} lists ${records(file)}`);
}

async function openLoadDialog(b) {
	await tab(b, 'results');
	await (await b.$('button[aria-label="configure simulation"]')).click();
	await (await b.$('#load-results-modal')).waitForDisplayed({ timeout: WAIT });
}

/** Presses Load on a run's row: answers the message boxes it brought (none when it loaded). */
async function load(b, name) {
	const count = (await messages(b)).length;
	const row = await b.$(`#load-results-modal tr[data-run="${name}"]`);
	await row.waitForDisplayed({ timeout: WAIT });
	await (await row.$('button=Load')).click();
	// The dialog closes once the run is loaded; a failure says why and leaves it open.
	await waitFor(
		async () => (await messages(b)).length > count || !(await b.execute(() => document.querySelector('#load-results-modal')?.open)),
		WAIT,
		() => `Load of ${name} neither ended nor said why`
	);
	return (await messages(b)).slice(count);
}

/** Presses Delete on a run's row until the row has gone: answers the message boxes it brought. */
async function remove(b, name, file) {
	const count = (await messages(b)).length;
	const row = await b.$(`#load-results-modal tr[data-run="${name}"]`);
	await row.waitForDisplayed({ timeout: WAIT });
	await (await row.$('button=Delete')).click();
	await row.waitForExist({ reverse: true, timeout: WAIT });
	await waitFor(() => !records(file).includes(name), WAIT, () => `${file} lists ${records(file)}`);
	return (await messages(b)).slice(count);
}

async function closeLoadDialog(b) {
	await b.keys('Escape');
	await waitForDialogClosed(b, 'load-results-modal');
}

describe('project files reached through links, and copies of a project folder', { timeout: 600000 }, () => {
	const session = useProgram({ folder: 'veltrano-project-links-' });
	const b = () => session.browser;
	let dir;
	let otherDisk;

	before(async () => {
		dir = session.folder;
		otherDisk = mkdtempSync(path.join(os.tmpdir(), 'veltrano-other-disk-'));
		await listenToLog(b());
	});
	after(() => rmSync(otherDisk, { recursive: true, force: true }));

	it('keeps the runs of a project opened through a link beside the file itself, where its own path loads and deletes them', async () => {
		const projects = path.join(dir, 'projects');
		const desktop = path.join(dir, 'desktop');
		mkdirSync(projects);
		mkdirSync(desktop);
		const real = path.join(projects, 'Real.vtproj');
		await saveProjectAs(b(), real, 'Real');
		symlinkSync(real, path.join(desktop, 'Real.vtproj'));

		await open(b(), path.join(desktop, 'Real.vtproj'), 'Real');
		await run(b(), 'h1', real);
		const h1 = path.join(projects, 'simulations', 'Real', 'h1');
		assert.ok(existsSync(path.join(h1, 'utKorast.txt')), 'the run is not beside the project file');
		assert.equal(existsSync(path.join(desktop, 'simulations')), false, 'the run went beside the link');

		await open(b(), real, 'Real');
		await openLoadDialog(b());
		assert.deepEqual(await load(b(), 'h1'), []);
		await openLoadDialog(b());
		assert.deepEqual(await remove(b(), 'h1', real), []);
		assert.equal(existsSync(h1), false, 'the deleted run is still there');
		assert.equal(existsSync(path.join(desktop, 'simulations')), false);
		await closeLoadDialog(b());
	});

	it("lets a copy of a project folder whose runs lie behind a link delete only its own record, and the original its runs", async () => {
		const original = path.join(dir, 'original');
		const copy = path.join(dir, 'copy');
		const file = path.join(original, 'P.vtproj');
		const copied = path.join(copy, 'P.vtproj');
		mkdirSync(original);
		// The results are kept on another disk, behind a link in the project folder.
		mkdirSync(path.join(otherDisk, 'simulations'));
		symlinkSync(path.join(otherDisk, 'simulations'), path.join(original, 'simulations'));
		await saveProjectAs(b(), file, 'P');
		await run(b(), 'r1', file);
		await run(b(), 'r2', file);
		const kept = (name) => path.join(otherDisk, 'simulations', 'P', name);
		assert.ok(existsSync(path.join(kept('r2'), 'utKorast.txt')));
		// The usual copy: the link comes along.
		execFileSync('cp', ['-a', original, copy]);

		await open(b(), copied, 'P');
		await openLoadDialog(b());
		const said = await remove(b(), 'r1', copied);
		await closeLoadDialog(b());
		assert.equal(said.length, 1, `Delete in the copy said ${JSON.stringify(said)}`);
		assert.match(said[0], /is not a run folder of this project, so it was not deleted/);
		assert.ok(existsSync(path.join(kept('r1'), 'utKorast.txt')), "the copy deleted the original's run");
		assert.deepEqual(records(copied), ['r2']);
		assert.deepEqual(records(file), ['r1', 'r2']);

		await open(b(), file, 'P');
		await openLoadDialog(b());
		assert.deepEqual(await load(b(), 'r1'), []);
		await openLoadDialog(b());
		assert.deepEqual(await remove(b(), 'r2', file), []);
		await closeLoadDialog(b());
		assert.equal(existsSync(kept('r2')), false, 'the original did not delete its own run behind the link');
		assert.deepEqual(records(file), ['r1']);
	});
});

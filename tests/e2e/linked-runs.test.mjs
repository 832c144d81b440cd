// Runs kept elsewhere: the user moves the project's "simulations" folder to another place and
// leaves a link in its place, as one does to keep big results on another disk. Runs start, end and
// are recorded through the link; Delete removes the project's own runs there, and a deleted run is
// not recorded again. A recorded run whose folder the user removed by hand keeps its name taken in
// the run dialog, as it is at the start. A sweep's runs there are deleted one by one, and a link of
// the user's inside a run folder is kept with what it leads to.
import assert from 'node:assert/strict';
import { existsSync, mkdirSync, mkdtempSync, readdirSync, readFileSync, renameSync, rmSync, symlinkSync, writeFileSync } from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { after, before, describe, it } from 'node:test';
import { WAIT, useProgram } from './harness.mjs';
import { closeMenus, fileMenu, waitForCentreName } from './app-window-helpers.mjs';
import { waitFor } from './journey-helpers.mjs';
import { listenToLog, nameRun, offered, saveProjectAs, setBox, turnOnParametricMode, waitForDialogClosed, waitForIdle, waitForLog } from './preprocessor-helpers.mjs';

const messages = (b) =>
	b.execute(() => window.__veltranoProbe.dialogs.calls.filter((c) => c.cmd === 'plugin:dialog|message').map((c) => c.args.message));

const hostLog = (b) => b.execute(() => window.__hostLog.map((e) => e.message));

async function tab(b, id) {
	await (await b.$(`a[data-tab="${id}"]`)).click();
	await (await b.$(`[data-route="${id}"]`)).waitForExist({ timeout: WAIT });
}

describe('runs kept elsewhere through a link of the user’s', { timeout: 600000 }, () => {
	const session = useProgram({ folder: 'veltrano-linked-runs-' });
	const b = () => session.browser;
	let dir;
	let projectFile;
	let elsewhere;
	const records = () => JSON.parse(readFileSync(projectFile, 'utf8')).data.postprocessor.map((r) => r.name);
	const keptRun = (name) => path.join(elsewhere, 'simulations', 'P', name);

	async function run(name) {
		const simulate = await nameRun(b(), name);
		await simulate.waitForEnabled({ timeout: WAIT });
		await simulate.click();
		await waitForDialogClosed(b(), 'startSimulationModal');
		await waitForLog(b(), `Simulation ${name} ended successfully`, 60000);
		await waitForIdle(b());
		await waitFor(() => records().includes(name), WAIT, () => `the project file lists ${records()}`);
	}

	before(async () => {
		dir = session.folder;
		elsewhere = mkdtempSync(path.join(os.tmpdir(), 'veltrano-other-disk-'));
		projectFile = path.join(dir, 'P.vtproj');
		await listenToLog(b());
		await saveProjectAs(b(), projectFile, 'P');
	});
	after(() => rmSync(elsewhere, { recursive: true, force: true }));

	it('starts and records a run through the link, and Delete removes the runs there, which stay deleted', async () => {
		await run('r1');
		// The user moves the results away and leaves a link in their place.
		renameSync(path.join(dir, 'simulations'), path.join(elsewhere, 'simulations'));
		symlinkSync(path.join(elsewhere, 'simulations'), path.join(dir, 'simulations'));
		await run('r2');
		assert.ok(existsSync(path.join(keptRun('r2'), 'utKorast.txt')));

		await tab(b(), 'results');
		await (await b().$('button[aria-label="configure simulation"]')).click();
		const count = (await messages(b())).length;
		const row = await b().$('#load-results-modal tr[data-run="r1"]');
		await row.waitForDisplayed({ timeout: WAIT });
		await (await row.$('button=Delete')).click();
		await row.waitForExist({ reverse: true, timeout: WAIT });
		await waitFor(() => !records().includes('r1'), WAIT, () => `the project file lists ${records()}`);
		assert.deepEqual((await messages(b())).slice(count), []);
		assert.equal(existsSync(keptRun('r1')), false, 'the deleted run is still there');
		assert.ok(existsSync(path.join(keptRun('r2'), 'utKorast.txt')));
		// The list as drawn once the row has gone.
		await new Promise((r) => setTimeout(r, 500));
		await session.bench.screenshot(b(), 'linked-runs-deleted');
		await (await b().$('#load-results-modal button[aria-label="close"]')).click();
		await waitForDialogClosed(b(), 'load-results-modal');

		// Opened again: nothing to record, the deleted run's name is free.
		await tab(b(), 'preprocessor');
		await fileMenu(b(), 'open-project', projectFile);
		await closeMenus(b());
		await waitForCentreName(b(), 'P');
		const again = await offered(b(), 'r1');
		await new Promise((r) => setTimeout(r, 2000));
		assert.deepEqual(
			(await hostLog(b())).filter((m) => m.includes('was not recorded')),
			[],
			'a deleted run was recorded again'
		);
		assert.deepEqual(records(), ['r2']);
		assert.equal(again.answer, 'free');
		await (await (await b().$('#startSimulationModal')).$('button=Cancel')).click();
		await waitForDialogClosed(b(), 'startSimulationModal');
	});

	it('keeps the name of a recorded run whose folder was removed by hand taken, and starts nothing under it', async () => {
		if (await (await b().$('#load-results-modal')).isExisting()) {
			await (await b().$('#load-results-modal button[aria-label="close"]')).click();
			await waitForDialogClosed(b(), 'load-results-modal');
		}
		if (!(await (await b().$('[data-route="preprocessor"]')).isExisting())) await tab(b(), 'preprocessor');
		rmSync(keptRun('r2'), { recursive: true });
		const { simulate, answer } = await offered(b(), 'r2');
		await session.bench.screenshot(b(), 'linked-runs-removed-by-hand');
		assert.equal(answer, 'taken');
		assert.equal(await simulate.isEnabled(), false);
		// Return in the name box is Simulate: refused as well.
		const logged = (await hostLog(b())).length;
		await b().keys(['Enter']);
		await new Promise((r) => setTimeout(r, 1000));
		assert.equal(await (await b().$('#startSimulationModal')).getProperty('open'), true);
		assert.deepEqual((await hostLog(b())).slice(logged), []);
		assert.equal(existsSync(keptRun('r2')), false);
		assert.deepEqual(records(), ['r2']);
		await (await (await b().$('#startSimulationModal')).$('button=Cancel')).click();
		await waitForDialogClosed(b(), 'startSimulationModal');
	});
	it("deletes a sweep's runs through the link one by one, and keeps a link of the user's in one with what it leads to", async () => {
		if (!(await (await b().$('[data-route="preprocessor"]')).isExisting())) await tab(b(), 'preprocessor');
		await turnOnParametricMode(b());
		await setBox(b(), 'Method:Mesh:Size:XEnd', '400');
		await setBox(b(), 'Method:Mesh:Size:XEnd', '402', 'end');
		await setBox(b(), 'Method:Mesh:Size:XEnd', '2', 'increment');
		const sweep = await offered(b(), 'sw');
		assert.equal(sweep.answer, 'free');
		await sweep.simulate.click();
		await waitForDialogClosed(b(), 'startSimulationModal');
		await waitFor(() => records().filter((n) => n.startsWith('XEnd')).length === 2, 120000, () => `the project file lists ${records()}`);
		await waitForIdle(b());
		const swept = (run) => path.join(keptRun('sw'), run);
		assert.ok(existsSync(path.join(swept('XEnd400'), 'utKorast.txt')));
		// The user's own folder, linked from inside a run folder.
		const mine = path.join(elsewhere, 'mine');
		mkdirSync(mine);
		writeFileSync(path.join(mine, 'notes.txt'), 'mine');
		symlinkSync(mine, path.join(swept('XEnd402'), 'notes'));

		await tab(b(), 'results');
		await (await b().$('button[aria-label="configure simulation"]')).click();
		await (await b().$('#group')).selectByVisibleText('sw');
		const count = (await messages(b())).length;
		const del = async (name) => {
			const row = await b().$(`#load-results-modal tr[data-run="${name}"]`);
			await row.waitForDisplayed({ timeout: WAIT });
			await (await row.$('button=Delete')).click();
			await row.waitForExist({ reverse: true, timeout: WAIT });
			await waitFor(() => !records().includes(name), WAIT, () => `the project file lists ${records()}`);
		};
		await del('XEnd400');
		assert.deepEqual((await messages(b())).slice(count), []);
		assert.equal(existsSync(swept('XEnd400')), false, 'the deleted run is still there');
		assert.ok(existsSync(path.join(swept('XEnd402'), 'utKorast.txt')));
		await del('XEnd402');
		await waitFor(async () => (await messages(b())).length > count, WAIT, () => 'Delete said nothing of the folder it kept');
		assert.match((await messages(b())).slice(count).join('\n'), /also holds files or folders that the run did not write/);
		assert.deepEqual(readdirSync(swept('XEnd402')), ['notes']);
		assert.equal(readFileSync(path.join(mine, 'notes.txt'), 'utf8'), 'mine');
		await session.bench.screenshot(b(), 'linked-runs-sweep-deleted');
	});
});

// The run list of the results page against what is on disk: Delete removes only the project's
// own run folders; a record whose folder has gone, lies elsewhere (as a copy of a project lists
// the original's runs) or holds no run leaves the list, its folder untouched; a failed load leaves
// no plot showing the run loaded before it.
import assert from 'node:assert/strict';
import { cpSync, existsSync, mkdirSync, mkdtempSync, readFileSync, renameSync, rmSync, symlinkSync, writeFileSync } from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { after, before, describe, it } from 'node:test';
import { WAIT, invoke, screenshot, useProgram } from './harness.mjs';
import { waitForDialogClosed } from './preprocessor-helpers.mjs';
import { addCabd, charts, loadFromDialog, openProjectAndResults, waitForCharts, writeProject } from './results-helpers.mjs';

const messages = (browser) =>
	browser.execute(() => window.__veltranoProbe.dialogs.calls.filter((c) => c.cmd === 'plugin:dialog|message').map((c) => c.args.message));

async function waitForMessage(browser, count, what) {
	await browser.waitUntil(async () => (await messages(browser)).length > count, { timeout: WAIT, timeoutMsg: `no message box ${what}` });
	return (await messages(browser)).at(-1);
}

const listedRuns = (file) => JSON.parse(readFileSync(file, 'utf8')).data.postprocessor.map((r) => r.name);

describe('Delete on the results page', () => {
	const session = useProgram();
	const browser = () => session.browser;
	let home;
	let project;
	let outside;
	const input = (folder) => {
		mkdirSync(folder, { recursive: true });
		writeFileSync(path.join(folder, 'qliondat'), '1\n');
	};

	before(() => {
		home = mkdtempSync(path.join(os.tmpdir(), 'veltrano-results-runs-'));
		outside = mkdtempSync(path.join(os.tmpdir(), 'veltrano-elsewhere-'));
		project = writeProject(path.join(home, 'Documents'), 'Plate', [{ name: 'r1' }, { name: 'r2' }, { name: 'gone' }, { name: 'bare' }]);
		const docs = path.join(home, 'Documents');
		const runs = path.join(docs, 'simulations', 'Plate');
		rmSync(path.join(runs, 'gone'), { recursive: true });
		rmSync(path.join(runs, 'bare', 'qliondat'));
		// every one of these looks like a run folder from inside, but none is one of this project
		input(path.join(docs, 'Thesis'));
		writeFileSync(path.join(docs, 'Other.vtproj'), '{}');
		input(path.join(outside, 'inner'));
		symlinkSync(outside, path.join(runs, 'lnk'));
		symlinkSync(path.join(runs, 'r2'), path.join(runs, 'alias'));
		const file = JSON.parse(readFileSync(project.file, 'utf8'));
		const record = (name, dir) => ({ group: '', name, dir });
		file.data.postprocessor.push(
			record('thesis', 'Thesis'),
			record('other', 'Other.vtproj'),
			record('link', 'simulations/Plate/lnk/inner'),
			record('alias', 'simulations/Plate/alias')
		);
		writeFileSync(project.file, JSON.stringify(file, null, 4));
	});
	after(() => {
		rmSync(home, { recursive: true, force: true });
		rmSync(outside, { recursive: true, force: true });
	});

	async function del(name) {
		const dialog = await browser().$('#load-results-modal');
		if (!(await dialog.getAttribute('open'))) await (await browser().$('button[aria-label="configure simulation"]')).click();
		const row = await browser().$(`#load-results-modal tr[data-run="${name}"]`);
		await row.waitForDisplayed({ timeout: WAIT });
		await (await row.$('button=Delete')).click();
		return row;
	}

	const elsewhere = (folder) => `${folder} is not a run folder of this project, so it was not deleted; it has been taken off this project's list.`;

	it('leaves a folder that is not a run folder of this project, takes its record off the list, and says so', async () => {
		await openProjectAndResults(browser(), project.file);
		const docs = path.join(home, 'Documents');
		const cases = [
			['thesis', elsewhere(path.join(docs, 'Thesis'))],
			['other', elsewhere(path.join(docs, 'Other.vtproj'))],
			['link', elsewhere(path.join(docs, 'simulations', 'Plate', 'lnk', 'inner'))],
			['bare', `${project.folders.bare} holds no run (its input file "qliondat" is missing), so it was not deleted; it has been taken off this project's list.`]
		];
		for (const [name, message] of cases) {
			const count = (await messages(browser())).length;
			const row = await del(name);
			assert.equal(await waitForMessage(browser(), count, `for ${name}`), message);
			await row.waitForExist({ reverse: true, timeout: WAIT });
		}
		assert.ok(existsSync(path.join(outside, 'inner', 'qliondat')));
		assert.ok(existsSync(path.join(home, 'Documents', 'Thesis', 'qliondat')));
		assert.ok(existsSync(path.join(home, 'Documents', 'Other.vtproj')));
		assert.ok(existsSync(path.join(project.folders.bare, 'utKorast.txt')));
		await browser().waitUntil(() => listedRuns(project.file).join() === 'r1,r2,gone,alias', {
			timeout: WAIT,
			timeoutMsg: () => `the project file lists ${listedRuns(project.file)}`
		});
	});

	it('drops the record of a run whose folder is gone and saves the project', async () => {
		const count = (await messages(browser())).length;
		const row = await del('gone');
		await row.waitForExist({ reverse: true, timeout: WAIT });
		await browser().waitUntil(() => !listedRuns(project.file).includes('gone'), { timeout: WAIT, timeoutMsg: 'the project file still lists the run' });
		assert.equal((await messages(browser())).length, count);
	});

	it('removes a run folder, and a link to one as a link', async () => {
		const row = await del('r1');
		await row.waitForExist({ reverse: true, timeout: WAIT });
		assert.equal(existsSync(project.folders.r1), false);
		const alias = await del('alias');
		await alias.waitForExist({ reverse: true, timeout: WAIT });
		assert.equal(existsSync(path.join(home, 'Documents', 'simulations', 'Plate', 'alias')), false);
		assert.ok(existsSync(path.join(project.folders.r2, 'qliondat')));
		await browser().waitUntil(() => listedRuns(project.file).join() === 'r2', {
			timeout: WAIT,
			timeoutMsg: () => `the project file lists ${listedRuns(project.file)}`
		});
	});

	it("leaves the original's run alone when Delete is used in a copy saved beside it under another name", async () => {
		// A copy keeps the run list of the project it was saved from.
		const copy = path.join(home, 'Documents', 'Plate copy.vtproj');
		writeFileSync(copy, JSON.stringify({ ...JSON.parse(readFileSync(project.file, 'utf8')), name: 'Plate copy' }, null, 4));
		await (await browser().$('#load-results-modal button[aria-label="close"]')).click();
		await waitForDialogClosed(browser(), 'load-results-modal');
		await openProjectAndResults(browser(), copy);
		const count = (await messages(browser())).length;
		const row = await del('r2');
		assert.equal(await waitForMessage(browser(), count, 'for the copy'), elsewhere(project.folders.r2));
		await row.waitForExist({ reverse: true, timeout: WAIT });
		await browser().waitUntil(() => listedRuns(copy).length === 0, { timeout: WAIT, timeoutMsg: 'the copy still lists the run' });
		assert.ok(existsSync(path.join(project.folders.r2, 'qliondat')));
		assert.ok(existsSync(path.join(project.folders.r2, 'utKorast.txt')));
		assert.deepEqual(listedRuns(project.file), ['r2']);
		await screenshot(browser(), 'results-delete-in-copy', session.bench.display);
	});

	it('deletes where the project file is now once its folder has been renamed, and leaves a copy put back under the old name alone', async () => {
		await (await browser().$('#load-results-modal button[aria-label="close"]')).click();
		await waitForDialogClosed(browser(), 'load-results-modal');
		await openProjectAndResults(browser(), project.file);
		const docs = path.join(home, 'Documents');
		const moved = `${docs}-moved`;
		// Renamed in a file manager while the results page shows the project; a copy put back.
		renameSync(docs, moved);
		cpSync(moved, docs, { recursive: true });
		const count = (await messages(browser())).length;
		const row = await del('r2');
		await row.waitForExist({ reverse: true, timeout: WAIT });
		assert.equal(existsSync(path.join(moved, 'simulations', 'Plate', 'r2')), false);
		const movedFile = path.join(moved, path.basename(project.file));
		await browser().waitUntil(() => listedRuns(movedFile).length === 0, { timeout: WAIT, timeoutMsg: 'the moved project file still lists the run' });
		assert.deepEqual((await messages(browser())).slice(count), []);
		// The copy under the old name: its run and its list as they were.
		assert.ok(existsSync(path.join(project.folders.r2, 'qliondat')));
		assert.ok(existsSync(path.join(project.folders.r2, 'utKorast.txt')));
		assert.deepEqual(listedRuns(project.file), ['r2']);
		await screenshot(browser(), 'results-delete-project-moved', session.bench.display);
	});
});

describe('a failed load on the results page', () => {
	const session = useProgram();
	const browser = () => session.browser;
	let home;
	let project;
	before(() => {
		home = mkdtempSync(path.join(os.tmpdir(), 'veltrano-results-failed-'));
		project = writeProject(home, 'Plate', [{ name: 'good' }, { name: 'nocscan' }]);
		rmSync(path.join(project.folders.nocscan, 'utKorast-C.dat'));
	});
	after(() => rmSync(home, { recursive: true, force: true }));

	const empty = (c) =>
		['TopPlot', 'SignalPlot', 'SidePlot', 'FrontPlot'].every(
			(k) => c[k] && c[k].cells === 0 && c[k].columns.length === 0 && (c[k].rows === null || c[k].rows.length === 0)
		);

	it('draws nothing in any plot after a failed load, also after a trip to the preprocessor', async () => {
		await openProjectAndResults(browser(), project.file);
		await addCabd(browser());
		await loadFromDialog(browser(), 'good');
		await waitForCharts(browser(), (c) => c.TopPlot?.cells === 55 && c.SignalPlot?.cells === 41 && c.SidePlot?.cells === 11 * 41, 'the good run was not drawn');
		const count = (await messages(browser())).length;
		await loadFromDialog(browser(), 'nocscan');
		assert.match(await waitForMessage(browser(), count, 'for the failed load'), /^Invalid top data/);
		await waitForCharts(browser(), empty, 'a plot still shows the run loaded before');
		await browser().keys('Escape');
		await (await browser().$('a[data-tab="preprocessor"]')).click();
		await (await browser().$('[data-route="preprocessor"]')).waitForExist({ timeout: WAIT });
		await (await browser().$('a[data-tab="results"]')).click();
		await (await browser().$('main[data-route="results"]')).waitForExist({ timeout: WAIT });
		await waitForCharts(browser(), (c) => Object.values(c).length === 4 && Object.values(c).every((p) => p.finished > 0), 'the plots did not draw');
		// The host answers in order: once this is answered, so are the reloads the page sent on opening.
		assert.equal((await invoke(browser(), 'loaded_results_top')).ok, true);
		const c = Object.fromEntries((await charts(browser())).map((p) => [p.kind, p]));
		assert.ok(empty(c), `a plot shows the earlier run after the trip: ${JSON.stringify(c)}`);
		await screenshot(browser(), 'results-failed-load', session.bench.display);
	});
});

// Result folders in the engine's file format and projects that list them, for the journeys and
// the benches of the results page.
import { closeSync, mkdirSync, openSync, writeFileSync, writeSync } from 'node:fs';
import path from 'node:path';
import { closeMenus, fileMenu, waitForCentreName } from './app-window-helpers.mjs';
import { WAIT } from './harness.mjs';

const lines = (...l) => l.map((s) => s + '\r\n').join('');

function report({ x, y, time }) {
	return lines(
		" The component's compressional and shear wavespeeds are:  5.9000  3.2000",
		' Scan along x axis, start, end and increment',
		`  in mm, x-coordinate (0 is above the defect):  ${x.map((v) => v.toFixed(1)).join('  ')}`,
		' Scan along y axis, start, end and increment',
		`  in mm, y-coordinate (0 is above the defect):  ${y.map((v) => v.toFixed(1)).join('  ')}`,
		' Frequency and bandwidth:  2.25  1.50',
		' The number of frequencies used are:  64',
		` The time start, end, and increment:  ${time.map((v) => v.toFixed(3)).join('  ')}`,
		' The accuracy index is: 3',
		' SV type with beam angle:  45.0',
		' Rectangular probe with sides in x and y dirs:   10.0   10.0',
		' The x- and y- coordinates of the defect centre are:   0.0  0.0',
		' The depth to the centre of the defect is:  20.0',
		' Defect is a side-drilled hole with diameter:  1.5'
	);
}

const positions = ([start, end, inc]) => {
	const out = [];
	for (let v = start; inc > 0 ? v <= end : v >= end; v += inc) out.push(v);
	return out;
};

/**
 * Writes utKorast.txt, utKorast-C.dat and utKorast-A.dat for a grid (x and y as [start, end,
 * increment]) of `samples` samples per A-scan: an echo whose height falls with the distance from
 * the grid position (cx, cy) and whose arrival moves with it.
 */
export function writeResult(folder, { x = [0, 20, 2], y = [-4, 4, 2], samples = 41, centre = [10, 0] } = {}) {
	mkdirSync(folder, { recursive: true });
	const xs = positions(x);
	const ys = positions(y);
	const time = [0.5, 0.5 + (samples - 1) * 0.05, 0.05];
	writeFileSync(path.join(folder, 'utKorast.txt'), report({ x, y, time }));
	const spread = Math.max(...xs.map(Math.abs), ...ys.map(Math.abs), 1);
	const top = new Float32Array(10 + xs.length * ys.length);
	top.set([xs.length, 0, samples, 0, 0, 0, 0, 1, 0, 0]);
	const a = openSync(path.join(folder, 'utKorast-A.dat'), 'w');
	const trace = new Float32Array(samples);
	let k = 10;
	for (const py of ys) {
		const row = new Float32Array(xs.length * samples);
		xs.forEach((px, ix) => {
			const d = Math.hypot(px - centre[0], py - centre[1]) / spread;
			const height = Math.exp(-9 * d * d);
			const arrival = samples * (0.35 + 0.3 * d);
			for (let i = 0; i < samples; i++) {
				const t = (i - arrival) / (samples / 40);
				trace[i] = height * Math.exp(-t * t / 2) * Math.cos(1.7 * t);
			}
			row.set(trace, ix * samples);
			top[k++] = 20 * Math.log10(Math.max(height, 1e-6));
		});
		writeSync(a, Buffer.from(row.buffer));
	}
	closeSync(a);
	writeFileSync(path.join(folder, 'utKorast-C.dat'), Buffer.from(top.buffer));
	return { xs, ys };
}

/**
 * A project file in `home` named `name` with one successful single run per entry of `runs`
 * ({name, result?: options of writeResult or false for a folder without results, cache?: serialized tree}).
 * Answers the project file's path and the runs' folders.
 */
export function writeProject(home, name, runs) {
	const records = [];
	const folders = {};
	for (const run of runs) {
		const dir = path.join('simulations', name, ...(run.group ? [run.group, run.name] : [run.name]));
		const folder = path.join(home, dir);
		mkdirSync(folder, { recursive: true });
		if (run.result !== false) writeResult(folder, run.result ?? {});
		writeFileSync(path.join(folder, '.vtcache'), JSON.stringify(run.cache ?? {}));
		// every run leaves its input file; Delete takes it as the sign of a run folder
		writeFileSync(path.join(folder, 'qliondat'), '1\n');
		records.push({ group: run.group ?? '', name: run.group ? `${run.group}/${run.name}` : run.name, dir });
		folders[run.name] = folder;
	}
	const file = path.join(home, `${name}.vtproj`);
	const project = {
		name,
		data: {
			tree: {},
			preprocessor: { accuracy: '1', binary: 'QuellionLight', parametric: { enabled: false, processes: 1 }, viewport: { origin: true, axes: true, grid: true } },
			postprocessor: records
		}
	};
	writeFileSync(file, JSON.stringify(project, null, 4));
	return { file, folders, records };
}

export { closeMenus };

/** Opens a project file through the File menu and goes to the Results tab. */
export async function openProjectAndResults(browser, file) {
	await fileMenu(browser, 'open-project', file);
	await closeMenus(browser);
	await (await browser.$('a[data-tab="results"]')).click();
	await (await browser.$('main[data-route="results"]')).waitForExist({ timeout: WAIT });
}

/** The probe's charts, with each option reduced to what a journey reads. */
export async function charts(browser) {
	return browser.execute(() =>
		window.__veltranoProbe.charts().map((c) => {
			const o = c.option;
			const markers = (o.series ?? []).flatMap((s) => (s.markLine?.data ?? []).map((d) => (d.xAxis != null ? { xAxis: d.xAxis } : { yAxis: d.yAxis })));
			return {
				kind: c.kind,
				finished: c.finished,
				columns: o.xAxis?.[0]?.data ?? [],
				rows: o.yAxis?.[0]?.data ?? null,
				cells: c.cells ?? 0,
				rebuilt: c.rebuilt ?? 0,
				markers
			};
		})
	);
}

/** Waits until `check` holds on the probe's charts by kind; answers them. */
export async function waitForCharts(browser, check, message, timeout = WAIT) {
	let last;
	await browser.waitUntil(
		async () => {
			last = Object.fromEntries((await charts(browser)).map((c) => [c.kind, c]));
			return check(last);
		},
		{ timeout, timeoutMsg: () => `${message}: ${JSON.stringify(last)}` }
	);
	return last;
}

/** Adds the CABD layout from the add menu. */
export async function addCabd(browser) {
	await (await browser.$('summary[aria-label="add menu"]')).click();
	await (await browser.$('button=Add CABD layout')).click();
}

/** The plots of the run `name` on the results page: the CABD layout added and the run loaded, unless plots show. */
export async function showRunPlots(browser, name) {
	if (await browser.execute(() => !!document.querySelector('[data-plot] header h2'))) return;
	await addCabd(browser);
	await loadFromDialog(browser, name);
	await browser.waitUntil(() => browser.execute(() => !document.getElementById('load-results-modal').open), {
		timeout: WAIT,
		timeoutMsg: 'the load dialog did not close'
	});
	await (await browser.$('[data-plot] header h2')).waitForDisplayed();
}

/**
 * After a case that may have lost the page: the project file `file` (named `name`) open again where
 * the title bar names another, then `page` shown through `goTo`, with the run r1's plots on the
 * results page.
 */
export async function reopenAndShow(browser, { file, name, page, goTo, shownName }) {
	if ((await shownName()) !== name) {
		await goTo('preprocessor');
		await fileMenu(browser, 'open-project', file);
		await closeMenus(browser);
		await waitForCentreName(browser, name);
	}
	await goTo(page);
	if (page === 'results') await showRunPlots(browser, 'r1');
}

/** Opens the load dialog (unless it is open) and clicks Load on the row of `name`. */
export async function loadFromDialog(browser, name) {
	const dialog = await browser.$('#load-results-modal');
	if (!(await dialog.getAttribute('open'))) await (await browser.$('button[aria-label="configure simulation"]')).click();
	const row = await browser.$(`#load-results-modal tr[data-run="${name}"]`);
	await row.waitForDisplayed({ timeout: WAIT });
	await (await row.$('button=Load')).click();
}

// The whole program as a new user meets it, in one journey through the pages: a new project saved
// under a name, the set-up edited in the tree (a wrong value seen and mended) and seen in the 3D
// view, presets, a named run with its progress and its console line, its results loaded and read
// in the plots, its set-up opened again, a sweep, quit; then a restart that finds everything as
// left. The project is saved and opened through the host's real file choosers, and a file that is
// no project is refused in a real message box, all answered with X key presses. Throughout: no page
// error, no request outside the program's scheme, the file on disk as the pages hold it, and no
// engine process left behind. Pictures: artifacts/journey/NN-step.png.
import assert from 'node:assert/strict';
import { existsSync, mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { before, describe, it } from 'node:test';
import { ORIGIN, WAIT, repoRoot, useProgram, waitForUrl } from './harness.mjs';
import { centre, centreSeen, clickClosing, closeMenus as closeMenusOf, dialogCalls, fileMenu, recordCentre, theme, waitForCentreName, windowShot } from './app-window-helpers.mjs';
import { closeWith, keysTo, useNativeDialogs, waitForNativeWindow } from './native-dialogs.mjs';
import { boxValue, button, expandTo, nameRun, setBox, turnOnParametricMode, waitForDialog, waitForDialogClosed, waitForIdle } from './preprocessor-helpers.mjs';
import { sceneSummary } from './setup-view-helpers.mjs';
import { ENGINES, keepAllRequests, processesOn, relaunch, shownTree, treeDifferences, waitFor, waitForQuit, windowTroubles } from './journey-helpers.mjs';
import { charts as chartsOf, waitForCharts as waitForChartsOf } from './results-helpers.mjs';

const SHOTS = path.join(repoRoot, 'tests', 'e2e', 'artifacts', 'journey');

describe('one journey through the whole program', { timeout: 900000 }, () => {
	// Slow enough that the run's bar is seen in the title bar, quick enough for the whole suite.
	const session = useProgram({ env: { VELTRANO_ENGINE_STEP_MS: '8' }, folder: 'veltrano-journey-' });
	let bench;
	let b;
	let main;
	let dir;
	let file;
	let shotCount = 0;
	const project = () => JSON.parse(readFileSync(file, 'utf8'));
	const records = () => project().data.postprocessor;
	const shot = (name) => windowShot(bench, b, `journey/${String(++shotCount).padStart(2, '0')}-${name}`);
	// The whole screen, where a native dialog stands beside the window.
	const screenShot = (name) => bench.screenshot(b, `journey/${String(++shotCount).padStart(2, '0')}-${name}`);
	const closeMenus = () => closeMenusOf(b);

	/** Nothing went wrong in any window so far. */
	async function noTrouble() {
		assert.deepEqual(await windowTroubles(b, main), []);
	}

	/**
	 * Waits for the native window titled `title`, takes its picture, answers it with `steps` (see
	 * keysTo) and closes it with Return.
	 */
	async function answerNative(title, picture, steps) {
		const id = await waitForNativeWindow(bench.display, title);
		await keysTo(bench.display, id, steps);
		await screenShot(picture);
		await closeWith(bench.display, title, id);
	}

	/** File > Open project through the real chooser, with the whole path typed in its location box. */
	async function openThroughChooser(path) {
		await useNativeDialogs(b);
		const before = (await dialogCalls(b)).length;
		await fileMenu(b, 'open-project');
		await answerNative('Open project', 'open-chooser', [{ key: 'ctrl+l' }, { type: path }]);
		const call = (await dialogCalls(b))[before];
		assert.equal(call.cmd, 'plugin:dialog|open');
		assert.deepEqual(call.args.options.filters, [{ name: 'Project', extensions: ['vtproj'] }]);
	}

	/** The file on disk holds the tree as the page shows it, the page's settings and `runs`. */
	async function fileAsShown(runs) {
		await b.waitUntil(() => existsSync(file), { timeout: WAIT, timeoutMsg: 'the project file was not written' });
		let differences;
		await b.waitUntil(
			async () => {
				const saved = project();
				const shown = await shownTree(b);
				differences = treeDifferences(shown, saved.data.tree);
				const accuracy = await b.execute(() => document.querySelector('select[aria-label="accuracy"]').value);
				if (saved.data.preprocessor.accuracy !== accuracy) differences.push(`accuracy ${accuracy} saved as ${saved.data.preprocessor.accuracy}`);
				if (Object.keys(shown).length < 20) differences.push(`only ${Object.keys(shown).length} leaves shown`);
				const names = saved.data.postprocessor.map((r) => `${r.group}/${r.name}`).sort();
				if (names.join() !== [...runs].sort().join()) differences.push(`runs saved: ${names}`);
				return differences.length === 0;
			},
			{ timeout: WAIT, timeoutMsg: () => `the saved file differs from the page: ${differences.join('; ')}` }
		);
	}

	before(async () => {
		mkdirSync(SHOTS, { recursive: true });
		({ bench, browser: b, folder: dir } = session);
		file = path.join(dir, 'Journey.vtproj');
		main = await b.getWindowHandle();
		await keepAllRequests(b, main);
	});

	it('starts on the preprocessor page with the set-up drawn in 3D', async () => {
		await waitForCentreName(b, 'Untitled Project');
		await b.waitUntil(() => b.execute(() => (window.__veltranoProbe?.frames() ?? 0) > 0), {
			timeout: 30000,
			timeoutMsg: 'the set-up view drew no frame'
		});
		assert.equal(await button(b, 'Validation errors: none').isExisting(), true);
		await shot('start');
		await noTrouble();
	});

	it('makes a new project and saves it under a name', async () => {
		await fileMenu(b, 'new-project');
		await closeMenus();
		await waitForCentreName(b, 'Untitled Project');
		// The real chooser, the whole path typed into its name box.
		await useNativeDialogs(b);
		await fileMenu(b, 'save-project-as');
		await answerNative('Save project as', 'save-as-chooser', [{ type: file }]);
		await closeMenus();
		await waitForCentreName(b, 'Journey');
		const [call] = await dialogCalls(b);
		assert.equal(call.cmd, 'plugin:dialog|save');
		assert.deepEqual(call.args.options.filters, [{ name: 'Project', extensions: ['vtproj'] }]);
		await button(b, 'start simulation').waitForEnabled({ timeout: WAIT });
		await fileAsShown([]);
		await shot('saved-as');
	});

	it('refuses a wrong value in the tree: counted in the summary and outlined, then mended', async () => {
		const input = await setBox(b, 'Transmitter:Spectrum:Frequency', '13');
		await button(b, 'Validation errors: 1').waitForExist({ timeout: WAIT });
		await b.waitUntil(async () => (await input.getAttribute('aria-invalid')) === 'true', { timeout: WAIT });
		await shot('invalid-value');
		await setBox(b, 'Transmitter:Spectrum:Frequency', '2.5');
		await button(b, 'Validation errors: none').waitForExist({ timeout: WAIT });
		assert.equal(await input.getAttribute('aria-invalid'), null);
		await button(b, 'start simulation').waitForEnabled({ timeout: WAIT });
		await shot('value-mended');
	});

	it('moves the transducer in the 3D view when its position is edited', async () => {
		const beam = async () => (await sceneSummary(b))?.beam?.[0]?.points ?? null;
		const before = await beam();
		assert.ok(before, 'the scene has a beam');
		const frames = await b.execute(() => window.__veltranoProbe.frames());
		await setBox(b, 'Transmitter:Position:X', '10');
		await b.waitUntil(async () => JSON.stringify(await beam()) !== JSON.stringify(before), {
			timeout: WAIT,
			timeoutMsg: 'the beam did not move with the transmitter'
		});
		await b.waitUntil(async () => (await b.execute(() => window.__veltranoProbe.frames())) > frames, { timeout: WAIT });
		await shot('setup-view-moved');
	});

	it('applies a probe preset and a material preset', async () => {
		await button(b, 'probes').click();
		const probes = await b.$('#presetProbesModal');
		await b.waitUntil(async () => (await probes.$$('tbody tr')).length >= 6, { timeout: WAIT, timeoutMsg: 'no built-in probes' });
		await waitForDialog(b, 'presetProbesModal');
		await shot('probe-presets');
		await probes.$('tr*=Angle beam 4 MHz, 60°').$('button=Use').click();
		await waitForDialogClosed(b, 'presetProbesModal');
		assert.equal(await boxValue(b, 'Transmitter:Spectrum:Frequency'), '4');
		assert.equal(await boxValue(b, 'Transmitter:BeamAngles:Angle'), '60');

		await button(b, 'materials').click();
		const materials = await b.$('#presetMaterialsModal');
		await b.waitUntil(async () => (await materials.$$('tbody tr')).length >= 5, { timeout: WAIT, timeoutMsg: 'no built-in materials' });
		await waitForDialog(b, 'presetMaterialsModal');
		await materials.$('tr*=Carbon steel').$('button=Use').click();
		await waitForDialogClosed(b, 'presetMaterialsModal');
		assert.equal(await boxValue(b, 'Method:Material:MetalProperties:LongitudinalVelocity'), '5920');
		await shot('presets-applied');
	});

	it('takes another theme from Settings and saves the project', async () => {
		await fileMenu(b, 'settings');
		await waitForDialog(b, 'settingsModal');
		await (await b.$('#settingsModal select')).selectByAttribute('value', 'forest');
		await b.waitUntil(async () => (await theme(b)) === 'forest', { timeout: WAIT });
		await shot('settings-theme');
		await b.keys('Escape');
		await waitForDialogClosed(b, 'settingsModal');
		await fileMenu(b, 'save-project');
		await closeMenus();
		await fileAsShown([]);
		assert.equal(JSON.parse(project().data.tree.Transmitter_Position_X)[0], 10);
		assert.equal(JSON.parse(project().data.tree.Transmitter_Spectrum_Frequency)[0], 4);
	});

	it('runs a named single run: its progress in the title bar, its line in the console window', async () => {
		await recordCentre(b);
		const simulate = await nameRun(b, 'r1');
		await simulate.waitForEnabled({ timeout: WAIT });
		await waitForDialog(b, 'startSimulationModal');
		await shot('run-dialog');
		await simulate.click();
		await waitForDialogClosed(b, 'startSimulationModal');
		await b.waitUntil(async () => (await centre(b))?.kind === 'bar' || (await centreSeen(b)).some((s) => s.startsWith('bar:')), {
			timeout: 60000,
			timeoutMsg: 'the title bar never showed the progress bar'
		});
		if ((await centre(b))?.kind === 'bar') await shot('run-progress');
		await waitForIdle(b, 120000);
		await waitForCentreName(b, 'Journey', 30000);
		const bars = (await centreSeen(b)).filter((s) => s.startsWith('bar:')).map((s) => Number(s.slice(4)));
		assert.ok(bars.length > 0 && bars.every((v) => v >= 0 && v <= 1), `bar values ${bars}`);
		await b.waitUntil(() => records().some((r) => r.name === 'r1'), { timeout: WAIT, timeoutMsg: 'the run was not saved with the project' });
		await fileAsShown(['/r1']);

		// The console window, opened now, shows the lines logged before it opened.
		await button(b, 'view simulation log').click();
		await b.waitUntil(async () => (await b.getWindowHandles()).length === 2, { timeout: WAIT, timeoutMsg: 'no console window' });
		const consoleWindow = (await b.getWindowHandles()).find((h) => h !== main);
		await b.switchToWindow(consoleWindow);
		await b.waitUntil(async () => (await b.getUrl()) === `${ORIGIN}/console`, { timeout: WAIT });
		await b.waitUntil(
			() => b.execute(() => [...document.querySelectorAll('[data-log-row][data-level="info"] [data-log-message]')].some((m) => m.textContent.includes('Simulation r1 ended successfully'))),
			{ timeout: WAIT, timeoutMsg: 'the console window has no line for the run' }
		);
		await windowShot(bench, b, `journey/${String(++shotCount).padStart(2, '0')}-console`);
		await b.switchToWindow(main);
		await noTrouble();
		// Closed by its own button, so that it hides nothing of the main window's later pictures.
		await b.switchToWindow(consoleWindow);
		await clickClosing(b, '[data-window-buttons] button[aria-label="Close"]');
		await b.switchToWindow(main);
		await b.waitUntil(async () => (await b.getWindowHandles()).length === 1, { timeout: WAIT, timeoutMsg: 'the console window stayed' });
	});

	it('loads the run on the Results tab with and without downsampling', async () => {
		// Edited after the run, so that "Inspect" below shows the run's own set-up.
		await setBox(b, 'Transmitter:Position:X', '12');
		await (await b.$('a[data-tab="results"]')).click();
		await waitForUrl(b, `${ORIGIN}/results`);
		await (await b.$('main[data-route="results"]')).waitForExist({ timeout: WAIT });
		await (await b.$('summary[aria-label="add menu"]')).click();
		await (await b.$('button=Add CABD layout')).click();
		await b.waitUntil(async () => (await charts()).length === 4, { timeout: WAIT, timeoutMsg: 'the CABD layout has not four plots' });

		await (await b.$('button[aria-label="configure simulation"]')).click();
		await waitForDialog(b, 'load-results-modal');
		const downsample = await b.$('#load-results-modal input[data-downsample-enabled]');
		if (!(await downsample.isSelected())) await downsample.click();
		await shot('load-dialog');
		await (await b.$('#load-results-modal tr[data-run="r1"]')).$('button=Load').click();
		await loaded();
		const reduced = await waitForCharts((c) => c.SignalPlot?.cells > 0 && c.TopPlot?.cells > 0, 'the downsampled run was not drawn');
		// The C-scan in dB of the peak (no calibration): 0 at the peak, lower elsewhere, so the top
		// view shows more than one colour.
		const [low, high] = await b.execute(() => {
			const values = window.__veltranoProbe.charts()[0].heat.values.filter((v) => v !== null);
			return [Math.min(...values), Math.max(...values)];
		});
		assert.ok(Math.abs(high) < 1e-3 && low < -6, `top view from ${low} to ${high} dB`);
		await shot('loaded-downsampled');

		await (await b.$('button[aria-label="configure simulation"]')).click();
		await waitForDialog(b, 'load-results-modal');
		await downsample.click();
		assert.equal(await downsample.isSelected(), false);
		await (await b.$('#load-results-modal tr[data-run="r1"]')).$('button=Load').click();
		await loaded();
		const full = await waitForCharts((c) => c.SignalPlot?.cells > reduced.SignalPlot.cells, 'the full run was not drawn with more samples');
		assert.equal(full.TopPlot.cells, reduced.TopPlot.cells); // the same scan positions
		await waitForCharts((c) => Object.values(c).every((p) => p.finished > 0), 'not every plot finished drawing');
		// The big sections are drawn over several frames: their far side gets cells too in the end.
		for (const kind of ['SidePlot', 'FrontPlot']) {
			await b.waitUntil(() => painted(kind, 0.9, 0.5), { timeout: 60000, timeoutMsg: `the ${kind} was left partly drawn` });
		}
		await shot('loaded-full');
		await noTrouble();
	});

	it('follows a click on the top plot and an arrow key on the signal plot', async () => {
		const before = await waitForCharts((c) => c.TopPlot.markers.length === 2, 'the top plot has no cursor');
		const top = await b.$('section[data-plot="TopPlot"] [data-chart]');
		const { width, height } = await top.getSize();
		// Near the top left corner of the plot area: another column and row than the middle.
		await top.click({ x: Math.round(-width / 2 + 40), y: Math.round(-height / 2 + 15) });
		await waitForCharts((c) => JSON.stringify(c.TopPlot.markers) !== JSON.stringify(before.TopPlot.markers), 'the top plot cursor did not move');
		await shot('top-plot-clicked');

		const signal = await b.$('section[data-plot="SignalPlot"] [data-chart]');
		await signal.click();
		// A cursor move is drawn with the next frame: read the marker once that frame has been drawn.
		await b.execute(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
		const clicked = await waitForCharts((c) => c.SignalPlot.markers.length > 0, 'the signal plot has no marker');
		const at = clicked.SignalPlot.markers[0].xAxis;
		await b.keys('ArrowRight');
		await waitForCharts((c) => c.SignalPlot.markers[0]?.xAxis === at + 1, 'the arrow key did not move the signal marker');
		await shot('signal-arrow-key');
		await noTrouble();
	});

	it('opens the loaded run\'s set-up in the preprocessor with "Inspect"', async () => {
		await (await b.$('button[data-action="inspect-run"]')).click();
		await waitForUrl(b, `${ORIGIN}/preprocessor`);
		await expandTo(b, 'Transmitter:Position:X');
		await expandTo(b, 'Transmitter:Spectrum:Frequency');
		await b.waitUntil(async () => (await boxValue(b, 'Transmitter:Position:X')) === '10', {
			timeout: WAIT,
			timeoutMsg: 'the preprocessor does not show the run\'s set-up'
		});
		assert.equal(await boxValue(b, 'Transmitter:Spectrum:Frequency'), '4');
		await waitForCentreName(b, 'Journey');
		await shot('inspected-setup');
	});

	it('runs a two-value sweep in parametric mode', async () => {
		if ((await b.getUrl()) !== `${ORIGIN}/preprocessor`) {
			await (await b.$('a[data-tab="preprocessor"]')).click();
			await waitForUrl(b, `${ORIGIN}/preprocessor`);
		}
		await button(b, 'configure simulation').click();
		const dialog = await b.$('#configureSimulationModal');
		await waitForDialog(b, 'configureSimulationModal');
		await dialog.$('[aria-label="Parametric mode"]').click();
		await shot('parametric-mode');
		await dialog.$('button[aria-label="Close"]').click();
		await waitForDialogClosed(b, 'configureSimulationModal');

		// The probe preset left start values below their ends: equal them, so only X - End is swept.
		for (const axis of ['X', 'Y']) {
			const length = `Transmitter:ShapeandElements:${axis}:Length`;
			await expandTo(b, length);
			await setBox(b, length, await boxValue(b, length, 'end'));
		}
		await setBox(b, 'Method:Mesh:Size:XEnd', '62', 'end');
		await setBox(b, 'Method:Mesh:Size:XEnd', '2', 'increment');
		await button(b, 'Validation errors: none').waitForExist({ timeout: WAIT });
		await shot('sweep-set');
		const xEnd = await boxValue(b, 'Method:Mesh:Size:XEnd');
		const members = [`XEnd${xEnd}`, `XEnd${Number(xEnd) + 2}`];
		assert.equal(Number(xEnd), 60);
		const simulate = await nameRun(b, 'sweep');
		await simulate.waitForEnabled({ timeout: WAIT });
		await simulate.click();
		await waitForDialogClosed(b, 'startSimulationModal');
		await button(b, 'stop simulation').waitForExist({ timeout: 30000 });
		await waitForIdle(b, 180000);
		await b.waitUntil(() => records().filter((r) => r.group === 'sweep').length === 2, { timeout: WAIT, timeoutMsg: 'the sweep was not saved' });
		await fileAsShown(['/r1', ...members.map((m) => `sweep/${m}`)]);
		assert.equal(project().data.preprocessor.parametric.enabled, true);
	});

	it('lists the sweep\'s runs under their group in the load dialog', async () => {
		await showSweepGroup();
		assert.deepEqual((await listedRuns()).map((n) => n.replace(/^sweep\//, '')), ['XEnd60', 'XEnd62']);
		await shot('load-dialog-sweep');
		await b.keys('Escape');
		await waitForDialogClosed(b, 'load-results-modal');
		await noTrouble();
	});

	it('quits in the middle of a run: the program and every engine process end', async () => {
		await (await b.$('a[data-tab="preprocessor"]')).click();
		await waitForUrl(b, `${ORIGIN}/preprocessor`);
		await noTrouble();
		// A long single run (a wider scan), still going when the window is closed.
		await turnOnParametricMode(b);
		await setBox(b, 'Method:Mesh:Size:XEnd', '400');
		const simulate = await nameRun(b, 'late');
		await simulate.waitForEnabled({ timeout: WAIT });
		await simulate.click();
		await waitForDialogClosed(b, 'startSimulationModal');
		await button(b, 'stop simulation').waitForExist({ timeout: 30000 });
		await waitFor(() => processesOn(bench.display, ENGINES), (running) => running.length > 0, 'no engine process ran');
		await shot('before-quit');
		await clickClosing(b, '[data-window-buttons] button[aria-label="Close"]');
		await waitForQuit(bench, b);
		b = session.browser = undefined;
	});

	it('finds every run and the theme as left after a restart', async () => {
		// The driver may hold the ended session for a moment after the program has gone.
		b = session.browser = await relaunch(bench);
		main = await b.getWindowHandle();
		await keepAllRequests(b, main);
		assert.equal(await theme(b), 'forest');

		// A file that is no project: refused in a real message box, and the page keeps its project.
		const shown = (await centre(b))?.text;
		const notes = path.join(dir, 'notes.txt');
		writeFileSync(notes, 'Probe serial numbers, not a project\n');
		await openThroughChooser(notes);
		await answerNative('Could not open the project', 'not-a-project', []);
		const refused = (await dialogCalls(b)).at(-1);
		assert.equal(refused.cmd, 'plugin:dialog|message');
		assert.equal(refused.args.options.kind, 'error');
		await closeMenus();
		assert.equal((await centre(b))?.text, shown);

		await openThroughChooser(file);
		await closeMenus();
		await waitForCentreName(b, 'Journey');
		await fileAsShown(['/r1', 'sweep/XEnd60', 'sweep/XEnd62']);
		await showSweepGroup();
		await shot('restarted');
		await b.keys('Escape');
		await noTrouble();
	});

	// ---- helpers reading the results page ----
	const charts = () => chartsOf(b);
	// a full run takes some seconds
	const waitForCharts = (check, message) => waitForChartsOf(b, check, message, 30000);
	/** Whether any canvas of the plot has a drawn pixel at the fractions (fx, fy) of its size. */
	function painted(kind, fx, fy) {
		return b.execute(
			(kind, fx, fy) =>
				[...document.querySelectorAll(`section[data-plot="${kind}"] [data-chart] canvas`)].some((canvas) => {
					const x = Math.floor(canvas.width * fx);
					const y = Math.floor(canvas.height * fy);
					return canvas.getContext('2d').getImageData(x, y, 1, 1).data[3] > 0;
				}),
			kind,
			fx,
			fy
		);
	}
	/** The load dialog closes once the run is read and drawn: a full run takes some seconds. */
	async function loaded() {
		await b.waitUntil(() => b.execute(() => !document.getElementById('load-results-modal').open), {
			timeout: 60000,
			timeoutMsg: 'the load dialog did not close'
		});
		await waitForDialogClosed(b, 'load-results-modal');
	}
	/** On the results page, the load dialog listing r1 alone, then the two runs of the group "sweep". */
	async function showSweepGroup() {
		await (await b.$('a[data-tab="results"]')).click();
		await waitForUrl(b, `${ORIGIN}/results`);
		await (await b.$('button[aria-label="configure simulation"]')).click();
		await waitForDialog(b, 'load-results-modal');
		assert.deepEqual(await listedRuns(), ['r1']);
		await (await b.$('#load-results-modal select#group')).selectByAttribute('value', 'sweep');
		await b.waitUntil(async () => (await listedRuns()).length === 2, { timeout: WAIT, timeoutMsg: 'the group lists no runs' });
	}
	function listedRuns() {
		return b.execute(() => [...document.querySelectorAll('#load-results-modal tr[data-run]')].map((r) => r.dataset.run));
	}
});

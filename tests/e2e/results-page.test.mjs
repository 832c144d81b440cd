// The results page through the real program: a project with runs on disk is opened, a run is
// loaded into the CABD layout, the plots follow clicks and keys, a broken run is reported, a run
// is deleted and a loaded run's set-up is opened in the preprocessor.
import assert from 'node:assert/strict';
import { existsSync, mkdtempSync, readFileSync, rmSync } from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { after, before, describe, it } from 'node:test';
import { ORIGIN, WAIT, screenshot, useProgram, waitForUrl } from './harness.mjs';
import { fileMenu } from './app-window-helpers.mjs';
import { addCabd, charts, closeMenus, loadFromDialog, openProjectAndResults, waitForCharts as waitFor, writeProject } from './results-helpers.mjs';

describe('the results page', () => {
	const session = useProgram();
	let home;
	let project;
	before(() => {
		home = mkdtempSync(path.join(os.tmpdir(), 'veltrano-results-page-'));
		project = writeProject(home, 'Plate', [
			{ name: 'r1', cache: { Method_Mesh_Size_XStart: '[4,20,2]' } },
			{ name: 'broken', result: false },
			{ name: 'r3' }
		]);
	});
	after(() => rmSync(home, { recursive: true, force: true }));

	const browser = () => session.browser;

	const waitForCharts = (check, message) => waitFor(browser(), check, message);

	async function chartElement(kind) {
		return browser().$(`section[data-plot="${kind}"] [data-chart]`);
	}

	it('opens the project, adds the CABD layout and loads run r1 into it', async () => {
		await openProjectAndResults(browser(), project.file);
		await addCabd(browser());
		const kinds = (await charts(browser())).map((c) => c.kind);
		assert.deepEqual(kinds, ['TopPlot', 'SignalPlot', 'SidePlot', 'FrontPlot']);

		await loadFromDialog(browser(), 'r1');
		await browser().waitUntil(async () => !(await (await browser().$('#load-results-modal')).getAttribute('open')), {
			timeout: WAIT,
			timeoutMsg: 'the load dialog did not close'
		});
		// The markers are drawn on layers of their own, in the frame after the cursor moved.
		const c = await waitForCharts(
			(c) =>
				c.TopPlot?.cells === 55 &&
				c.SidePlot?.cells === 11 * 41 &&
				c.FrontPlot?.cells === 5 * 41 &&
				c.SignalPlot?.cells === 41 &&
				c.TopPlot.markers.length === 2 &&
				c.SidePlot.markers.length === 2 &&
				c.FrontPlot.markers.length === 2 &&
				c.SignalPlot.markers.length === 1,
			'the loaded run was not drawn with its markers'
		);
		assert.deepEqual(c.TopPlot.columns, ['0', '2', '4', '6', '8', '10', '12', '14', '16', '18', '20']);
		assert.deepEqual(c.TopPlot.rows, ['-4', '-2', '0', '2', '4']);
		// the cursor starts in the middle: x 10, y 0, sample 20
		assert.deepEqual(c.TopPlot.markers, [{ xAxis: 5 }, { yAxis: 2 }]);
		assert.deepEqual(c.SignalPlot.markers.map((m) => m.xAxis), [20]);
		assert.deepEqual(c.SidePlot.markers, [{ xAxis: 5 }, { yAxis: 20 }]);
		assert.deepEqual(c.FrontPlot.markers, [{ xAxis: 2 }, { yAxis: 20 }]);
		await waitForCharts((c) => Object.values(c).every((p) => p.finished > 0), 'not every plot finished drawing');
		await browser().waitUntil(
			() => browser().execute(() => getComputedStyle(document.querySelector('#load-results-modal')).visibility === 'hidden'),
			{ timeout: WAIT, timeoutMsg: 'the load dialog did not fade out' }
		);
		// The sample labels the side and front plots show (every interval + 1-th row): this run's
		// samples lie 0.025 µs apart on the half-length time axis, a label every 4 rows, so one
		// decimal would read "0.3 0.3"; no two neighbours may read alike.
		const labels = await browser().execute(() =>
			Object.fromEntries(
				window.__veltranoProbe
					.charts()
					.filter((c) => c.kind === 'SidePlot' || c.kind === 'FrontPlot')
					.map((c) => {
						const y = c.option.yAxis[0];
						const step = y.axisLabel.interval + 1;
						return [c.kind, y.data.filter((_, i) => i % step === 0).map((t) => y.axisLabel.formatter(t))];
					})
			)
		);
		for (const kind of ['SidePlot', 'FrontPlot']) {
			assert.deepEqual(labels[kind].slice(0, 3), ['0.25', '0.35', '0.45'], kind);
			assert.equal(new Set(labels[kind]).size, labels[kind].length, `${kind} repeats a label: ${labels[kind]}`);
		}
		await screenshot(browser(), 'results-cabd-ultravision', session.bench.display);
	});

	it('moves the markers and reloads the sections on a click on the top plot', async () => {
		const top = await chartElement('TopPlot');
		const { width, height } = await top.getSize();
		// column 2 (x 4) and row 4 from the bottom (y 4); the plot area is inset 25 px left and bottom, 5 px right
		const cellW = (width - 30) / 11;
		const cellH = (height - 25) / 5;
		await top.click({ x: Math.round(25 + 2.5 * cellW - width / 2), y: Math.round(height - 25 - 4.5 * cellH - height / 2) });
		const c = await waitForCharts(
			(c) => c.TopPlot.markers.some((m) => m.xAxis === 2) && c.TopPlot.markers.some((m) => m.yAxis === 4),
			'the top plot markers did not move'
		);
		// side: the row at y 4, vertical line at x 4; front: the column at x 4, vertical line at y 4
		await waitForCharts((c) => c.SidePlot.markers.some((m) => m.xAxis === 2) && c.FrontPlot.markers.some((m) => m.xAxis === 4), 'the sections did not follow');
		assert.ok(await (await browser().$('section[data-plot="TopPlot"] [data-active-mark]')).isExisting());
		assert.equal(c.SidePlot.cells, 11 * 41);
	});

	it('moves the signal marker with the arrow keys once the signal plot is active', async () => {
		await browser().keys('ArrowRight'); // the top plot is active: x goes on to 6
		await waitForCharts((c) => c.TopPlot.markers.some((m) => m.xAxis === 3), 'the arrow key did not move the top cursor');
		const signal = await chartElement('SignalPlot');
		const { width } = await signal.getSize();
		await signal.click({ x: Math.round(40 + (width - 45) * (10.5 / 41) - width / 2), y: 0 });
		const clicked = await waitForCharts((c) => c.SignalPlot.markers[0]?.xAxis === 10, 'a click on the trace did not set the sample cursor');
		await browser().keys('ArrowRight');
		await browser().keys('ArrowRight');
		await browser().keys('ArrowLeft');
		const c = await waitForCharts((c) => c.SignalPlot.markers[0]?.xAxis === 11, 'the arrow keys did not move the signal marker');
		assert.deepEqual(c.SidePlot.markers.find((m) => m.yAxis !== undefined)?.yAxis, 11);
		// a move along the samples changes no plot's data: each redraws its marker lines alone
		assert.deepEqual(
			Object.fromEntries(Object.entries(c).map(([kind, p]) => [kind, p.rebuilt])),
			Object.fromEntries(Object.entries(clicked).map(([kind, p]) => [kind, p.rebuilt])),
			'a plot was rebuilt for a move of the sample cursor'
		);
		assert.ok(!(await (await browser().$('section[data-plot="TopPlot"] [data-active-mark]')).isExisting()));
	});

	it('leaves a focused text box and slider their own arrow keys while the active plot still acts', async () => {
		const name = await browser().$('input[aria-label="layout name"]');
		await name.click();
		const caret = () => browser().execute(() => document.activeElement.selectionStart);
		const length = await browser().execute(() => document.activeElement.value.length);
		await browser().execute(() => document.activeElement.setSelectionRange(3, 3));
		await browser().keys('ArrowLeft'); // the signal plot is still the active one: z goes back to 10
		await waitForCharts((c) => c.SignalPlot.markers[0]?.xAxis === 10, 'the arrow key did not move the signal marker from the name box');
		assert.equal(await caret(), 2, 'the caret of the layout name did not move');
		await browser().keys('ArrowRight');
		await waitForCharts((c) => c.SignalPlot.markers[0]?.xAxis === 11, 'the signal marker did not go on');
		assert.equal(await caret(), 3);
		assert.ok(length >= 3);

		await (await browser().$('button[aria-label="configure simulation"]')).click();
		const enabled = await browser().$('#load-results-modal [data-downsample-enabled]');
		await enabled.click();
		const slider = await browser().$('#load-results-modal [data-downsample]');
		const before = Number(await slider.getValue());
		await browser().execute(() => document.querySelector('#load-results-modal [data-downsample]').focus());
		await browser().keys(before < 30 ? 'ArrowRight' : 'ArrowLeft');
		await waitForCharts((c) => c.SignalPlot.markers[0]?.xAxis === (before < 30 ? 12 : 10), 'the arrow key did not move the signal marker from the slider');
		assert.equal(Number(await slider.getValue()), before < 30 ? before + 5 : before - 5, 'the slider did not take the arrow key');
		await browser().keys(before < 30 ? 'ArrowLeft' : 'ArrowRight');
		await waitForCharts((c) => c.SignalPlot.markers[0]?.xAxis === 11, 'the signal marker did not come back');
		assert.equal(Number(await slider.getValue()), before);
		await enabled.click();
		await (await browser().$('#load-results-modal button[aria-label="close"]')).click();
	});

	it('draws a burst of arrow keys once, at the final sample, and not once per press', async () => {
		// Ten presses, Svelte's updates after each (microtasks only, so no frame comes between):
		// the cursor moves at each press, and the plots draw the position reached.
		const burst = (key) =>
			browser().execute(async (key) => {
				const signal = () => window.__veltranoProbe.charts().find((c) => c.kind === 'SignalPlot');
				const before = signal().applied;
				for (let i = 0; i < 10; i++) {
					window.dispatchEvent(new KeyboardEvent('keydown', { key, bubbles: true }));
					for (let t = 0; t < 5; t++) await new Promise((r) => queueMicrotask(r));
				}
				const applied = signal().applied - before;
				await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
				return { applied, drawn: signal().applied - before };
			}, key);
		const back = await burst('ArrowLeft');
		await waitForCharts((c) => c.SignalPlot.markers[0]?.xAxis === 1 && c.SidePlot.markers.some((m) => m.yAxis === 1), 'the burst did not end at sample 1');
		assert.equal(back.applied, 0, 'the signal plot drew while the keys came');
		assert.equal(back.drawn, 1, 'the signal plot did not draw the burst once');
		await burst('ArrowRight');
		await waitForCharts((c) => c.SignalPlot.markers[0]?.xAxis === 11 && c.FrontPlot.markers.some((m) => m.yAxis === 11), 'the burst did not end at sample 11');
	});

	it('asks the host for each plot\'s data once per load, at the position the load moves the cursor to', async () => {
		// the cursor is off the middle (x 6, sample 11): the load moves it back to x 10, sample 20
		const from = await browser().execute(() => window.__veltranoProbe.resultsCalls.length);
		await loadFromDialog(browser(), 'r1');
		await browser().waitUntil(async () => !(await (await browser().$('#load-results-modal')).getAttribute('open')), {
			timeout: 15000,
			timeoutMsg: 'the load dialog did not close'
		});
		await waitForCharts((c) => c.SignalPlot.markers[0]?.xAxis === 20 && c.TopPlot.markers.some((m) => m.xAxis === 5), 'the load did not move the cursor to the middle');
		// any reload the cursor's move started has long been sent by then
		await browser().pause(1500);
		const calls = await browser().execute((from) => window.__veltranoProbe.resultsCalls.slice(from), from);
		assert.deepEqual(
			calls.map((c) => c.replace(/^results_load .*/, 'results_load')),
			[
				'results_load',
				'loaded_results_metadata {}',
				'loaded_results_top {}',
				'loaded_results_signal {"x":10,"y":0}',
				'loaded_results_side {"y":0}',
				'loaded_results_front {"x":10}'
			]
		);
	});

	it('draws the heat maps in another colour scale', async () => {
		await (await browser().$('summary[aria-label="colour scale"]')).click();
		await (await browser().$('button[data-scale="magma"]')).click();
		const colours = await browser().execute(() =>
			window.__veltranoProbe.charts().map((c) => c.heat?.colours[0] ?? null)
		);
		assert.deepEqual(colours, ['rgb(252, 253, 191)', null, 'rgb(252, 253, 191)', 'rgb(252, 253, 191)']);
		await (await browser().$('button[aria-label="unrectified"]')).click();
		await waitForCharts((c) => Object.values(c).every((p) => p.finished > 0), 'not every plot finished drawing');
		await screenshot(browser(), 'results-cabd-magma-unrectified', session.bench.display);
	});

	it('zooms the top plot by a dragged box only after "zoom", and resets it', async () => {
		const top = await chartElement('TopPlot');
		const { width, height } = await top.getSize();
		const column = async () => (await charts(browser())).find((c) => c.kind === 'TopPlot').markers.find((m) => m.xAxis !== undefined)?.xAxis;
		// a click in the middle of the plot picks the middle column (x 10) while nothing is zoomed
		const clickMiddle = async (want, message) => {
			await top.click({ x: 12, y: -12 });
			await browser().waitUntil(async () => want(await column()), { timeout: WAIT, timeoutMsg: message });
		};
		// a box over the left third of the columns
		const drag = () =>
			browser()
				.action('pointer')
				.move({ origin: top, x: Math.round(-width / 2 + 28), y: Math.round(-height / 4) })
				.down()
				.move({ origin: top, x: Math.round(-width / 3), y: 0, duration: 100 })
				.move({ origin: top, x: Math.round(-width / 6), y: Math.round(height / 4), duration: 100 })
				.up()
				.perform();
		await drag(); // box zoom off: the drag zooms nothing
		await clickMiddle((x) => x === 5, 'the plot zoomed without "zoom"');
		const zoom = await browser().$('section[data-plot="TopPlot"] button[aria-label="zoom"]');
		await zoom.click();
		assert.equal(await zoom.getAttribute('aria-pressed'), 'true');
		await drag();
		await clickMiddle((x) => x !== undefined && x < 4, 'the dragged box did not zoom');
		await (await browser().$('section[data-plot="TopPlot"] button[aria-label="reset"]')).click();
		await clickMiddle((x) => x === 5, 'reset did not return to the full range');
		await zoom.click();
		assert.equal(await zoom.getAttribute('aria-pressed'), 'false');
	});

	it('tells the cell under the pointer in a tooltip, the front plot\'s above the cell', async () => {
		const tip = (kind) =>
			browser().execute((kind) => {
				const host = document.querySelector(`section[data-plot="${kind}"] [data-chart]`);
				const box = [...host.querySelectorAll('div')].find((d) => d.innerHTML.includes('<br>') && d.style.display !== 'none');
				if (!box) return null;
				const r = box.getBoundingClientRect();
				const h = host.getBoundingClientRect();
				return { html: box.innerHTML, bottom: r.bottom - h.top, css: box.style.cssText };
			}, kind);
		// full-wave rectified, every cell has a colour (unrectified, the negative ones have none in dB)
		await (await browser().$('button[aria-label="fullwave rectified"]')).click();
		for (const kind of ['SidePlot', 'FrontPlot']) {
			const plot = await chartElement(kind);
			const { height } = await plot.getSize();
			// the middle of the plot area (inset 40 px left, 5 px right, 25 px bottom): the middle column, a middle row
			await browser().action('pointer').move({ origin: plot, x: 17, y: -12 }).perform();
			await browser().waitUntil(async () => (await tip(kind)) !== null, { timeout: WAIT, timeoutMsg: `no tooltip on ${kind}` });
			const { html, bottom, css } = await tip(kind);
			const [position, sample, value] = html.split('<br>');
			assert.equal(position, kind === 'SidePlot' ? '10.00 mm' : '0.00 mm');
			assert.match(sample, /^\d+\.\d\d μs$/);
			assert.match(value, /^(-?\d+\.\d\d|-Infinity) dB$/);
			assert.match(css, /font-size: 12px; color: rgb\(255, 255, 255\); background-color: rgb\(44, 44, 44\)/);
			if (kind === 'FrontPlot') assert.ok(bottom <= (height - 25) / 2, `the front tooltip ends at ${bottom}, below the cell`);
		}
		await browser().action('pointer').move({ origin: await browser().$('div[data-toolbar]'), x: 0, y: 0 }).perform();
	});

	it('shows a failed load in a message box and keeps the dialog open', async () => {
		const before = await browser().execute(() => window.__veltranoProbe.dialogs.calls.length);
		await loadFromDialog(browser(), 'broken');
		await browser().waitUntil(async () => (await browser().execute(() => window.__veltranoProbe.dialogs.calls.length)) > before, {
			timeout: WAIT,
			timeoutMsg: 'no message box'
		});
		const call = await browser().execute(() => window.__veltranoProbe.dialogs.calls.at(-1));
		assert.equal(call.cmd, 'plugin:dialog|message');
		assert.equal(call.args.message, 'Failed to find file, or file is invalid');
		assert.equal(await (await browser().$('#load-results-modal')).getAttribute('open'), 'true');
		await waitForCharts((c) => c.TopPlot.cells === 0, 'the plots were not emptied');
	});

	it('deletes a run: its folder, its row and its record in the project file', async () => {
		await screenshot(browser(), 'results-load-dialog', session.bench.display);
		const row = await browser().$('#load-results-modal tr[data-run="r3"]');
		await (await row.$('button=Delete')).click();
		await row.waitForExist({ reverse: true, timeout: WAIT });
		assert.equal(existsSync(project.folders.r3), false);
		await browser().waitUntil(
			() => JSON.parse(readFileSync(project.file, 'utf8')).data.postprocessor.map((r) => r.name).join() === 'r1,broken',
			{ timeout: WAIT, timeoutMsg: 'the project file still lists the deleted run' }
		);
		assert.ok(existsSync(project.folders.r1));
	});

	it('shows the raw metadata of the loaded run', async () => {
		await loadFromDialog(browser(), 'r1');
		await waitForCharts((c) => c.TopPlot.cells === 55, 'r1 was not loaded again');
		await (await browser().$('button[data-action="raw-metadata"]')).click();
		const text = await (await browser().$('#simulation-raw-info-modal textarea')).getValue();
		assert.deepEqual(JSON.parse(text).coordinates, { x: { start: 0, end: 20, increment: 2 }, y: { start: -4, end: 4, increment: 2 } });
		assert.match(text, /^\{\n  "wavespeeds": \{\n    "compressional": 5\.9,/);
		await screenshot(browser(), 'results-raw-metadata', session.bench.display);
		await browser().keys('Escape');
	});

	it('opens the loaded run\'s set-up in the preprocessor', async () => {
		await (await browser().$('button[data-action="inspect-run"]')).click();
		await waitForUrl(browser(), ORIGIN + '/preprocessor');
		const saved = path.join(home, 'Inspected.vtproj');
		await fileMenu(browser(), 'save-project-as', saved);
		await closeMenus(browser());
		await browser().waitUntil(() => existsSync(saved), { timeout: WAIT, timeoutMsg: 'the project was not saved' });
		const file = JSON.parse(readFileSync(saved, 'utf8'));
		assert.equal(file.data.tree.Method_Mesh_Size_XStart, '[4,20,2]');
		assert.deepEqual(file.data.postprocessor.map((r) => r.name), ['r1', 'broken']);
	});

	it('labels a downsampled run\'s samples where the full run shows the samples kept, the last on the last', async () => {
		// 1229 samples at factor 20 keep 61, from buckets 20.8 samples wide
		const long = writeProject(home, 'Long', [{ name: 'long', result: { x: [0, 8, 2], y: [-2, 2, 2], samples: 1229, centre: [4, 0] } }]);
		await openProjectAndResults(browser(), long.file);
		if ((await charts(browser())).length !== 4) await addCabd(browser());
		// Each kept sample: its value and the texts the signal's x axis and the side plot's y axis label it with.
		const read = () =>
			browser().execute(() => {
				const [signal, side] = ['SignalPlot', 'SidePlot'].map((kind) => window.__veltranoProbe.charts().find((c) => c.kind === kind).option);
				const x = signal.xAxis[0];
				const y = side.yAxis[0];
				return {
					values: signal.series[0].data,
					signal: x.data.map((c) => x.axisLabel.formatter(c)),
					side: y.data.map((c) => y.axisLabel.formatter(c))
				};
			});
		const loadAt = async (downsampled, samples) => {
			await (await browser().$('button[aria-label="configure simulation"]')).click();
			const enabled = await browser().$('#load-results-modal [data-downsample-enabled]');
			if ((await enabled.isSelected()) !== downsampled) await enabled.click();
			if (downsampled) assert.equal(await (await browser().$('#load-results-modal [data-downsample]')).getValue(), '20');
			await loadFromDialog(browser(), 'long');
			await waitForCharts((c) => c.SignalPlot?.cells === samples && c.SidePlot?.cells === 5 * samples, `the run was not drawn with ${samples} samples`);
			return read();
		};
		const full = await loadAt(false, 1229);
		const kept = await loadAt(true, 61);
		await screenshot(browser(), 'results-downsampled-signal', session.bench.display);

		assert.equal(kept.signal.at(-1), full.signal.at(-1), 'the last kept sample is not labelled as the last sample');
		assert.equal(kept.side.at(-1), full.side.at(-1), 'the last kept sample is not labelled as the last sample in the side plot');
		assert.equal(kept.signal[0], full.signal[0]);
		// A kept sample stands at most half a bucket from the sample it was taken from (the
		// nearest of equal value), give or take the rounding of the two labels.
		const decimals = (text) => text.split('.')[1]?.length ?? 0;
		const off = (labels) => {
			const step = Math.abs(Number(labels.full.at(-1)) - Number(labels.full[0])) / 1228;
			return kept.values.flatMap((v, i) => {
				const from = full.values.flatMap((w, s) => (w === v ? [s] : []));
				if (from.length === 0) return [`kept ${i} is no sample of the full run`];
				const [apart, s] = from.map((s) => [Math.abs(Number(labels.kept[i]) - Number(labels.full[s])), s]).sort((a, b) => a[0] - b[0])[0];
				const slack = (20.8 / 2) * step + (10 ** -decimals(labels.kept[i]) + 10 ** -decimals(labels.full[s])) / 2;
				return apart <= slack + 1e-9 ? [] : [`kept ${i} at ${labels.kept[i]}, sample ${s} at ${labels.full[s]}`];
			});
		};
		assert.deepEqual(off({ kept: kept.signal, full: full.signal }), [], 'signal labels');
		assert.deepEqual(off({ kept: kept.side, full: full.side }), [], 'side labels');
	});
});

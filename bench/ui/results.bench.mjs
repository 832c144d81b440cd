// The results page on a 101 x 101 grid of 4001 samples in the real window: an arrow key on the
// active top plot until the signal, side and front plots have drawn again, and a load until the
// CABD layout has drawn completely, each at downsampling 20 and 1, and where the time goes in
// each (host query, transfer and parse, chart work). At downsampling 1 also a held arrow key on
// the signal plot: 30 presses 30 ms apart, until the final position is drawn.
import { mkdtempSync, rmSync } from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { close, startBench } from '../../tests/e2e/harness.mjs';
import { addCabd, openProjectAndResults, writeProject } from '../../tests/e2e/results-helpers.mjs';

const GRID = 101;
const SAMPLES = 4001;
const ARROWS = Number(process.env.RESULTS_BENCH_ARROWS ?? 6);

const median = (v) => [...v].sort((a, b) => a - b)[Math.floor(v.length / 2)];
const ms = (v) => `${v.toFixed(0)} ms`;

/**
 * In the page: waits frame by frame until `ready(charts)` holds and then nothing changes for a
 * quiet spell (no option applied, no draw finished); answers when the named plots last finished
 * drawing, relative to `start`, or -1 on a timeout.
 */
const WAIT = `
	window.__benchWait = (start, kinds, ready, timeout) => new Promise((resolve) => {
		const QUIET = 400;
		let state = '';
		let since = performance.now();
		const tick = () => {
			const now = performance.now();
			const charts = window.__veltranoProbe.charts();
			const next = JSON.stringify(charts.map((c) => [c.applied, c.finished]));
			if (next !== state) {
				state = next;
				since = now;
			}
			if (now - start > timeout) return resolve(-1);
			if (ready(charts) && now - since > QUIET) {
				const done = charts.filter((c) => kinds.includes(c.kind)).map((c) => c.finishedAt);
				return resolve(done.length > 0 ? Math.max(...done) - start : 0);
			}
			requestAnimationFrame(tick);
		};
		tick();
	});
`;

async function setDownsampling(browser, factor) {
	await browser.execute(
		(factor) => {
			const box = document.querySelector('[data-downsample-enabled]');
			if (box.checked !== factor > 1) box.click();
			if (factor > 1) {
				const slider = document.querySelector('[data-downsample]');
				slider.value = String(factor);
				slider.dispatchEvent(new Event('input', { bubbles: true }));
			}
		},
		factor
	);
}

/** Clicks Load in the dialog and answers the time until all four plots have drawn the new run. */
async function timeLoad(browser, factor) {
	await (await browser.$('button[aria-label="configure simulation"]')).click();
	await setDownsampling(browser, factor);
	const kept = factor > 1 ? Math.floor(SAMPLES / factor) : SAMPLES;
	return browser.execute(
		async (kept, grid) => {
			const want = { TopPlot: grid * grid, SignalPlot: kept, SidePlot: grid * kept, FrontPlot: grid * kept };
			const start = performance.now();
			document.querySelector('#load-results-modal tr[data-run="grid"] button.btn-primary').click();
			return window.__benchWait(
				start,
				Object.keys(want),
				(charts) => charts.length === 4 && charts.every((c) => c.cells === want[c.kind] && c.finishedAt > start),
				25000
			);
		},
		kept,
		GRID
	);
}

/** One arrow key on the active top plot until A, B and D have drawn again. */
async function timeArrow(browser, key) {
	return browser.execute(async (key) => {
		const watched = ['SignalPlot', 'SidePlot', 'FrontPlot'];
		const before = Object.fromEntries(window.__veltranoProbe.charts().map((c) => [c.kind, c.applied]));
		const start = performance.now();
		window.dispatchEvent(new KeyboardEvent('keydown', { key, bubbles: true }));
		return window.__benchWait(
			start,
			watched,
			(charts) => charts.filter((c) => watched.includes(c.kind)).every((c) => c.applied > before[c.kind] && c.finishedAt > start),
			25000
		);
	}, key);
}

const HELD_PRESSES = 30;
const HELD_GAP = 30;

/**
 * A held arrow key on the active plot: `presses` key presses due `gap` ms apart (timers set all
 * at once, so that presses falling due while the page is busy wait in line as a held key's do).
 * Answers the time from the last press falling due until A, B and D have drawn the final sample.
 */
async function timeHeld(browser, presses, gap) {
	return browser.execute(
		async (presses, gap) => {
			const watched = ['SignalPlot', 'SidePlot', 'FrontPlot'];
			const start = performance.now();
			const lastDue = start + (presses - 1) * gap;
			let pressed = 0;
			await new Promise((resolve) => {
				for (let i = 0; i < presses; i++) {
					setTimeout(() => {
						window.dispatchEvent(new KeyboardEvent('keydown', { key: 'ArrowRight', bubbles: true }));
						if (++pressed === presses) resolve();
					}, i * gap);
				}
			});
			const lastPress = performance.now();
			const drawn = await window.__benchWait(lastDue, watched, () => true, 60000);
			return { lag: drawn, lastPressLate: lastPress - lastDue };
		},
		presses,
		gap
	);
}

/** The sample cursor the signal plot marks now (its marker line). */
async function signalMarker(browser) {
	return browser.execute(() => {
		const signal = window.__veltranoProbe.charts().find((c) => c.kind === 'SignalPlot');
		const lines = (signal?.option.series ?? []).flatMap((s) => s.markLine?.data ?? []);
		return lines[0]?.xAxis ?? null;
	});
}

/** The host's part: each query's round trip through the bridge, answer parsed, and its JSON size. */
async function hostParts(browser, folder, factor) {
	return browser.execute(
		async (folder, factor) => {
			const bridge = window.__VELTRANO_BRIDGE__;
			const time = async (cmd, args) => {
				const t0 = performance.now();
				const answer = await bridge.invoke(cmd, args);
				const t = performance.now() - t0;
				return { t, bytes: answer === null ? 0 : JSON.stringify(answer).length };
			};
			const load = await time('results_load', { path: folder, downsample: factor });
			const metadata = await time('loaded_results_metadata', {});
			const top = await time('loaded_results_top', {});
			const signal = await time('loaded_results_signal', { x: 50, y: 0 });
			const side = await time('loaded_results_side', { y: 0 });
			const front = await time('loaded_results_front', { x: 50 });
			return { load, metadata, top, signal, side, front };
		},
		folder,
		factor
	);
}

const home = mkdtempSync(path.join(os.tmpdir(), 'veltrano-results-bench-'));
const bench = await startBench();
let browser;
try {
	const t0 = Date.now();
	const project = writeProject(home, 'Bench', [
		{ name: 'grid', result: { x: [0, 100, 1], y: [-50, 50, 1], samples: SAMPLES, centre: [50, 0] } }
	]);
	console.log(`results page bench: ${GRID} x ${GRID} grid, ${SAMPLES} samples (files written in ${Date.now() - t0} ms)`);
	browser = await bench.launch();
	await browser.setTimeout({ script: 300000 });
	await openProjectAndResults(browser, project.file);
	await addCabd(browser);
	await browser.execute(WAIT);

	const factors = (process.env.RESULTS_BENCH_FACTORS ?? '20,1').split(',').map(Number);
	for (const factor of factors) {
		const load = await timeLoad(browser, factor);
		// make the top plot active: a click in it (the cursor moves there too), then let it settle
		await (await browser.$('section[data-plot="TopPlot"] [data-chart]')).click();
		await browser.execute(() => window.__benchWait(performance.now(), [], () => true, 25000));
		const arrows = [];
		for (let i = 0; i < ARROWS; i++) arrows.push(await timeArrow(browser, i % 2 === 0 ? 'ArrowLeft' : 'ArrowRight'));
		console.log(
			`  downsampling ${String(factor).padStart(2)}: load to complete CABD draw ${ms(load)}; ` +
				`arrow key on top to A, B, D finished: median ${ms(median(arrows))} (${arrows.map((a) => a.toFixed(0)).join(', ')} ms)`
		);
		if (factor === 1) {
			// the signal plot active: a click on its trace, then let it settle
			await (await browser.$('section[data-plot="SignalPlot"] [data-chart]')).click();
			await browser.execute(() => window.__benchWait(performance.now(), [], () => true, 25000));
			const single = [];
			for (let i = 0; i < ARROWS; i++) single.push(await timeArrow(browser, i % 2 === 0 ? 'ArrowLeft' : 'ArrowRight'));
			const from = await signalMarker(browser);
			const held = await timeHeld(browser, HELD_PRESSES, HELD_GAP);
			const to = await signalMarker(browser);
			const draw = median(single);
			console.log(
				`    held arrow key on the signal plot: one press to A, B, D finished: median ${ms(draw)}; ` +
					`${HELD_PRESSES} presses ${HELD_GAP} ms apart (marker ${from} -> ${to}): final position drawn ${ms(held.lag)} after the last press ` +
					`(the last press itself ran ${ms(held.lastPressLate)} late); goal within one press's draw: ratio ${(held.lag / draw).toFixed(2)}`
			);
			if (to !== from + HELD_PRESSES) console.log(`    (!) the marker moved by ${to - from}, not ${HELD_PRESSES}`);
		}
		console.log('    where the time goes (host query + transfer + parse, per command):');
		const parts = await hostParts(browser, project.folders.grid, factor);
		let hostTotal = 0;
		for (const [name, p] of Object.entries(parts)) {
			hostTotal += p.t;
			console.log(`      ${name.padEnd(9)} ${ms(p.t).padStart(8)}  ${(p.bytes / 1e6).toFixed(2)} MB of JSON`);
		}
		console.log(`      load: host commands ${ms(hostTotal)} of ${ms(load)}; chart work and page ${ms(load - hostTotal)}`);
		const arrowHost = parts.signal.t + parts.front.t;
		console.log(`      arrow: signal + front queries ${ms(arrowHost)} of ${ms(median(arrows))}; chart work ${ms(median(arrows) - arrowHost)}`);
	}
} finally {
	if (browser) await close(browser);
	await bench.stop();
	rmSync(home, { recursive: true, force: true });
}

// The results page on a 101 x 101 grid of 4001 samples in the real window: an arrow key on the
// active top plot until the signal, side and front plots have drawn again, and a load until the
// CABD layout has drawn completely, each at downsampling 20 and 1, and where the time goes in
// each (host query, transfer and parse, chart work). At downsampling 1 also a held arrow key on
// the signal plot: bursts of 30 presses 30 ms apart, each from its last press's delivery until the
// final position is drawn, against one press timed the same way, with the split of both.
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
const HELD_BURSTS = Number(process.env.RESULTS_BENCH_BURSTS ?? 5);

/**
 * A held arrow key on the active plot: `presses` presses of `key` due `gap` ms apart (timers set
 * all at once, so that presses falling due while the page is busy wait in line as a held key's
 * do). Timed as a single press is: from the last press's keydown (when it was delivered, not when
 * it fell due: a timer that fires late under load is the machine's delay, not the plots') until
 * A, B and D have drawn the final sample. The split: how late the last press came, the marker
 * options each plot applied in the burst, the page's animation frames that ran the plots' work,
 * and of the final lag the wait for the frame that drew the final position and that frame's work.
 */
async function timeHeld(browser, key, presses, gap) {
	return browser.execute(
		async (key, presses, gap) => {
			const watched = ['SignalPlot', 'SidePlot', 'FrontPlot'];
			const applied = () => Object.fromEntries(window.__veltranoProbe.charts().map((c) => [c.kind, c.applied]));
			const before = applied();
			// the page's animation frames (callbacks of one frame share its time) that applied options
			const frames = new Map();
			const sum = () => window.__veltranoProbe.charts().reduce((n, c) => n + c.applied, 0);
			const request = window.requestAnimationFrame;
			window.requestAnimationFrame = (run) =>
				request.call(window, (t) => {
					const t0 = performance.now();
					const n = sum();
					run(t);
					if (sum() === n) return;
					const frame = frames.get(t) ?? { at: t0 };
					frame.end = performance.now();
					frames.set(t, frame);
				});
			const start = performance.now();
			const lastDue = start + (presses - 1) * gap;
			let lastPress = 0;
			let pressed = 0;
			await new Promise((resolve) => {
				for (let i = 0; i < presses; i++) {
					setTimeout(() => {
						lastPress = performance.now();
						window.dispatchEvent(new KeyboardEvent('keydown', { key, bubbles: true }));
						if (++pressed === presses) resolve();
					}, i * gap);
				}
			});
			const lag = await window.__benchWait(lastPress, watched, () => true, 60000);
			window.requestAnimationFrame = request;
			const after = applied();
			// the frame that drew the final position: the last one that applied options
			const drawnAt = lastPress + lag;
			const drew = [...frames.values()];
			const last = drew.at(-1);
			return {
				lag,
				lastPressLate: lastPress - lastDue,
				applied: Object.fromEntries(watched.map((k) => [k, after[k] - before[k]])),
				frames: drew.length,
				frameScript: drew.length ? drew.reduce((t, f) => t + f.end - f.at, 0) / drew.length : 0,
				frameGap: drew.length > 1 ? (drew.at(-1).at - drew[0].at) / (drew.length - 1) : 0,
				frameWait: last ? last.at - lastPress : 0,
				frameWork: last ? drawnAt - last.at : 0
			};
		},
		key,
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
			// one press timed as a burst's last one is (a burst of one), with the same split
			const single = [];
			for (let i = 0; i < ARROWS; i++) single.push(await timeHeld(browser, i % 2 === 0 ? 'ArrowLeft' : 'ArrowRight', 1, HELD_GAP));
			const draw = median(single.map((s) => s.lag));
			console.log(
				`      one press: drawn ${single.map((s) => s.lag.toFixed(0)).join(', ')} ms after it ` +
					`(waiting for the frame ${single.map((s) => s.frameWait.toFixed(0)).join(', ')} ms; from its start to the draw's end ${single.map((s) => s.frameWork.toFixed(0)).join(', ')} ms)`
			);
			// bursts to and fro, so the cursor stays near where it was; the median of their lags
			const held = [];
			for (let i = 0; i < HELD_BURSTS; i++) {
				const step = i % 2 === 0 ? 1 : -1;
				const from = await signalMarker(browser);
				const burst = await timeHeld(browser, step > 0 ? 'ArrowRight' : 'ArrowLeft', HELD_PRESSES, HELD_GAP);
				const to = await signalMarker(browser);
				held.push(burst);
				const applied = Object.entries(burst.applied).map(([k, n]) => `${k} ${n}`).join(', ');
				console.log(
					`      burst ${i + 1} (marker ${from} -> ${to}): final position drawn ${ms(burst.lag)} after the last press ` +
						`(${ms(burst.frameWait)} waiting for its frame, ${ms(burst.frameWork)} from that frame's start to the draw's end; the last press ran ${ms(burst.lastPressLate)} late); ` +
						`marker options applied ${applied} in ${burst.frames} frames, ${ms(burst.frameGap)} apart on average, each running the plots' scripts ${ms(burst.frameScript)}`
				);
				if (to !== from + step * HELD_PRESSES) console.log(`    (!) the marker moved by ${to - from}, not ${step * HELD_PRESSES}`);
			}
			const lag = median(held.map((h) => h.lag));
			console.log(
				`    held arrow key on the signal plot: one press to A, B, D finished: median ${ms(draw)}; ` +
					`${HELD_BURSTS} bursts of ${HELD_PRESSES} presses ${HELD_GAP} ms apart: final position drawn, median ${ms(lag)} after the last press; ` +
					`goal within one press's draw: ratio ${(lag / draw).toFixed(2)}`
			);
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

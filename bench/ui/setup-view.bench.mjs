// The set-up view's speed in the real window (software GL under the test X server, 1200 x 800):
//   - edit to frame: from the input event of a listed leaf in the tree editor to the end of the
//     GPU work of the next frame (needs the tree editor; reported as missing otherwise);
//   - project open to frame: from the File menu's open to the end of the frame of the new scene
//     (file read, tree rebuilt, the changed objects renewed), for a beam-only change and for a
//     change of the scan and the defect;
//   - control move to frame: one wheel step of the orbit control to the end of its frame (the
//     cost of one frame of the scene);
//   - idle: frames drawn over 5 s with nothing changing (should be 0), and the CPU the whole
//     program (host and web view processes) uses with nothing changing, on the preprocessor page
//     after its first frame and on the results page with nothing loaded (the view hidden), over
//     the first 30 s and the next 30 s (the first still holds the web view's own settling after
//     the start or the navigation; the goal is judged on the next): at most 2 % of one core, at
//     most 0.5 % on the results page.
// Figures are medians over repeated runs, printed with the machine's load; nothing is asserted.
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { ORIGIN, close, startBench, waitForUrl } from '../../tests/e2e/harness.mjs';
import { idleCpuWindows } from './cpu.mjs';
import { goal } from './goals.mjs';
import {
	frames,
	hasTreeEditor,
	projectText,
	revealRow,
	settle,
	waitForFrames
} from '../../tests/e2e/setup-view-helpers.mjs';

const RUNS = 15;
const median = (xs) => {
	const s = [...xs].sort((a, b) => a - b);
	return s[Math.floor(s.length / 2)];
};
const stats = (xs) => `median ${median(xs).toFixed(1)} ms, min ${Math.min(...xs).toFixed(1)}, max ${Math.max(...xs).toFixed(1)}`;
/** Figures of timeToFrame runs: the whole time, and the frame's own draw within it. */
const fmt = (runs) =>
	`${stats(runs.map((r) => r.total))}; of which drawing the frame ${stats(runs.map((r) => r.render))} (n=${runs.length})`;

// In the page: starts `action` (a function body given as text), then waits for the next frame
// the view draws and for its GPU work to end; answers the milliseconds from the start.
async function timeToFrame(browser, action, arg) {
	return browser.execute(
		async (action, arg) => {
			const probe = window.__veltranoProbe;
			const gl = document.querySelector('[data-setup-canvas] canvas').getContext('webgl2');
			const scene = probe.scene();
			let renderStart = 0;
			let render = 0;
			// the scene's own hooks bracket the draw of the frame (shadow maps included)
			scene.onBeforeRender = () => (renderStart = performance.now());
			scene.onAfterRender = () => {
				gl.finish();
				render = performance.now() - renderStart;
			};
			const before = probe.frames();
			const t0 = performance.now();
			await new Function('arg', action)(arg);
			await new Promise((resolve, reject) => {
				const timer = setTimeout(() => reject(new Error('no frame')), 10000);
				const check = () => {
					if (probe.frames() > before) {
						clearTimeout(timer);
						gl.finish();
						resolve();
					} else requestAnimationFrame(check);
				};
				check();
			});
			const total = performance.now() - t0;
			scene.onBeforeRender = scene.onAfterRender = () => {};
			return { total, render };
		},
		action,
		arg
	);
}

const bench = await startBench();
const home = mkdtempSync(path.join(os.tmpdir(), 'veltrano-setup-bench-'));
let browser;
try {
	browser = await bench.launch();
	await waitForFrames(browser, 1);
	await settle(browser, 1000);

	console.log(`load average: ${os.loadavg().map((l) => l.toFixed(1)).join(' ')} on ${os.cpus().length} cores`);

	// idle
	const idleStart = await frames(browser);
	await new Promise((r) => setTimeout(r, 5000));
	const idleFrames = (await frames(browser)) - idleStart;
	console.log(`idle: ${idleFrames} frames over 5 s`);
	goal('set-up view frames drawn over 5 s idle = 0', String(idleFrames), idleFrames === 0);
	// With the page idle, what the program still does is the web view's own upkeep: its web process
	// measures its memory every 30 s (a read of /proc/self/smaps, 40-90 ms at its ~600 MB) and the
	// host's memory-pressure thread polls the system's memory every few seconds. A window of 20 s
	// held that measurement or not, by chance (0.1 % against 0.9 %), and its second window still
	// held the garbage collection that follows a navigation by some 20 s; a window of one whole
	// period holds one measurement, and the second starts after that collection.
	const IDLE_CPU_S = 30;
	await idleCpuWindows(bench.display, '/preprocessor', IDLE_CPU_S, 2, goal);
	await (await browser.$('a[data-tab="results"]')).click();
	await waitForUrl(browser, `${ORIGIN}/results`);
	await idleCpuWindows(bench.display, '/results (nothing loaded)', IDLE_CPU_S, 0.5, goal);
	await (await browser.$('a[data-tab="preprocessor"]')).click();
	await waitForUrl(browser, `${ORIGIN}/preprocessor`);
	await settle(browser, 1000);

	// control move to frame
	const wheel = [];
	for (let i = 0; i < RUNS; i++) {
		wheel.push(
			await timeToFrame(
				browser,
				`const dom = document.querySelector('[data-setup-canvas] canvas').parentElement;
				 dom.dispatchEvent(new WheelEvent('wheel', { deltaY: arg, clientX: 600, clientY: 400, bubbles: true, cancelable: true }));`,
				i % 2 ? 60 : -60
			)
		);
	}
	console.log(`orbit control wheel step to frame: ${fmt(wheel)}`);

	// project open to frame, in the page (the open dialog answered by the probe): alternate two
	// set-ups that differ only in the transmitter's position (the beam moves, the shadows stay),
	// then two that differ in the scan and the defect (block, grids, arrows, defect and shadows).
	const write = (name, tree) => {
		const file = path.join(home, `${name}.vtproj`);
		writeFileSync(file, projectText(name, tree));
		return file;
	};
	const cases = [
		['beam only', [write('beamA', { Transmitter_Position_X: '[5,5,1]' }), write('beamB', { Transmitter_Position_X: '[15,15,1]' })]],
		[
			'scan and defect',
			[
				write('scanA', { Method_Mesh_Size_XEnd: '[40,40,1]', Defect_Specification_Variant: '8' }),
				write('scanB', { Method_Mesh_Size_XEnd: '[60,60,1]', Defect_Specification_Variant: '1' })
			]
		]
	];
	for (const [what, files] of cases) {
		const opens = [];
		for (let i = 0; i < RUNS; i++) {
			await settle(browser, 300);
			opens.push(
				await timeToFrame(
					browser,
					`window.__veltranoProbe.dialogs.answers.push(arg);
					 document.querySelector('button[data-action="open-project"]').click();`,
					files[i % 2]
				)
			);
		}
		console.log(`project open to end of frame (${what}): ${fmt(opens)}`);
	}

	// edit to frame, through the tree editor
	if (await hasTreeEditor(browser)) {
		const leaf = 'Transmitter:Position:X';
		await revealRow(browser, leaf);
		const edits = [];
		for (let i = 0; i < RUNS; i++) {
			await settle(browser, 300);
			edits.push(
				await timeToFrame(
					browser,
					`const box = document.querySelector('[data-path="${leaf}"] [data-box="value"]');
					 box.value = String(arg);
					 box.dispatchEvent(new Event('input', { bubbles: true }));`,
					5 + (i % 2) * 10
				)
			);
		}
		console.log(`edit of ${leaf} (input event to end of frame): ${fmt(edits)}`);
	} else {
		console.log('edit to frame: not measured, the page shows no tree editor ([data-path] rows) on this build');
	}
} finally {
	if (browser) await close(browser);
	await bench.stop();
	rmSync(home, { recursive: true, force: true });
}

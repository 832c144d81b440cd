// Start of the program to the preprocessor page drawn in the real window, over several starts.
// "Start" is the program process's own start time (from /proc), "drawn" the frame in which the
// main window's layout first showed its page (a performance mark of the layout), and, where the
// page has the set-up's 3D canvas, the first moment its scene is seen to have drawn a frame.
// Also: how many page modules the first route loads and how many the results route adds, and the
// page's longest stall from its start to the 3D scene's first frame (the probe's watch: a 10 ms
// timer's longest delay), on the first start (a fresh shader cache) and on the later ones (warm).
//   cd tests/e2e && node ../../bench/ui/startup.bench.mjs [starts]
import { readFileSync, readdirSync } from 'node:fs';
import { execFileSync } from 'node:child_process';
import { binary, close, startBench } from '../../tests/e2e/harness.mjs';
import { goal } from './goals.mjs';

const starts = Number(process.argv[2] ?? 5);
const ticksPerSecond = Number(execFileSync('getconf', ['CLK_TCK']).toString().trim()) || 100;

/** Wall-clock milliseconds at which the newest program process on `display` started. */
function programStart(display) {
	const bootMs = Date.now() - Number(readFileSync('/proc/uptime', 'utf8').split(' ')[0]) * 1000;
	let newest = null;
	for (const pid of readdirSync('/proc').filter((d) => /^\d+$/.test(d))) {
		try {
			const cmdline = readFileSync(`/proc/${pid}/cmdline`, 'utf8').split('\0');
			if (cmdline[0] !== binary || !cmdline.includes('--automation')) continue;
			if (!readFileSync(`/proc/${pid}/environ`, 'utf8').split('\0').includes(`DISPLAY=${display}`)) continue;
			// Field 22 of stat, counted after the command name in parentheses.
			const stat = readFileSync(`/proc/${pid}/stat`, 'utf8');
			const ticks = Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[19]);
			const at = bootMs + (ticks / ticksPerSecond) * 1000;
			if (newest === null || at > newest) newest = at;
		} catch {
			// gone meanwhile
		}
	}
	return newest;
}

/** In the page: the wall time of the layout's first drawn frame and of the scene's first frame. */
function pageTimes() {
	return new Promise((resolve) => {
		const check = () => {
			const mark = performance.getEntriesByName('veltrano:app-frame-drawn')[0];
			const canvas = document.querySelector('[data-setup-canvas] canvas');
			const sceneDrawn = !canvas || (window.__veltranoProbe?.frames?.() ?? 0) > 0;
			if (location.pathname === '/preprocessor' && mark && sceneDrawn) {
				resolve({
					frame: performance.timeOrigin + mark.startTime,
					scene: canvas ? Date.now() : null,
					pageStart: performance.timeOrigin,
					modules: document.querySelectorAll('link[rel=modulepreload]').length
				});
			} else setTimeout(check, 2);
		};
		check();
	});
}

const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const bench = await startBench();
const toFrame = [];
const toScene = [];
const pageToFrame = [];
const stalls = [];
let modules = 0;
let resultsModules = 0;
try {
	for (let i = 0; i < starts; i++) {
		const browser = await bench.launch();
		const t = await browser.execute(pageTimes);
		const start = programStart(bench.display);
		if (start === null) throw new Error('the program process was not found');
		toFrame.push(t.frame - start);
		if (t.scene !== null) toScene.push(t.scene - start);
		pageToFrame.push(t.frame - t.pageStart);
		await browser.waitUntil(() => browser.execute(() => window.__veltranoProbe.startStall.endedAt !== null), {
			timeout: 120000,
			timeoutMsg: "the probe's stall watch did not end"
		});
		stalls.push(
			await browser.execute(() => {
				const s = window.__veltranoProbe.startStall;
				// the split: before the scene's preparation began (the page's own start) and after it
				const mark = performance.getEntriesByName('veltrano:scene-prepare-start')[0]?.startTime ?? Infinity;
				const longest = (list) => list.reduce((m, [, ms]) => Math.max(m, ms), 0);
				return { ...s, beforeScene: longest(s.stalls.filter(([at]) => at < mark)), scene: longest(s.stalls.filter(([at]) => at >= mark)) };
			})
		);
		modules = t.modules;
		if (i === 0) {
			await (await browser.$('a[data-tab="results"]')).click();
			await browser.waitUntil(() => browser.execute(() => location.pathname === '/results'), { timeout: 15000 });
			await browser.pause(300);
			resultsModules = await browser.execute(() => document.querySelectorAll('link[rel=modulepreload]').length);
		}
		await close(browser);
	}
} finally {
	await bench.stop();
}

const ms = (x) => `${Math.round(x)} ms`;
const line = (xs) => `median ${ms(median(xs))}, min ${ms(Math.min(...xs))}, max ${ms(Math.max(...xs))}; goal 3000 ms, ratio ${(median(xs) / 3000).toFixed(2)}`;
console.log(`start-up, ${starts} starts of the program:`);
console.log(`  process start to the preprocessor page drawn: ${line(toFrame)}`);
if (toScene.length) console.log(`  process start to the 3D scene's first frame seen: ${line(toScene)}`);
else console.log('  (this build draws no 3D scene on the preprocessor page)');
console.log(`  of that, the page's own part from its navigation start: median ${ms(median(pageToFrame))}`);
const warm = stalls.slice(1).map((s) => s.longestMs);
console.log(
	`  the page's longest stall from its start to the 3D scene's first frame: first start ${ms(stalls[0].longestMs)} (at ${ms(stalls[0].atMs)}), ` +
		`later starts ${warm.map(ms).join(', ')} (at ${stalls.slice(1).map((s) => ms(s.atMs)).join(', ')})`
);
console.log(
	`  of which before the scene's preparation began (the page's own start): ${stalls.map((s) => ms(s.beforeScene)).join(', ')}; ` +
		`during the scene's preparation and first frame: ${stalls.map((s) => ms(s.scene)).join(', ')}`
);
goal('process start to the preprocessor page drawn <= 3000 ms', `median ${ms(median(toFrame))}`, median(toFrame) <= 3000);
if (toScene.length) goal("process start to the 3D scene's first frame <= 3000 ms", `median ${ms(median(toScene))}`, median(toScene) <= 3000);
if (warm.length) goal("page's longest stall until the 3D scene's first frame, warm cache, <= 300 ms", `median ${ms(median(warm))} (first start ${ms(stalls[0].longestMs)})`, median(warm) <= 300);
console.log(`  page modules at start: ${modules}; after first opening Results: ${resultsModules} (+${resultsModules - modules} loaded on demand)`);

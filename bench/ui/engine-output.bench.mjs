// A chatty engine: 10^6 lines of about 60 bytes on its standard output, twice, started from the
// page with a channel that only counts them, while the page calls `log` every 20 ms. Figures: the
// host's resident memory before, at its peak and after each run, and the slowest `log` answer.
// Goals: after the first run at most 8 MB above the start, the second adds at most 2 MB; the
// slowest answer under 200 ms, printed beside the page's longest stall (a stall that falls between
// two calls delays no answer). The runs begin after the 3D scene's first frames are drawn, so the
// scene's preparation at start is not counted as the engine's.
//   cd tests/e2e && node ../../bench/ui/engine-output.bench.mjs [lines]
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { flood, removeProgram, rssKiB } from '../../tests/e2e/flood-helpers.mjs';

const { close, startBench } = await import('../../tests/e2e/harness.mjs');
const { processesOn } = await import('../../tests/e2e/journey-helpers.mjs');
const { settle, waitForFrames } = await import('../../tests/e2e/setup-view-helpers.mjs');
const { goal } = await import('./goals.mjs');

const lines = Number(process.argv[2] ?? 1e6);
const mb = (kib) => (kib / 1024).toFixed(1);
const bench = await startBench();
const dir = mkdtempSync(path.join(os.tmpdir(), 'veltrano-flood-bench-'));
let failed = false;
try {
	const browser = await bench.launch();
	await waitForFrames(browser, 1, 120000);
	await settle(browser, 1000, 120000);
	const [host] = processesOn(bench.display, ['veltrano']);
	const web = () => processesOn(bench.display, ['WebKitWebProcess']).map((p) => mb(rssKiB(p.pid))).join(', ');
	const run = async (n) => {
		writeFileSync(path.join(dir, 'flood-lines'), String(n));
		const start = Date.now();
		const r = await flood(browser, dir, host.pid, 600000);
		if (r.error || r.lines !== n || r.last !== 'Terminated') throw new Error(`the run went wrong: ${JSON.stringify(r)}`);
		return { ...r, seconds: (Date.now() - start) / 1000 };
	};
	await run(1000);
	const before = rssKiB(host.pid);
	const webBefore = web();
	const first = await run(lines);
	const afterFirst = rssKiB(host.pid);
	const second = await run(lines);
	const afterSecond = rssKiB(host.pid);
	console.log(`engine output, ${lines} lines a run`);
	console.log(`  host RSS before ${mb(before)} MB`);
	console.log(`  web processes' RSS before ${webBefore} MB, after ${web()} MB`);
	for (const [name, r, after, base] of [['first', first, afterFirst, before], ['second', second, afterSecond, afterFirst]])
		console.log(
			`  ${name} run: ${r.seconds.toFixed(1)} s, peak ${mb(r.peakKiB)} MB, after ${mb(after)} MB (+${mb(after - base)} MB, ` +
				`x${(after / base).toFixed(3)}), slowest log answer ${r.slowestLogMs} ms (at ${r.slowestAtMs} ms) of ${r.logCalls} calls, page's longest stall ${r.maxLagMs} ms (at ${r.lagAtMs} ms)`
		);
	const slowest = Math.max(first.slowestLogMs, second.slowestLogMs);
	const stall = Math.max(first.maxLagMs, second.maxLagMs);
	goal('engine output: first run adds <= 8 MB', `+${mb(afterFirst - before)} MB`, afterFirst - before <= 8 * 1024);
	goal('engine output: second run adds <= 2 MB', `+${mb(afterSecond - afterFirst)} MB`, afterSecond - afterFirst <= 2 * 1024);
	goal('engine output: slowest log answer < 200 ms', `${slowest} ms (page's longest stall ${stall} ms)`, slowest < 200);
	await close(browser);
} catch (e) {
	console.error(e);
	failed = true;
} finally {
	rmSync(dir, { recursive: true, force: true });
	removeProgram();
	await bench.stop();
}
process.exit(failed ? 1 : 0);

// A chatty engine's output goes through the host without staying there: after hundreds of
// thousands of lines the host's memory is back near where it stood, every line arrives once and in
// order before Terminated, and the host keeps answering the page's commands meanwhile.
import assert from 'node:assert/strict';
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { after, before, describe, it } from 'node:test';
import { flood, removeProgram, rssKiB } from './flood-helpers.mjs';

const { useProgram } = await import('./harness.mjs');
const { processesOn } = await import('./journey-helpers.mjs');

const LINES = 300000;

describe('an engine that floods its output', { timeout: 300000 }, () => {
	const session = useProgram();
	let dir;
	let host;
	before(() => {
		dir = mkdtempSync(path.join(os.tmpdir(), 'veltrano-flood-run-'));
		[host] = processesOn(session.bench.display, ['veltrano']);
		assert.ok(host, 'the program runs');
	});
	after(() => {
		rmSync(dir, { recursive: true, force: true });
		removeProgram();
	});

	const run = async (lines) => {
		writeFileSync(path.join(dir, 'flood-lines'), String(lines));
		const r = await flood(session.browser, dir, host.pid);
		assert.equal(r.error, undefined, r.error);
		assert.deepEqual([r.lines, r.errLines, r.last, r.afterTerminated], [lines, 1, 'Terminated', 0]);
		return r;
	};

	it('leaves the host near the memory it had, run after run, and answers meanwhile', async () => {
		// A small run first, so what every run needs once (threads, caches) is in place.
		await run(1000);
		const start = rssKiB(host.pid);
		const first = await run(LINES);
		const afterFirst = rssKiB(host.pid);
		const second = await run(LINES);
		const afterSecond = rssKiB(host.pid);
		const mb = (kib) => Math.round(kib / 1024);
		const figures = `host RSS ${mb(start)} -> ${mb(afterFirst)} -> ${mb(afterSecond)} MB (peaks ${mb(first.peakKiB)}, ${mb(second.peakKiB)}); slowest log answer ${first.slowestLogMs} / ${second.slowestLogMs} ms`;
		console.log(figures);
		// Generous bounds: a host that kept every line would grow by well over 100 MB a run.
		assert.ok(afterFirst - start < 48 * 1024, figures);
		assert.ok(afterSecond - afterFirst < 24 * 1024, figures);
		assert.ok(first.logCalls > 0 && second.logCalls > 0, figures);
	});
});

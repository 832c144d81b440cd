// A chatty engine: the program runs from a copy of the build whose "Qlion6" is a script that prints
// as many lines of about 60 bytes to its standard output as the file "flood-lines" in its working
// folder says, then one line to its error stream. Import this before the harness: it points VELTRANO_BINARY at the copy.
import { chmodSync, copyFileSync, mkdtempSync, readFileSync, rmSync, symlinkSync, writeFileSync } from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const build = process.env.VELTRANO_BINARY
	? path.dirname(process.env.VELTRANO_BINARY)
	: path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../../build');

export const programDir = mkdtempSync(path.join(os.tmpdir(), 'veltrano-flood-'));
copyFileSync(path.join(build, 'veltrano'), path.join(programDir, 'veltrano'));
chmodSync(path.join(programDir, 'veltrano'), 0o755);
symlinkSync(path.join(build, 'resources'), path.join(programDir, 'resources'));
writeFileSync(
	path.join(programDir, 'Qlion6'),
	`#!/bin/sh
exec awk -v n="$(cat flood-lines)" 'BEGIN {
  for (i = 1; i <= n; i++) printf "%09d a line of output from a chatty engine, ~60 bytes\\n", i
  print "the last words" > "/dev/stderr"
}'
`
);
chmodSync(path.join(programDir, 'Qlion6'), 0o755);
process.env.VELTRANO_BINARY = path.join(programDir, 'veltrano');

export function removeProgram() {
	rmSync(programDir, { recursive: true, force: true });
}

/** The resident memory of a process in KiB, from /proc. */
export function rssKiB(pid) {
	const m = /^VmRSS:\s+(\d+) kB$/m.exec(readFileSync(`/proc/${pid}/status`, 'utf8'));
	return m ? Number(m[1]) : NaN;
}

/**
 * Starts the flooding engine from the page with a channel that only counts what it gets, and
 * calls `log` every 20 ms meanwhile. Answers, once Terminated has come, {lines, errLines, last,
 * afterTerminated, slowestLogMs, slowestAtMs (when the slowest call began, from the start), logCalls,
 * peakKiB} (peakKiB: the highest resident memory of the
 * process `pid` seen meanwhile); lines are counted whether messages come one by one or in batches.
 */
export async function flood(browser, cwd, pid, timeout = 240000) {
	const started = await browser.execute(async (cwd) => {
		const bridge = window.__VELTRANO_BRIDGE__;
		const state = { lines: 0, errLines: 0, last: null, afterTerminated: 0, slowestLogMs: 0, slowestAtMs: 0, logCalls: 0, done: false };
		const begun = performance.now();
		state.maxLagMs = 0;
		let lastTick = performance.now();
		const lag = setInterval(() => {
			const now = performance.now();
			if (now - lastTick - 10 > state.maxLagMs) [state.maxLagMs, state.lagAtMs] = [Math.round(now - lastTick - 10), Math.round(lastTick - begun)];
			lastTick = now;
			if (state.done) clearInterval(lag);
		}, 10);
		window.__flood = state;
		const take = (e) => {
			if (state.last === 'Terminated') state.afterTerminated++;
			state.last = e.event;
			if (e.event === 'Stdout') state.lines++;
			else if (e.event === 'Stderr') state.errLines++;
			else if (e.event === 'Terminated') setTimeout(() => (state.done = true), 200);
		};
		const { id } = bridge.channel((m) => (Array.isArray(m) ? m.forEach(take) : take(m)));
		(async () => {
			while (state.last !== 'Terminated') {
				const start = performance.now();
				await bridge.invoke('log', { message: 'still here', level: 'info' });
				const took = Math.round(performance.now() - start);
				if (took > state.slowestLogMs) [state.slowestLogMs, state.slowestAtMs] = [took, Math.round(start - begun)];
				state.logCalls++;
				await new Promise((r) => setTimeout(r, 20));
			}
		})();
		try {
			await bridge.invoke('plugin:shell|spawn', { program: 'binaries/Qlion6', args: [], options: { cwd, sidecar: true }, onEvent: id });
			return null;
		} catch (e) {
			return String(e);
		}
	}, cwd);
	if (started !== null) return { error: started };
	let peakKiB = 0;
	const end = Date.now() + timeout;
	for (;;) {
		peakKiB = Math.max(peakKiB, rssKiB(pid));
		const state = await browser.execute(() => window.__flood);
		if (state.done) return { ...state, peakKiB };
		if (Date.now() > end) return { error: `no Terminated after ${timeout} ms: ${JSON.stringify(state)}` };
		await new Promise((r) => setTimeout(r, 250));
	}
}

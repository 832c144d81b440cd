// CPU time of the whole program (the host process and every process under it: the web view's
// web, network and GPU processes) read from /proc, for the idle figures of the page benches.
import { execFileSync } from 'node:child_process';
import { readFileSync, readdirSync } from 'node:fs';
import { binary } from '../../tests/e2e/harness.mjs';

const ticksPerSecond = Number(execFileSync('getconf', ['CLK_TCK']).toString().trim()) || 100;

/** Fields of /proc/<pid>/stat after the command name, or null for a process gone meanwhile. */
function stat(pid) {
	try {
		const text = readFileSync(`/proc/${pid}/stat`, 'utf8');
		return text.slice(text.lastIndexOf(')') + 2).split(' ');
	} catch {
		return null;
	}
}

/** The program's process on the bench's X display and all its descendants. */
function programTree(display) {
	const pids = readdirSync('/proc').filter((d) => /^\d+$/.test(d));
	const parent = new Map();
	let root = null;
	for (const pid of pids) {
		const s = stat(pid);
		if (!s) continue;
		parent.set(pid, s[1]);
		if (root) continue;
		try {
			const cmdline = readFileSync(`/proc/${pid}/cmdline`, 'utf8').split('\0');
			if (cmdline[0] !== binary || !cmdline.includes('--automation')) continue;
			if (!readFileSync(`/proc/${pid}/environ`, 'utf8').split('\0').includes(`DISPLAY=${display}`)) continue;
			root = pid;
		} catch {
			// gone meanwhile, or not ours to read
		}
	}
	if (!root) throw new Error(`no program process on display ${display}`);
	const tree = new Set([root]);
	for (let grew = true; grew; ) {
		grew = false;
		for (const [pid, ppid] of parent) {
			if (!tree.has(pid) && tree.has(ppid)) {
				tree.add(pid);
				grew = true;
			}
		}
	}
	return [...tree];
}

/** Seconds of CPU (user + system) each process of the tree has used so far. */
function cpuSeconds(pids) {
	const out = new Map();
	for (const pid of pids) {
		const s = stat(pid);
		if (s) out.set(pid, (Number(s[11]) + Number(s[12])) / ticksPerSecond);
	}
	return out;
}

/**
 * The program's CPU use over `seconds` of wall time, as a percentage of one core, for the whole
 * tree and for each process in it (by command name).
 */
export async function idleCpu(display, seconds) {
	const pids = programTree(display);
	const before = cpuSeconds(pids);
	const t0 = performance.now();
	await new Promise((r) => setTimeout(r, seconds * 1000));
	const after = cpuSeconds(pids);
	const wall = (performance.now() - t0) / 1000;
	const each = [];
	let total = 0;
	for (const [pid, used] of after) {
		const delta = used - (before.get(pid) ?? used);
		total += delta;
		let name = pid;
		try {
			name = readFileSync(`/proc/${pid}/comm`, 'utf8').trim();
		} catch {
			// gone meanwhile
		}
		each.push(`${name} ${((delta / wall) * 100).toFixed(2)} %`);
	}
	return { percent: (total / wall) * 100, each };
}

/** A line for the bench's output: the figure against its goal. */
export const cpuLine = (where, seconds, { percent, each }, goal) =>
	`idle CPU on ${where} over ${seconds} s: ${percent.toFixed(2)} % of one core (goal: at most ${goal} %; ${each.join(', ')})`;

/**
 * The idle CPU over two windows of `seconds` one after the other, from now: the first still holds
 * the web view's own settling after a start or a navigation, the second is the settled figure the
 * goal is judged on. Prints both; answers them.
 */
export async function idleCpuWindows(display, where, seconds, limit, goal) {
	const first = await idleCpu(display, seconds);
	console.log(cpuLine(`${where} (first window)`, seconds, first, limit));
	const settled = await idleCpu(display, seconds);
	console.log(cpuLine(`${where} (the next window, settled)`, seconds, settled, limit));
	goal(`idle CPU on ${where} (settled, ${seconds}-${2 * seconds} s) <= ${limit} % of a core`, `${settled.percent.toFixed(2)} % (first ${seconds} s: ${first.percent.toFixed(2)} %)`, settled.percent <= limit);
	return { first, settled };
}

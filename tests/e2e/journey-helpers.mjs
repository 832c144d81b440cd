// Helpers for the whole-program journey: what the pages hold (the tree as shown, the run list the
// load dialog lists), what each window met (errors, requests), and the processes a program left.
import { readFileSync, readdirSync } from 'node:fs';
import path from 'node:path';
import { close, waitFor, windowsGone } from './harness.mjs';

export { waitFor } from './harness.mjs';

export const ENGINES = ['Qlion6', 'QuellionLight'];

/**
 * Every leaf of the tree editor, read after opening every group; groups that were closed are
 * closed again, so the page looks as before. Answers {key: {kind, value, end?, increment?}} with
 * the file's keys (the path's parts joined by "_").
 */
export function shownTree(browser) {
	return browser.execute(async () => {
		const tick = () => new Promise((r) => requestAnimationFrame(() => r()));
		const opened = [];
		for (let round = 0; round < 20; round++) {
			const closed = [...document.querySelectorAll('[data-header][aria-expanded="false"]')];
			if (closed.length === 0) break;
			for (const header of closed) {
				opened.push(header.closest('[data-path]').dataset.path);
				header.click();
			}
			await tick();
		}
		const leaves = {};
		for (const row of document.querySelectorAll('[data-path]')) {
			const kind = row.dataset.kind;
			const key = row.dataset.path.replaceAll(':', '_');
			if (kind === 'number') {
				const box = (name) => row.querySelector(`[data-box="${name}"]`)?.value;
				const leaf = { kind, value: box('value') };
				if (row.querySelector('[data-box="end"]')) Object.assign(leaf, { end: box('end'), increment: box('increment') });
				leaves[key] = leaf;
			} else if (kind === 'boolean') {
				leaves[key] = { kind, value: row.querySelector('input[type=checkbox]').checked };
			} else if (kind === 'select') {
				leaves[key] = { kind, value: row.querySelector('select').selectedOptions[0]?.textContent.trim() };
			}
		}
		// Close again from the innermost out.
		for (const p of opened.reverse()) {
			const header = document.querySelector(`[data-path="${p}"] > [data-header], [data-path="${p}"] [data-header]`);
			if (header?.getAttribute('aria-expanded') === 'true') header.click();
		}
		await tick();
		return leaves;
	});
}

/** The differences between the leaves shown and a project file's tree (an empty list when equal). */
export function treeDifferences(shown, fileTree) {
	const out = [];
	for (const [key, leaf] of Object.entries(shown)) {
		if (!(key in fileTree)) {
			out.push(`${key} is shown but not in the file`);
			continue;
		}
		const text = fileTree[key];
		if (leaf.kind === 'number') {
			const [value, end, increment] = JSON.parse(text);
			if (Number(leaf.value) !== value) out.push(`${key}: shown ${leaf.value}, saved ${value}`);
			if (leaf.end !== undefined && (Number(leaf.end) !== end || Number(leaf.increment) !== increment)) {
				out.push(`${key}: shown end ${leaf.end} and increment ${leaf.increment}, saved ${end} and ${increment}`);
			}
		} else if (leaf.kind === 'boolean' && String(leaf.value) !== text) {
			out.push(`${key}: shown ${leaf.value}, saved ${text}`);
		}
	}
	return out;
}

/** Every window's errors and requests to other schemes, switching back to `home` afterwards. */
export async function windowTroubles(browser, home) {
	const found = [];
	for (const handle of await browser.getWindowHandles()) {
		await browser.switchToWindow(handle);
		const { url, errors, requests } = await browser.execute(() => ({
			url: location.href,
			errors: window.__veltranoProbe?.errors ?? ['no automation probe'],
			// Loads from the program's own scheme are not listed, so every entry is one that left it.
			requests: performance.getEntriesByType('resource').map((e) => e.name).filter((n) => !n.startsWith('veltrano://'))
		}));
		for (const e of errors) found.push(`${url}: error ${e}`);
		for (const r of requests) found.push(`${url}: request to ${r}`);
	}
	await browser.switchToWindow(home);
	return found;
}

/** Lets each window keep every resource timing entry (the default keeps 250). */
export async function keepAllRequests(browser, home) {
	for (const handle of await browser.getWindowHandles()) {
		await browser.switchToWindow(handle);
		await browser.execute(() => performance.setResourceTimingBufferSize(1e6));
	}
	await browser.switchToWindow(home);
}

/** Processes started on the X display `display` whose program is one of `names`: [{pid, name}]. */
export function processesOn(display, names) {
	const found = [];
	for (const pid of readdirSync('/proc').filter((d) => /^\d+$/.test(d))) {
		try {
			const program = readFileSync(`/proc/${pid}/cmdline`, 'utf8').split('\0')[0];
			const name = path.basename(program);
			if (!names.includes(name)) continue;
			if (!readFileSync(`/proc/${pid}/environ`, 'utf8').split('\0').includes(`DISPLAY=${display}`)) continue;
			found.push({ pid: Number(pid), name });
		} catch {
			// gone meanwhile, or not ours to read
		}
	}
	return found;
}

/**
 * Waits until the program has quit with its windows, ends the driver's session, and waits until
 * neither the program nor an engine is left running on the display.
 */
export async function waitForQuit(bench, browser) {
	await browser.waitUntil(() => windowsGone(browser), { timeout: 30000, timeoutMsg: 'the program did not quit' });
	await close(browser);
	await waitFor(() => processesOn(bench.display, ['veltrano', ...ENGINES]), (left) => left.length === 0, (left) => `left running: ${JSON.stringify(left)}`, 30000);
}

/** Starts the program again once the driver has let the ended session go. */
export async function relaunch(bench) {
	for (let attempt = 1; ; attempt++) {
		try {
			return await bench.launch();
		} catch (e) {
			if (attempt >= 20 || !/active sessions/i.test(String(e?.message ?? e))) throw e;
			await new Promise((r) => setTimeout(r, 1000));
		}
	}
}

/** The parent of each process: pid -> ppid. */
function parents() {
	const out = new Map();
	for (const pid of readdirSync('/proc').filter((d) => /^\d+$/.test(d))) {
		try {
			// The name in brackets may hold spaces: the fields after its closing bracket count.
			const stat = readFileSync(`/proc/${pid}/stat`, 'utf8');
			out.set(Number(pid), Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]));
		} catch {
			// gone meanwhile
		}
	}
	return out;
}

/** The web processes below the program `pid` (through any sandbox between them). */
export function webProcessesOf(pid) {
	const tree = parents();
	const below = (p) => {
		for (let at = tree.get(p); at !== undefined && at > 1; at = tree.get(at)) if (at === pid) return true;
		return false;
	};
	return [...tree.keys()].filter((p) => {
		try {
			return below(p) && readFileSync(`/proc/${p}/comm`, 'utf8').trim().startsWith('WebKitWebProces');
		} catch {
			return false;
		}
	});
}

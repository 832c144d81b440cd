// Helpers for the journeys through the main window's frame and the console window: the File
// menu with its driven dialogs, the centre field, pictures of one window, and (from the harness)
// the window manager for the tests of the window buttons (without one, X ignores maximize and
// minimize).
import { execFile } from 'node:child_process';
import { mkdirSync } from 'node:fs';
import path from 'node:path';
import { ORIGIN, WAIT, invoke, repoRoot } from './harness.mjs';

export { startWindowManager } from './harness.mjs';

export const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

/** Opens a menu ("file", "help") if it is closed. */
export async function openMenu(browser, menu) {
	const open = await browser.execute((m) => document.querySelector(`summary[data-menu="${m}"]`)?.parentElement?.open === true, menu);
	if (!open) await (await browser.$(`summary[data-menu="${menu}"]`)).click();
	await browser.waitUntil(() => browser.execute((m) => document.querySelector(`summary[data-menu="${m}"]`)?.parentElement?.open === true, menu), {
		timeout: WAIT,
		timeoutMsg: `the ${menu} menu did not open`
	});
}

export async function menuIsOpen(browser, menu) {
	return browser.execute((m) => document.querySelector(`summary[data-menu="${m}"]`)?.parentElement?.open === true, menu);
}

/** Clicks an entry of the File menu; `answer`, when given, is what the next file dialog answers. */
export async function fileMenu(browser, action, answer) {
	if (answer !== undefined) await browser.execute((a) => window.__veltranoProbe.dialogs.answers.push(a), answer);
	await openMenu(browser, 'file');
	await (await browser.$(`button[data-action="${action}"]`)).click();
}

/** Closes open disclosure menus (the frame's File menu stays open after a choice). */
export async function closeMenus(browser) {
	await browser.execute(() => document.querySelectorAll('details[open]').forEach((d) => d.removeAttribute('open')));
}

export function dialogCalls(browser) {
	return browser.execute(() => window.__veltranoProbe.dialogs.calls.map((c) => ({ cmd: c.cmd, args: c.args })));
}

/** What the title bar's centre shows: {kind: "name", text} or {kind: "bar", value}. */
export function centre(browser) {
	return browser.execute(() => {
		const el = document.querySelector('[data-centre]');
		if (!el) return null;
		const kind = el.getAttribute('data-centre');
		return kind === 'bar' ? { kind, value: Number(el.value) } : { kind, text: el.textContent.trim() };
	});
}

/**
 * From now on, records every form the centre takes as it changes, so that a short run's bar is not
 * missed; `centreSeen` answers them: "name:<text>", "bar:<value>" or "none".
 */
export async function recordCentre(browser) {
	await browser.execute(() => {
		const seen = (window.__centreSeen = []);
		const record = () => {
			const el = document.querySelector('[data-centre]');
			const now = el ? `${el.getAttribute('data-centre')}:${el.getAttribute('data-centre') === 'bar' ? el.value : el.textContent.trim()}` : 'none';
			if (seen.at(-1) !== now) seen.push(now);
		};
		new MutationObserver(record).observe(document.querySelector('[data-centre-field]'), {
			subtree: true,
			childList: true,
			attributes: true,
			characterData: true
		});
		record();
	});
}

export const centreSeen = (browser) => browser.execute(() => window.__centreSeen);

export async function waitForCentreName(browser, text, timeout = WAIT) {
	await browser.waitUntil(async () => (await centre(browser))?.text === text, {
		timeout,
		timeoutMsg: `the title bar did not show "${text}"`
	});
}

export function theme(browser) {
	return browser.execute(() => document.querySelector('[data-root-layout]')?.getAttribute('data-theme') ?? null);
}

/** Opens the console window as the preprocessor page's button does, and switches to it. */
export async function openConsole(browser) {
	const main = await browser.getWindowHandle();
	const r = await invoke(browser, 'plugin:webview|create_webview_window', { label: 'console', title: 'Console', decorations: false, url: '/console' });
	if (!r.ok) throw new Error(`the console window did not open: ${r.error}`);
	await browser.waitUntil(async () => (await browser.getWindowHandles()).length === 2, { timeout: WAIT, timeoutMsg: 'no second window' });
	for (const handle of await browser.getWindowHandles()) {
		if (handle === main) continue;
		await browser.switchToWindow(handle);
		await browser.waitUntil(async () => (await browser.getUrl()) === `${ORIGIN}/console`, { timeout: WAIT });
		await browser.waitUntil(() => browser.execute(() => !!document.querySelector('[data-window-layout]')), { timeout: WAIT });
		return { main, console: handle };
	}
	throw new Error('the console window was not found');
}

export function logMessages(browser) {
	return browser.execute(() => [...document.querySelectorAll('[data-log-message]')].map((e) => e.textContent));
}

/** A picture of the calling window only, from the X screen (the user's view). */
export async function windowShot(bench, browser, name) {
	const pos = await invoke(browser, 'plugin:window|outer_position', {});
	const size = await invoke(browser, 'plugin:window|outer_size', {});
	if (!pos.ok || !size.ok) return bench.screenshot(browser, name);
	await browser.execute(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(() => r(true)))));
	const dir = path.join(repoRoot, 'tests', 'e2e', 'artifacts');
	mkdirSync(dir, { recursive: true });
	const file = path.join(dir, `${name}.png`);
	const { x, y } = pos.value;
	const { width, height } = size.value;
	const ok = await new Promise((resolve) => {
		execFile('import', ['-display', bench.display, '-window', 'root', '-crop', `${width}x${height}+${x}+${y}`, '+repage', file], (e) => resolve(!e));
	});
	return ok ? file : bench.screenshot(browser, name);
}

/**
 * Clicks a button that closes the window it is in: the driver may lose the window (or the whole
 * program) before it answers, so the caller checks that the window went away.
 */
export async function clickClosing(browser, selector) {
	const button = await browser.$(selector);
	await button.waitForExist({ timeout: WAIT });
	try {
		await button.click();
	} catch (e) {
		if (!/no such window|unknown error|session|closed|ECONNREFUSED|terminated/i.test(String(e?.message ?? e))) throw e;
	}
}

// The host's native dialogs (GTK file choosers and message boxes) answered as a user answers them:
// key presses sent through the X server's XTEST extension by xdotool (one of the project's Debian
// packages). The pages send their dialog calls to the host only once a journey asks for it with
// `useNativeDialogs`; otherwise the probe answers them.
import { execFile } from 'node:child_process';
import { WAIT } from './harness.mjs';

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

function xdotool(display, args) {
	return new Promise((resolve, reject) => {
		execFile('xdotool', args, { env: { ...process.env, DISPLAY: display } }, (error, stdout, stderr) => {
			if (error?.code === 'ENOENT') reject(new Error('xdotool is missing (it comes with the project\'s Debian packages: make deps)'));
			// "search" ends with 1 when no window matches.
			else if (error && !(args[0] === 'search' && error.code === 1)) reject(new Error(`xdotool ${args.join(' ')}: ${stderr || error.message}`));
			else resolve(stdout);
		});
	});
}

const exactly = (title) => `^${title.replace(/[.*+?^${}()|[\]\\]/g, '\\$&')}$`;

/** The X ids of the shown windows titled `title`. */
async function shownWindows(display, title) {
	const out = await xdotool(display, ['search', '--onlyvisible', '--name', exactly(title)]);
	return out.split('\n').filter(Boolean);
}

/** From now on (in the window's current document), the page's dialog calls reach the host. */
export async function useNativeDialogs(browser) {
	await browser.execute(() => {
		window.__veltranoProbe.dialogs.passThrough = true;
	});
}

/**
 * Waits until a native window titled `title` is shown, other than those of `except` (X ids: the
 * chooser a question follows, titled alike); answers its X id.
 */
export async function waitForNativeWindow(display, title, timeout = WAIT, except = []) {
	const end = Date.now() + timeout;
	for (;;) {
		const id = (await shownWindows(display, title)).find((w) => !except.includes(w));
		if (id) return id;
		if (Date.now() > end) throw new Error(`no native window "${title}" was shown`);
		await sleep(100);
	}
}

/**
 * Gives the window the keyboard and sends it key presses, as a user would: `steps` are texts to
 * type ({type: "..."}) and key names to press ({key: "ctrl+l"}), in order.
 */
export async function keysTo(display, id, steps) {
	await xdotool(display, ['windowfocus', '--sync', id]);
	for (const step of steps) {
		if (step.type !== undefined) await xdotool(display, ['type', '--delay', '25', '--', step.type]);
		else await xdotool(display, ['key', '--', step.key]);
	}
}

/**
 * Presses `key` in the native window `id` (titled `title`) until it closes. A file chooser drops
 * the Return that comes while it still reads the folder of a typed path, so a press that leaves the
 * window open is repeated.
 */
export async function closeWith(display, title, id, key = 'Return', timeout = WAIT) {
	const end = Date.now() + timeout;
	const shown = async () => (await shownWindows(display, title)).includes(id);
	for (;;) {
		// Focused right before each press, so that no press lands in the window below once this one has gone.
		try {
			await keysTo(display, id, [{ key }]);
		} catch (e) {
			if (!(await shown())) return; // it closed after the last look
			throw e;
		}
		const again = Date.now() + 1000;
		while (Date.now() < again) {
			if (!(await shown())) return;
			await sleep(100);
		}
		if (Date.now() > end) throw new Error(`the native window "${title}" stayed open`);
	}
}

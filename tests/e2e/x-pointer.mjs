// A person's pointer and keys on the bench's X screen, sent through the X server's XTEST extension
// by xdotool, and what the window manager makes of them: a window's place and size, its state.
import { execFile } from 'node:child_process';
import { WAIT } from './harness.mjs';

export { waitFor } from './harness.mjs';

export const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

export function xdo(display, ...args) {
	return new Promise((resolve, reject) => {
		execFile('xdotool', args.map(String), { env: { ...process.env, DISPLAY: display } }, (error, stdout, stderr) => {
			if (error?.code === 'ENOENT') reject(new Error('xdotool is missing (it comes with the project\'s Debian packages: make deps)'));
			// "search" ends with 1 when no window matches.
			else if (error && !(args[0] === 'search' && error.code === 1)) reject(new Error(`xdotool ${args.join(' ')}: ${stderr || error.message}`));
			else resolve(stdout.trim());
		});
	});
}

const exactly = (title) => `^${title.replace(/[.*+?^${}()|[\]\\]/g, '\\$&')}$`;

/** The X id of the one shown window titled `title`, once it is there. */
export async function windowNamed(display, title, timeout = WAIT) {
	const end = Date.now() + timeout;
	for (;;) {
		const ids = (await xdo(display, 'search', '--onlyvisible', '--name', exactly(title))).split('\n').filter(Boolean);
		if (ids.length === 1) return ids[0];
		if (Date.now() > end) throw new Error(`${ids.length} shown windows are titled "${title}"`);
		await sleep(100);
	}
}

/** {x, y, width, height} of a window on the screen, as the window manager placed it. */
export async function geometry(display, id) {
	const out = await xdo(display, 'getwindowgeometry', '--shell', id);
	const v = Object.fromEntries(out.split('\n').map((l) => l.split('=')));
	return { x: Number(v.X), y: Number(v.Y), width: Number(v.WIDTH), height: Number(v.HEIGHT) };
}

/** The window manager's state atoms of a window (_NET_WM_STATE_MAXIMIZED_VERT, ...). */
export function netState(display, id) {
	return new Promise((resolve, reject) => {
		execFile('xprop', ['-display', display, '-id', id, '_NET_WM_STATE'], (error, stdout) => {
			if (error) return reject(error);
			resolve(stdout.includes('=') ? stdout.split('=')[1].split(',').map((s) => s.trim()).filter(Boolean) : []);
		});
	});
}

export async function isMaximized(display, id) {
	const state = await netState(display, id);
	return state.includes('_NET_WM_STATE_MAXIMIZED_VERT') && state.includes('_NET_WM_STATE_MAXIMIZED_HORZ');
}

/**
 * Presses the first button at `from`, moves the pointer to `to` in `steps` moves and, once
 * `reached()` holds for what `probe()` answers, lets go. The window manager may take the
 * pointer a little after the press, so the last move is repeated (one pixel off and back)
 * until the window has followed it.
 */
export async function dragTo(display, from, to, probe, reached, { steps = 6, timeout = WAIT } = {}) {
	// One xdotool run: its requests reach the X server in order.
	await xdo(display, 'mousemove', from.x, from.y, 'mousedown', 1);
	try {
		for (let i = 1; i <= steps; i++) {
			const x = Math.round(from.x + ((to.x - from.x) * i) / steps);
			const y = Math.round(from.y + ((to.y - from.y) * i) / steps);
			await xdo(display, 'mousemove', x, y);
			await sleep(30);
		}
		const end = Date.now() + timeout;
		let last;
		for (;;) {
			last = await probe();
			if (reached(last)) return last;
			if (Date.now() > end) throw new Error(`the window did not follow the pointer (last: ${JSON.stringify(last)})`);
			await xdo(display, 'mousemove', to.x + 1, to.y);
			await xdo(display, 'mousemove', to.x, to.y);
			await sleep(100);
		}
	} finally {
		await xdo(display, 'mouseup', 1);
	}
}

/** The screen point at the middle of the element `selector` finds in the page of window `id`. */
export async function elementCentre(display, id, browser, selector) {
	const g = await geometry(display, id);
	const r = await browser.execute((s) => document.querySelector(s).getBoundingClientRect().toJSON(), selector);
	return { x: g.x + Math.round(r.x + r.width / 2), y: g.y + Math.round(r.y + r.height / 2) };
}

/** A person's click at a point of the screen. */
export async function clickAt(display, at) {
	await xdo(display, 'mousemove', at.x, at.y, 'click', 1);
}

/** A person's double click at a point of the screen. */
export async function doubleClick(display, at) {
	await xdo(display, 'mousemove', at.x, at.y, 'click', '--repeat', 2, '--delay', 80, 1);
}

/** The X ids of the pop-up menus shown on the screen (a toolkit's menu, such as the web view's own). */
export async function shownMenus(display) {
	const ids = (await xdo(display, 'search', '--onlyvisible', '--name', '')).split('\n').filter(Boolean);
	const menus = [];
	for (const id of ids) {
		const type = await new Promise((resolve) => {
			execFile('xprop', ['-display', display, '-id', id, '_NET_WM_WINDOW_TYPE'], (error, stdout) => resolve(error ? '' : stdout));
		});
		if (type.includes('_NET_WM_WINDOW_TYPE_POPUP_MENU')) menus.push(id);
	}
	return menus;
}

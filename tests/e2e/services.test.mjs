// The platform services' journeys: the permission table admits the granted commands from the
// windows "main" and "console" and refuses everything else with its exact text; the console
// window opens once, can call the same commands, and its end is reported to the other windows.
import assert from 'node:assert/strict';
import { existsSync, mkdtempSync, readFileSync, rmSync } from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { after, before, describe, it } from 'node:test';
import { ORIGIN, RUN_WAIT, WAIT, binary, invoke, useProgram } from './harness.mjs';

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// Subscribes the current page to a host event; the messages collect in window.__heard.
async function listenIn(browser, event) {
	const r = await browser.execute(async (event) => {
		window.__heard ??= [];
		const b = window.__VELTRANO_BRIDGE__;
		const { id } = b.channel((m) => window.__heard.push(m));
		try {
			return [true, await b.invoke('plugin:event|listen', { event, handler: id })];
		} catch (e) {
			return [false, String(e)];
		}
	}, event);
	assert.equal(r[0], true, r[1]);
}

async function heard(browser, event, timeout = WAIT) {
	const end = Date.now() + timeout;
	while (Date.now() < end) {
		const all = await browser.execute(() => window.__heard ?? []);
		const found = all.filter((m) => m.event === event);
		if (found.length) return found;
		await sleep(100);
	}
	return [];
}

async function switchToLabelled(browser, url) {
	for (const handle of await browser.getWindowHandles()) {
		await browser.switchToWindow(handle);
		if ((await browser.getUrl()) === url) return handle;
	}
	throw new Error(`no window shows ${url}`);
}

describe('the permission table and the platform services', () => {
	const session = useProgram();
	let dir;
	before(async () => {
		dir = mkdtempSync(path.join(os.tmpdir(), 'veltrano-services-'));
	});
	after(async () => {
		rmSync(dir, { recursive: true, force: true });
	});

	it('runs granted commands from the main window', async () => {
		const file = path.join(dir, 'sub', '.vtcache');
		assert.deepEqual(await invoke(session.browser, 'plugin:fs|mkdir', { path: path.dirname(file), options: { recursive: true } }), { ok: true, value: null });
		assert.deepEqual(await invoke(session.browser, 'plugin:fs|write_text_file', { path: file, contents: 'ü', options: {} }), { ok: true, value: null });
		assert.equal(readFileSync(file, 'utf8'), 'ü');
		assert.deepEqual(await invoke(session.browser, 'plugin:fs|read_text_file', { path: file, options: {} }), { ok: true, value: 'ü' });
		assert.deepEqual(await invoke(session.browser, 'plugin:path|join', { paths: [dir, 'sub'] }), { ok: true, value: path.join(dir, 'sub') });
		assert.deepEqual(await invoke(session.browser, 'plugin:path|extname', { path: file }), { ok: false, error: `Couldn't get the extension of ${file}` });
		assert.deepEqual(await invoke(session.browser, 'plugin:app|version', {}), { ok: true, value: '0.0.0' });
		assert.deepEqual(await invoke(session.browser, 'plugin:os|os_type', {}), { ok: true, value: 'linux' });
		assert.deepEqual(await invoke(session.browser, 'plugin:window|is_maximized', {}), { ok: true, value: false });
		assert.deepEqual(await invoke(session.browser, 'plugin:fs|remove', { path: path.join(dir, 'sub'), options: { recursive: true } }), { ok: true, value: null });
	});

	it('refuses commands outside the table with the exact text', async () => {
		for (const cmd of ['plugin:window|set_title', 'plugin:fs|copy_file', 'plugin:shell|execute', 'plugin:nothing|x']) {
			assert.deepEqual(await invoke(session.browser, cmd, {}), { ok: false, error: `Command ${cmd} not allowed by ACL` });
		}
	});

	it('bounds process starts and addresses by their scopes', async () => {
		const spawn = (program, args, sidecar) =>
			session.browser.execute(
				async (program, args, sidecar) => {
					const b = window.__VELTRANO_BRIDGE__;
					const { id } = b.channel(() => {});
					try {
						return [true, await b.invoke('plugin:shell|spawn', { program, args, options: { cwd: '/', sidecar }, onEvent: id })];
					} catch (e) {
						return [false, String(e)];
					}
				},
				program,
				args,
				sidecar
			);
		for (const [program, args, sidecar] of [
			['binaries/Other', [], true],
			['binaries/Qlion6', [], false],
			['binaries/Qlion6', ['--x'], true],
			['/bin/sh', ['-c', 'true'], false]
		]) {
			const [ok] = await spawn(program, args, sidecar);
			assert.equal(ok, false, `${program} must be refused`);
		}
		assert.equal((await invoke(session.browser, 'plugin:shell|open', { path: 'file:///etc/passwd' })).ok, false);
		assert.equal((await invoke(session.browser, 'plugin:shell|kill', { cmd: 'killChild', pid: 1 })).ok, false);
		assert.match((await invoke(session.browser, 'plugin:menu|new', {})).error, /not supported on this platform/);
	});

	const engine = path.join(path.dirname(binary), 'Qlion6');
	it('starts the shipped engine and reports its end over the channel', { skip: !existsSync(engine) && 'no engine built' }, async () => {
		const run = mkdtempSync(path.join(dir, 'run-'));
		const r = await session.browser.execute(async (cwd, limit) => {
			const bridge = window.__VELTRANO_BRIDGE__;
			const got = [];
			let finished;
			const done = new Promise((res) => (finished = res));
			const { id } = bridge.channel((batch) => {
				for (const m of batch) {
					got.push(m);
					if (m.event === 'Terminated') finished();
				}
			});
			try {
				const pid = await bridge.invoke('plugin:shell|spawn', { program: 'binaries/Qlion6', args: [], options: { cwd, sidecar: true }, onEvent: id });
				await Promise.race([done, new Promise((res) => setTimeout(res, limit))]);
				return { pid, got };
			} catch (e) {
				return { error: String(e) };
			}
		}, run, RUN_WAIT);
		assert.equal(r.error, undefined, r.error);
		assert.ok(r.pid > 0);
		const end = r.got.at(-1);
		assert.equal(end?.event, 'Terminated', 'Terminated comes last');
		assert.ok('code' in end.payload && 'signal' in end.payload);
	});

	it('reports a resize to the window that listens', async () => {
		await listenIn(session.browser, 'veltrano://resize');
		assert.equal((await invoke(session.browser, 'plugin:window|set_size', { width: 1000, height: 700 })).ok, true);
		const events = await heard(session.browser, 'veltrano://resize');
		assert.ok(events.length > 0, 'no resize event');
		assert.ok(events.at(-1).payload.width > 0);
	});

	it('opens the console window once; it calls the same commands; its end is reported', async () => {
		await listenIn(session.browser, 'veltrano://destroyed');
		const console = { label: 'console', title: 'Console', decorations: false, url: '/console' };
		assert.deepEqual(await invoke(session.browser, 'plugin:webview|create_webview_window', console), { ok: true, value: null });
		const second = await invoke(session.browser, 'plugin:webview|create_webview_window', console);
		assert.equal(second.ok, false);
		assert.match(second.error, /already open/);
		const views = await invoke(session.browser, 'plugin:webview|get_all_webviews', {});
		assert.deepEqual(views.value.map((v) => v.label).sort(), ['console', 'main']);

		const mainHandle = await session.browser.getWindowHandle();
		await session.browser.waitUntil(async () => (await session.browser.getWindowHandles()).length === 2, { timeout: WAIT });
		await switchToLabelled(session.browser, `${ORIGIN}/console`);
		await session.browser.waitUntil(async () => session.browser.execute(() => !!window.__VELTRANO_BRIDGE__), { timeout: WAIT });
		assert.deepEqual(await invoke(session.browser, 'plugin:window|title', {}), { ok: true, value: 'Console' });
		assert.deepEqual(await invoke(session.browser, 'plugin:window|is_decorated', {}), { ok: true, value: false });
		assert.deepEqual(await invoke(session.browser, 'plugin:path|join', { paths: ['/a', 'b'] }), { ok: true, value: '/a/b' });
		assert.deepEqual(await invoke(session.browser, 'plugin:fs|exists', { path: dir, options: {} }), { ok: true, value: true });
		assert.deepEqual(await invoke(session.browser, 'plugin:window|set_title', {}), { ok: false, error: 'Command plugin:window|set_title not allowed by ACL' });
		assert.deepEqual(await invoke(session.browser, 'plugin:window|set_focus', { label: 'main' }), { ok: true, value: null });

		// Closed from the main window: a page that closes its own window may not see the answer.
		await session.browser.switchToWindow(mainHandle);
		assert.deepEqual(await invoke(session.browser, 'plugin:window|close', { label: 'console' }), { ok: true, value: null });
		const gone = await heard(session.browser, 'veltrano://destroyed');
		assert.deepEqual(gone.at(-1)?.payload, { label: 'console' });
		// With the first one gone, the label is free again.
		assert.deepEqual(await invoke(session.browser, 'plugin:webview|create_webview_window', console), { ok: true, value: null });
	});

	it('refuses a window that would show anything but the program\'s own pages', async () => {
		const r = await invoke(session.browser, 'plugin:webview|create_webview_window', { label: 'other', url: 'https://example.com/' });
		assert.equal(r.ok, false);
		assert.match(r.error, /own pages/);
	});
});

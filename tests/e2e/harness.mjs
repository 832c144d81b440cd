// The end-to-end harness: a private X server, WebKitWebDriver on a free port, and the real
// program (build/veltrano --automation) driven through WebdriverIO. Journeys import from here:
//
//   const bench = await startBench();        // Xvfb + driver + per-user folders of its own
//   const browser = await bench.launch();    // the program, at "/preprocessor"
//   const r = await invoke(browser, 'log', { message: 'hi', level: 'info' });  // {ok, value|error}
//   await close(browser);                    // the window closes, the program exits
//   await bench.stop();
//
// or, for a whole suite: const session = useProgram();  // session.bench, session.browser
// (with options for the program's environment, a window manager and a folder of the suite's own:
// see useProgram).
//
// VELTRANO_BINARY overrides the program's path.
import { execFile, spawn } from 'node:child_process';
import { mkdirSync, mkdtempSync, rmSync, existsSync } from 'node:fs';
import net from 'node:net';
import os from 'node:os';
import path from 'node:path';
import { after, before } from 'node:test';
import { fileURLToPath } from 'node:url';
import { remote } from 'webdriverio';

export const repoRoot = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
export const binary = process.env.VELTRANO_BINARY ?? path.join(repoRoot, 'build', 'veltrano');
export const ORIGIN = 'veltrano://localhost';

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

/**
 * How long a journey waits for what the program does at once (a click's effect, a message box, a
 * saved file, a process that ends): long enough on a busy 2-core machine, so that only a real
 * fault runs out. A wait always ends as soon as its condition holds; fixed pauses are only for
 * "nothing more happens" checks and pictures.
 */
export const WAIT = 30000;
/** How long a journey waits for a run of the stand-in engine to end. */
export const RUN_WAIT = 120000;

// The X servers and drivers this process started: they are ended with it even when a run is
// interrupted, so none is left behind (without its X server the program ends too).
const children = new Set();
function track(proc) {
	children.add(proc);
	proc.once('exit', () => children.delete(proc));
	return proc;
}
function killChildren() {
	for (const proc of children) {
		try {
			proc.kill('SIGKILL');
		} catch {
			// already gone
		}
	}
}
process.once('exit', killChildren);
for (const [signal, number] of [['SIGINT', 2], ['SIGTERM', 15], ['SIGHUP', 1]]) {
	process.once(signal, () => {
		killChildren();
		process.exit(128 + number);
	});
}

function stopProcess(proc, signal = 'SIGTERM') {
	return new Promise((resolve) => {
		if (!proc || proc.exitCode !== null || proc.signalCode !== null) return resolve();
		const timer = setTimeout(() => proc.kill('SIGKILL'), 5000);
		proc.once('exit', () => {
			clearTimeout(timer);
			resolve();
		});
		proc.kill(signal);
	});
}

/** Starts Xvfb on a display number it picks itself (-displayfd). */
/** An X server of its own; `screen` is its size, "<width>x<height>". */
export async function startXvfb({ screen = '1600x1000' } = {}) {
	const proc = track(
		spawn('Xvfb', ['-displayfd', '3', '-screen', '0', `${screen}x24`, '-nolisten', 'tcp'], {
			stdio: ['ignore', 'ignore', 'pipe', 'pipe']
		})
	);
	const display = await new Promise((resolve, reject) => {
		let text = '';
		const timer = setTimeout(() => reject(new Error('Xvfb did not report a display')), WAIT);
		proc.stdio[3].on('data', (chunk) => {
			text += chunk;
			const m = /^(\d+)\n/.exec(text);
			if (m) {
				clearTimeout(timer);
				resolve(`:${m[1]}`);
			}
		});
		proc.once('error', reject);
		proc.once('exit', (code) => reject(new Error(`Xvfb ended early (${code})`)));
	});
	return { display, stop: () => stopProcess(proc) };
}

export function freePort() {
	return new Promise((resolve, reject) => {
		const server = net.createServer();
		server.unref();
		server.once('error', reject);
		server.listen(0, '127.0.0.1', () => {
			const { port } = server.address();
			server.close(() => resolve(port));
		});
	});
}

async function waitForPort(port, timeoutMs) {
	const end = Date.now() + timeoutMs;
	while (Date.now() < end) {
		const ok = await new Promise((resolve) => {
			const s = net.connect(port, '127.0.0.1');
			s.once('connect', () => {
				s.end();
				resolve(true);
			});
			s.once('error', () => resolve(false));
		});
		if (ok) return;
		await sleep(100);
	}
	throw new Error(`WebKitWebDriver did not listen on port ${port}`);
}

/**
 * The test bench: one X server, one driver, and per-user folders of its own (so local storage
 * persists between launches of one bench, and nothing touches the real user's data). `env` is
 * laid over this process's environment for the driver and so for every program it starts (a
 * name given as undefined is taken out). `screen` is the X screen's size (see startXvfb).
 */
export async function startBench({ env: extra = {}, screen } = {}) {
	if (!existsSync(binary)) throw new Error(`${binary} is missing: build the program first (make build)`);
	const xvfb = await startXvfb({ screen });
	const home = mkdtempSync(path.join(os.tmpdir(), 'veltrano-e2e-'));
	const env = { ...process.env };
	for (const [name, value] of Object.entries(extra)) {
		if (value === undefined) delete env[name];
		else env[name] = String(value);
	}
	Object.assign(env, {
		DISPLAY: xvfb.display,
		// The program's Documents folder is the bench's own too, never the real user's.
		HOME: home,
		XDG_DATA_HOME: path.join(home, 'data'),
		XDG_CACHE_HOME: path.join(home, 'cache'),
		XDG_CONFIG_HOME: path.join(home, 'config')
	});
	delete env.WAYLAND_DISPLAY;
	for (const dir of [env.XDG_DATA_HOME, env.XDG_CACHE_HOME, env.XDG_CONFIG_HOME, path.join(home, 'Documents')]) mkdirSync(dir, { recursive: true });
	const port = await freePort();
	const driver = track(
		spawn('WebKitWebDriver', [`--port=${port}`, '--host=127.0.0.1'], { env, stdio: ['ignore', 'ignore', 'pipe'] })
	);
	let driverLog = '';
	driver.stderr.on('data', (c) => (driverLog = (driverLog + c).slice(-4000)));
	await waitForPort(port, WAIT);
	return {
		display: xvfb.display,
		home,
		port,
		driverLog: () => driverLog,
		launch: (options) => launch({ port, ...options }),
		screenshot: (browser, name) => screenshot(browser, name, xvfb.display),
		async stop() {
			await stopProcess(driver);
			await xvfb.stop();
			// The program's web process may still be writing its caches here as it exits (its shader
			// cache can take some seconds on a loaded machine); a folder left in tmp fails no journey.
			for (let attempt = 1; ; attempt++) {
				try {
					rmSync(home, { recursive: true, force: true, maxRetries: 10, retryDelay: 200 });
					break;
				} catch (e) {
					if (attempt === 5) {
						console.warn(`could not remove ${home}: ${e.message}`);
						break;
					}
					await sleep(1000);
				}
			}
		}
	};
}

/**
 * Starts the program through the driver and waits until the router has reached "/preprocessor";
 * `program` is another build's binary to start (a bench that compares two builds).
 */
export async function launch({ port, waitForRoute = '/preprocessor', program = binary }) {
	// On a loaded machine the driver sometimes gives up on the first start of the program
	// ("failed to create a new browsing context"); a fresh start then succeeds.
	let lastError;
	for (let attempt = 1; attempt <= 3; attempt++) {
		try {
			const browser = await remote({
				hostname: '127.0.0.1',
				port,
				logLevel: 'error',
				connectionRetryCount: 0,
				// waitFor* and waitUntil without a timeout of their own
				waitforTimeout: WAIT,
				capabilities: {
					'webkitgtk:browserOptions': { binary: program, args: ['--automation'] }
				}
			});
			// A script that waits in the page (for a run's end at most) ends by its own limit first.
			await browser.setTimeout({ script: RUN_WAIT + WAIT });
			if (waitForRoute) await waitForUrl(browser, ORIGIN + waitForRoute);
			return browser;
		} catch (e) {
			lastError = e;
			if (!/session|browsing context/i.test(String(e?.message ?? e))) throw e;
			await new Promise((r) => setTimeout(r, 500 * attempt));
		}
	}
	throw lastError;
}

// Each session's folder record: {prefix, path, users}, shared by the sessions on one folder.
const folders = new WeakMap();

/**
 * For a suite: a bench and the program started before its tests and ended after them. The
 * suite reads `session.bench` and `session.browser`; hooks it adds itself run after these.
 * Options:
 * - `env`: names laid over the program's environment (see startBench), e.g. an engine's pace;
 * - `windowManager: true`: openbox manages the screen before the program starts (without one,
 *   X ignores maximize and minimize, and nothing moves or resizes a window); a suite that wants
 *   it only later calls `session.startWindowManager()`. Either is ended with the bench;
 * - `folder`: a new temporary folder for the suite's projects, `session.folder`, named by this
 *   prefix (a string) and made before the bench starts; or another session, whose folder this one
 *   shares. The folder is removed once every session on it has ended;
 * - `launch: false`: the bench only (the suite starts and ends its programs itself);
 * - `waitForRoute`: as for launch;
 * - `screen`: the X screen's size, "<width>x<height>" (1600x1000 unless given).
 * If the suite starts the program again, it sets `session.browser` to the new one, so that one is
 * closed at the end; and to undefined once it has closed it itself.
 */
export function useProgram({ env, windowManager = false, folder, launch = true, waitForRoute, screen } = {}) {
	const session = { bench: undefined, browser: undefined, wm: undefined, folder: undefined };
	// A folder of its own or one shared with another session: removed by the last to end.
	const place = typeof folder === 'string' ? { prefix: folder, path: undefined, users: 0 } : folders.get(folder);
	if (folder !== undefined && !place) throw new Error('useProgram: folder is a name prefix or another session');
	if (place) folders.set(session, place);
	session.startWindowManager = async () => (session.wm = await startWindowManager(session.bench));
	before(async () => {
		if (place) {
			place.path ??= mkdtempSync(path.join(os.tmpdir(), place.prefix));
			place.users++;
			session.folder = place.path;
		}
		session.bench = await startBench({ env, screen });
		if (windowManager) await session.startWindowManager();
		if (launch) session.browser = await session.bench.launch(waitForRoute === undefined ? {} : { waitForRoute });
	});
	after(async () => {
		if (session.browser) await close(session.browser);
		await session.wm?.stop();
		await session.bench?.stop();
		if (place && session.folder && --place.users === 0) rmSync(place.path, { recursive: true, force: true });
	});
	return session;
}

/** Starts openbox on the bench's display and waits until it manages the screen. */
export async function startWindowManager(bench) {
	const env = { ...process.env, DISPLAY: bench.display, HOME: bench.home, XDG_CONFIG_HOME: path.join(bench.home, 'config') };
	const proc = spawn('openbox', ['--sm-disable'], { env, stdio: 'ignore' });
	const failed = new Promise((resolve) => proc.once('error', () => resolve(false)));
	const running = (async () => {
		for (let i = 0; i < 100; i++) {
			const supported = await new Promise((resolve) => {
				execFile('xprop', ['-display', bench.display, '-root', '_NET_SUPPORTING_WM_CHECK'], (e, out) => resolve(!e && /window id/.test(out)));
			});
			if (supported) return true;
			await sleep(100);
		}
		return false;
	})();
	if (!(await Promise.race([failed, running]))) {
		proc.kill('SIGKILL');
		throw new Error('openbox did not start (it comes with the project\'s Debian packages: make deps)');
	}
	return {
		stop: () =>
			new Promise((resolve) => {
				if (proc.exitCode !== null) return resolve();
				proc.once('exit', resolve);
				proc.kill('SIGTERM');
			})
	};
}

/**
 * Waits until `probe()` (sync or async) answers something `ok` accepts, and answers it; fails after
 * `timeout` ms with `what` (a text, to which the last answer is added, or a function of the last
 * answer that makes the whole message).
 */
export async function waitFor(probe, ok, what, timeout = WAIT) {
	// The older form waitFor(check, timeout, message), for a journey written against it.
	if (typeof ok === 'number') return waitFor(probe, (v) => v, () => what(), ok);
	const end = Date.now() + timeout;
	let last;
	for (;;) {
		last = await probe();
		if (ok(last)) return last;
		if (Date.now() > end) throw new Error(typeof what === 'function' ? what(last) : `${what} (last: ${JSON.stringify(last)})`);
		await sleep(100);
	}
}

export async function waitForUrl(browser, url, timeout = WAIT) {
	await browser.waitUntil(async () => (await browser.getUrl()) === url, {
		timeout,
		timeoutMsg: `the window did not reach ${url}`
	});
}

/**
 * Saves a picture under tests/e2e/artifacts/<name>.png (for looking at failures). With a display
 * it is the X screen as the user would see it (ImageMagick's import): WebKit's own snapshot of a
 * transparent window comes out black. Without one, the web view's snapshot.
 */
export async function screenshot(browser, name, display) {
	const dir = path.join(repoRoot, 'tests', 'e2e', 'artifacts');
	mkdirSync(dir, { recursive: true });
	const file = path.join(dir, `${name}.png`);
	// Let the page paint what it has laid out before the picture is taken.
	await browser.execute(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(() => r(true)))));
	if (display) {
		const ok = await new Promise((resolve) => {
			const p = spawn('import', ['-display', display, '-window', 'root', file], { stdio: 'ignore' });
			p.once('error', () => resolve(false));
			p.once('exit', (code) => resolve(code === 0));
		});
		if (ok) return file;
	}
	await browser.saveScreenshot(file);
	return file;
}

/** Whether the program has no window left; a session that went with the program counts as none. */
export async function windowsGone(browser) {
	try {
		return (await browser.getWindowHandles()).length === 0;
	} catch {
		return true; // the session went with the program
	}
}

/** Ends the session; the window closes and the program exits, so a dropped connection is fine. */
export async function close(browser) {
	try {
		await browser.deleteSession();
	} catch {
		// the program has gone with its window
	}
}

// The page answers [ok, value or error text]: WebKit's automation reads a returned object with
// an "error" member as a failed script, so that shape is made on this side only.
const settled = ([ok, v]) => (ok ? { ok: true, value: v } : { ok: false, error: v });

/** Calls a command through the page's bridge: {ok: true, value} or {ok: false, error}. */
export async function invoke(browser, cmd, args) {
	return settled(
		await browser.execute(
			async (cmd, args) => {
				try {
					const value = await window.__VELTRANO_BRIDGE__.invoke(cmd, args ?? undefined);
					return [true, value === undefined ? null : value];
				} catch (e) {
					return [false, typeof e === 'string' ? e : String(e && e.message ? e.message : e)];
				}
			},
			cmd,
			args ?? null
		)
	);
}

/**
 * Posts a message straight to the host's handler, bypassing the bridge (for key checks).
 * The host's raw answer is "o<json>" or "e<error text>".
 */
export async function postRaw(browser, message) {
	return settled(
		await browser.execute(async (message) => {
			try {
				const answer = await window.webkit.messageHandlers.veltrano.postMessage(message);
				if (typeof answer !== 'string') return [false, 'no text answer'];
				return answer[0] === 'o' ? [true, JSON.parse(answer.slice(1))] : [false, answer.slice(1)];
			} catch (e) {
				return [false, String(e && e.message ? e.message : e)];
			}
		}, message)
	);
}

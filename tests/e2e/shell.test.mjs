// The shell's journeys: the window opens on the pages, unknown routes and commands are
// rejected, calls without this run's key run nothing, and stored data survives a restart.
import assert from 'node:assert/strict';
import { before, describe, it } from 'node:test';
import { ORIGIN, WAIT, close, invoke, postRaw, useProgram, waitForUrl } from './harness.mjs';
import { processesOn, relaunch, waitFor } from './journey-helpers.mjs';

describe('the main window', { timeout: 120000 }, () => {
	const session = useProgram();

	it('opens on /preprocessor with the bridge in place', async () => {
		assert.equal(await session.browser.getUrl(), `${ORIGIN}/preprocessor`);
		assert.ok(await session.browser.$('[data-route="preprocessor"]').isExisting());
		await session.bench.screenshot(session.browser, 'main-window');
		assert.deepEqual(await session.browser.getWindowSize(), { width: 1200, height: 800 });
		const bridge = await session.browser.execute(() => ({
			frozen: Object.isFrozen(window.__VELTRANO_BRIDGE__),
			listed: Object.keys(window).includes('__VELTRANO_BRIDGE__'),
			replaced: (() => {
				try {
					window.__VELTRANO_BRIDGE__ = null;
				} catch {}
				return window.__VELTRANO_BRIDGE__ === null;
			})(),
			os: window.__VELTRANO_BRIDGE__.os,
			key: JSON.stringify(window.__VELTRANO_BRIDGE__).includes('key')
		}));
		assert.deepEqual(bridge, { frozen: true, listed: false, replaced: false, os: { type: 'linux', sep: '/' }, key: false });
	});

	it('serves the page files with their media types, the route shell with a policy of its scripts', async () => {
		const answers = await session.browser.execute(async () => {
			const script = document.querySelector('link[rel="modulepreload"]').getAttribute('href');
			// The digest of the bootstrap script as this document holds it.
			const text = document.querySelector('body script:not([src])').textContent;
			const hash = new Uint8Array(await crypto.subtle.digest('SHA-256', new TextEncoder().encode(text)));
			const bootstrap = `'sha256-${btoa(String.fromCharCode(...hash))}'`;
			const out = [];
			for (const path of ['/', '/console', '/_app/version.json', script]) {
				const r = await fetch(path, { cache: 'no-store' });
				out.push([path === script ? 'script' : path, r.status, r.headers.get('content-type'), r.headers.get('content-security-policy')]);
			}
			return { out, bootstrap };
		});
		const [root, consolePage, ...rest] = answers.out;
		assert.deepEqual(rest, [
			['/_app/version.json', 200, 'application/json', null],
			['script', 200, 'text/javascript', null]
		]);
		for (const [path, status, type, policy] of [root, consolePage]) {
			assert.deepEqual([status, type], [200, 'text/html'], path);
			assert.match(policy, /^script-src 'self'( 'sha256-[A-Za-z0-9+/]{43}=')+$/, path);
			assert.ok(policy.split(' ').includes(answers.bootstrap), `${path}: ${policy} lacks ${answers.bootstrap}`);
		}
	});

	it('runs no script the pages did not ship, while the automation still can', async () => {
		const before = await session.browser.execute(() => {
			window.__refused = [];
			document.addEventListener('securitypolicyviolation', (e) => window.__refused.push(e.violatedDirective));
			const inline = document.createElement('script');
			inline.textContent = 'window.__notShipped = "inline";';
			document.body.append(inline);
			const link = document.createElement('a');
			link.href = 'javascript:window.__notShipped = "link"';
			document.body.append(link);
			link.click();
			link.remove();
			let evaluated = 'refused';
			try {
				evaluated = eval('"evaluated"');
			} catch {}
			return evaluated;
		});
		await session.browser.waitUntil(() => session.browser.execute(() => window.__refused.length >= 2), {
			timeout: WAIT,
			timeoutMsg: 'no refusal of the injected script and link was reported'
		});
		const after = await session.browser.execute(() => ({ ran: window.__notShipped ?? null, url: location.href }));
		assert.deepEqual({ before, ...after }, { before: 'refused', ran: null, url: `${ORIGIN}/preprocessor` });
		assert.ok(await session.browser.$('[data-route="preprocessor"]').isExisting());
	});

	it('rejects an unknown command with "Command nope not found"', async () => {
		assert.deepEqual(await invoke(session.browser, 'nope', {}), { ok: false, error: 'Command nope not found' });
	});

	it('answers a call with raw bytes like any other', async () => {
		const answer = await session.browser.execute(async () => {
			try {
				await window.__VELTRANO_BRIDGE__.invoke('nope', new Uint8Array([1, 2, 3]));
				return 'answered';
			} catch (e) {
				return e;
			}
		});
		assert.equal(answer, 'Command nope not found');
	});

	it('runs nothing for a call with a wrong or missing key', async () => {
		// The key refusal comes first: the name is never looked up, so "not found" never shows.
		for (const message of [
			{ cmd: 'nope', key: 'AAAAAAAAAAAAAAAAAAAA', args: '{}' },
			{ cmd: 'nope', args: '{}' },
			{ cmd: 'plugin:event|emit', key: 42, args: '{"event":"x"}' }
		]) {
			const answer = await postRaw(session.browser, message);
			assert.equal(answer.ok, false);
			assert.match(answer.error, /invalid or missing key/);
		}
	});

	it('refuses to navigate away from the private scheme', async () => {
		await session.browser.execute(() => {
			window.location.href = 'https://example.com/';
		});
		await new Promise((r) => setTimeout(r, 1000));
		assert.equal(await session.browser.getUrl(), `${ORIGIN}/preprocessor`);
	});

	it('shows the error page with heading 404 for /nothing', async () => {
		await session.browser.url(`${ORIGIN}/nothing`);
		await waitForUrl(session.browser, `${ORIGIN}/nothing`);
		const heading = await session.browser.$('h1');
		await heading.waitForExist({ timeout: WAIT });
		assert.equal(await heading.getText(), '404');
	});
});

describe('a restart', { timeout: 120000 }, () => {
	const session = useProgram({ launch: false });
	let bench;
	before(() => ({ bench } = session));

	it('keeps local storage', async () => {
		const first = await bench.launch();
		await first.execute(() => localStorage.setItem('theme', 'light'));
		await close(first);
		// The storage is on disk once the first program has gone.
		await waitFor(() => processesOn(bench.display, ['veltrano']), (left) => left.length === 0, 'the first program is still running');

		const second = await relaunch(bench);
		try {
			assert.equal(await second.execute(() => localStorage.getItem('theme')), 'light');
		} finally {
			await close(second);
		}
	});
});

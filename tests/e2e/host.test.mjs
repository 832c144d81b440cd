// The host's own commands in the real window: the page logs lines and receives the whole log
// through its "log" listener, and a wrongly typed argument is refused with the exact text.
import assert from 'node:assert/strict';
import { before, describe, it } from 'node:test';
import { WAIT, invoke, useProgram } from './harness.mjs';

// Subscribes the page to "log"; every payload it receives is kept in window.__logEvents.
// Answers null, or the refusal when this build's permission table does not grant events.
async function listenForLog(browser) {
	const refused = await browser.execute(async () => {
		window.__logEvents = [];
		const channel = window.__VELTRANO_BRIDGE__.channel((message) => window.__logEvents.push(message));
		try {
			await window.__VELTRANO_BRIDGE__.invoke('plugin:event|listen', { event: 'log', handler: channel.id });
			return null;
		} catch (e) {
			return String(e);
		}
	});
	if (refused !== null) assert.match(refused, /not allowed by ACL/);
	return refused;
}

async function logEvents(browser, count) {
	await browser.waitUntil(async () => (await browser.execute(() => window.__logEvents.length)) >= count, {
		timeout: WAIT,
		timeoutMsg: `the page did not receive ${count} "log" event(s)`
	});
	return browser.execute(() => window.__logEvents);
}

describe('the host log', () => {
	const session = useProgram();
	let listenRefused;
	before(async () => {
		listenRefused = await listenForLog(session.browser);
	});

	it('sends [] on refresh while nothing is logged', async (t) => {
		assert.deepEqual(await invoke(session.browser, 'refresh', {}), { ok: true, value: null });
		if (listenRefused) return t.skip(`this build refuses events: ${listenRefused}`);
		const events = await logEvents(session.browser, 1);
		assert.equal(events[0].event, 'log');
		assert.deepEqual(events[0].payload, []);
	});

	it('refuses a message that is not text, and logs nothing', async () => {
		assert.deepEqual(await invoke(session.browser, 'log', { message: 1, level: 'info' }), {
			ok: false,
			error: 'invalid args `message` for command `log`: invalid type: integer `1`, expected a string'
		});
		// A lone surrogate is no text: refused for its key, never handed on.
		assert.deepEqual(await invoke(session.browser, 'log', { message: 'ok', level: 'a\ud800' }), {
			ok: false,
			error:
				'invalid args `level` for command `log`: invalid type: string that is not valid Unicode text, expected a string'
		});
	});

	it('answers null to log and sends the whole list to the listener', async (t) => {
		assert.deepEqual(await invoke(session.browser, 'log', { message: 'Simulation "r1" ended successfully', level: 'info' }), {
			ok: true,
			value: null
		});
		assert.deepEqual(await invoke(session.browser, 'log', { message: 'Grüße\nline two', level: 'error' }), { ok: true, value: null });
		if (listenRefused) return t.skip(`this build refuses events: ${listenRefused}`);
		const events = await logEvents(session.browser, 3);
		assert.equal(events.length, 3, 'the refused call sent no event');
		const lines = events[2].payload.map((text) => JSON.parse(text));
		assert.deepEqual(
			lines.map(({ level, message }) => ({ level, message })),
			[
				{ level: 'info', message: 'Simulation "r1" ended successfully' },
				{ level: 'error', message: 'Grüße\nline two' }
			]
		);
		for (const line of lines) {
			assert.deepEqual(Object.keys(line), ['level', 'message', 'timestamp']);
			assert.match(line.timestamp, /^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d(\.\d{3}|\.\d{6}|\.\d{9})?\+00:00$/);
		}
		assert.deepEqual(events[1].payload, [events[2].payload[0]], 'the first event held the first line only');
	});
});

// Events from the host reach the pages that listen, over the bridge's channels.
import assert from 'node:assert/strict';
import { describe, it } from 'node:test';
import { ORIGIN, WAIT, invoke, useProgram, waitForUrl } from './harness.mjs';

describe('events', { timeout: 120000 }, () => {
	const session = useProgram();

	it('delivers an emitted event to the listening page, and stops after unlisten', async (t) => {
		const heard = await session.browser.execute(async (limit) => {
			const bridge = window.__VELTRANO_BRIDGE__;
			const got = [];
			const channel = bridge.channel((m) => got.push(m));
			let eventId;
			try {
				eventId = await bridge.invoke('plugin:event|listen', { event: 'e2e-ping', handler: channel.id });
			} catch (e) {
				return { refused: String(e) };
			}
			const settle = () => new Promise((r) => setTimeout(r, 300));
			await bridge.invoke('plugin:event|emit', { event: 'e2e-ping', payload: { n: 1, text: 'é"<' } });
			for (const end = Date.now() + limit; got.length === 0 && Date.now() < end; ) await settle();
			await bridge.invoke('plugin:event|unlisten', { event: 'e2e-ping', eventId });
			await bridge.invoke('plugin:event|emit', { event: 'e2e-ping', payload: { n: 2 } });
			await settle();
			return { eventId, got };
		}, WAIT);
		if (heard.refused) return t.skip(`the permission table of this build refuses events: ${heard.refused}`);
		assert.deepEqual(heard.got, [{ event: 'e2e-ping', id: heard.eventId, payload: { n: 1, text: 'é"<' } }]);
	});

	it('gives a reloaded page channel ids that the page before it never had', async () => {
		// A process started before the reload still reports to its old channel id.
		const ids = () =>
			session.browser.execute(() => Array.from({ length: 50 }, () => window.__VELTRANO_BRIDGE__.channel(() => {}).id));
		const first = await ids();
		await session.browser.refresh();
		await waitForUrl(session.browser, ORIGIN + '/preprocessor');
		await session.browser.waitUntil(() => session.browser.execute(() => !!window.__VELTRANO_BRIDGE__), { timeout: WAIT });
		const second = await ids();
		for (const id of [...first, ...second]) assert.ok(Number.isSafeInteger(id) && id > 0, String(id));
		assert.deepEqual(second.filter((id) => first.includes(id)), []);
	});

	it('rejects a listen without a channel with a clear message', async (t) => {
		const r = await invoke(session.browser, 'plugin:event|listen', { event: 'e2e-ping' });
		assert.equal(r.ok, false);
		if (/not allowed by ACL/.test(r.error)) return t.skip('the permission table of this build refuses events');
		assert.match(r.error, /handler/);
	});
});

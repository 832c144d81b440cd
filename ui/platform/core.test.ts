import { afterEach, describe, expect, it } from 'vitest';
import { Channel, invoke, sep } from './core';
import { listen } from './event';
import { installFakeBridge, removeFakeBridge } from './testing';

describe('bridge bindings', () => {
	afterEach(removeFakeBridge);

	it('rejects with the host text when no bridge is present', async () => {
		removeFakeBridge();
		await expect(invoke('log')).rejects.toBe('The platform bridge is not available in this page');
	});

	it('passes the command and args and resolves the answer', async () => {
		const fake = installFakeBridge({ echo: (a) => a.value });
		await expect(invoke('echo', { value: 3 })).resolves.toBe(3);
		await expect(invoke('nope')).rejects.toBe('Command nope not found');
		expect(fake.calls.map((c) => c.cmd)).toEqual(['echo', 'nope']);
		expect(sep()).toBe('/');
	});

	it('delivers channel messages and event payloads', async () => {
		const fake = installFakeBridge({ 'plugin:event|listen': () => 7, 'plugin:event|unlisten': () => null });
		const seen: unknown[] = [];
		const ch = new Channel((m) => seen.push(m));
		fake.send(ch.id, 'a');
		const got: unknown[] = [];
		const unlisten = await listen<string[]>('log', (e) => got.push(e.payload));
		const listenArgs = fake.calls[0].args;
		expect(listenArgs.event).toBe('log');
		fake.send(listenArgs.handler, { event: 'log', id: 7, payload: ['x'] });
		await unlisten();
		expect(seen).toEqual(['a']);
		expect(got).toEqual([['x']]);
		expect(fake.calls[1]).toEqual({ cmd: 'plugin:event|unlisten', args: { event: 'log', eventId: 7 } });
	});
});

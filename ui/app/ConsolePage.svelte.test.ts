// @vitest-environment jsdom
import { cleanup, render } from '@testing-library/svelte';
import { flushSync } from 'svelte';
import { afterEach, describe, expect, it } from 'vitest';
import { installFakeBridge, removeFakeBridge, settleAndFlush, type FakeBridge } from '$platform/testing';
import ConsolePage from './ConsolePage.svelte';

const entry = (level: string, message: string) => JSON.stringify({ level, message, timestamp: '2026-03-01T12:00:00.500+00:00' });

afterEach(() => {
	cleanup();
	removeFakeBridge();
});

/** A host that answers the subscription only when told to, so the order of the calls shows. */
function host() {
	let answerListen!: (id: number) => void;
	const bridge: FakeBridge = installFakeBridge({
		'plugin:event|listen': () => new Promise<number>((r) => (answerListen = r)),
		'plugin:event|unlisten': () => null,
		refresh: () => null
	});
	const channel = () => bridge.calls.find((c) => c.cmd === 'plugin:event|listen')!.args.handler as number;
	const emit = (payload: unknown) => {
		bridge.send(channel(), { event: 'log', id: 7, payload });
		flushSync();
	};
	return { bridge, emit, answerListen: (id: number) => answerListen(id) };
}

const messages = (c: HTMLElement) => [...c.querySelectorAll('[data-log-message]')].map((e) => e.textContent);

describe('ConsolePage', () => {
	it('listens to "log" first and asks for the log once the subscription is in place', async () => {
		const h = host();
		render(ConsolePage);
		await settleAndFlush();
		expect(h.bridge.calls.map((c) => c.cmd)).toEqual(['plugin:event|listen']);
		expect(h.bridge.calls[0].args.event).toBe('log');
		h.answerListen(7);
		await settleAndFlush();
		expect(h.bridge.calls.map((c) => c.cmd)).toEqual(['plugin:event|listen', 'refresh']);
	});

	it('shows every event\'s whole log, markup as text, and ignores an event with a bad element', async () => {
		const h = host();
		const { container } = render(ConsolePage);
		await settleAndFlush();
		h.answerListen(7);
		await settleAndFlush();
		h.emit([entry('info', 'Simulation a ended successfully'), entry('error', '<img src=x onerror=alert(1)>')]);
		expect(messages(container)).toEqual(['Simulation a ended successfully', '<img src=x onerror=alert(1)>']);
		expect(container.querySelector('img')).toBeNull();
		expect([...container.querySelectorAll('[data-log-row]')].map((r) => r.getAttribute('data-level'))).toEqual(['info', 'error']);

		h.emit([entry('info', 'Simulation a ended successfully'), entry('error', 'b'), '{broken']);
		expect(messages(container)).toHaveLength(2);

		h.emit([entry('info', 'a'), entry('error', 'b'), entry('warning', 'c'), entry('debug', 'd')]);
		expect(messages(container)).toEqual(['a', 'b', 'c', 'd']);
		// A sign for the three levels; none for any other.
		const rows = [...container.querySelectorAll('[data-log-row]')];
		expect(rows.map((r) => r.querySelector('svg') !== null)).toEqual([true, true, true, false]);
		expect(rows[0].querySelector('[data-log-time]')?.textContent).toBe(new Date(Date.UTC(2026, 2, 1, 12, 0, 0, 500)).toLocaleString());
	});

	it('unsubscribes when the window goes, also when the subscription answers only after that', async () => {
		const h = host();
		const { unmount } = render(ConsolePage);
		await settleAndFlush();
		unmount();
		h.answerListen(7);
		await settleAndFlush();
		expect(h.bridge.calls.map((c) => c.cmd)).toEqual(['plugin:event|listen', 'plugin:event|unlisten']);
	});
});

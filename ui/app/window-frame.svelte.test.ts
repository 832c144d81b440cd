// @vitest-environment jsdom
import { afterEach, describe, expect, it, vi } from 'vitest';
import { installFakeBridge, removeFakeBridge, settleAndFlush } from '$platform/testing';
import { CLOSE_REQUESTED_EVENT, RESIZED_EVENT, currentWindow } from '$platform/window';
import { WindowFrame } from './window-frame.svelte';

afterEach(() => removeFakeBridge());

function windowHost() {
	let maximized = false;
	const bridge = installFakeBridge({
		'plugin:event|listen': (a) => (a.event === CLOSE_REQUESTED_EVENT ? 4 : 3),
		'plugin:event|unlisten': () => null,
		'plugin:window|is_maximized': () => maximized,
		'plugin:window|maximize': () => null,
		'plugin:window|unmaximize': () => null,
		'plugin:window|minimize': () => Promise.reject('no window manager'),
		'plugin:window|close': () => null
	});
	const resize = (nowMaximized: boolean) => {
		maximized = nowMaximized;
		const listen = bridge.calls.find((c) => c.cmd === 'plugin:event|listen')!;
		bridge.send(listen.args.handler, { event: RESIZED_EVENT, id: 3, payload: { width: 1, height: 1 } });
	};
	const requestClose = () => {
		const listen = bridge.calls.find((c) => c.cmd === 'plugin:event|listen' && c.args.event === CLOSE_REQUESTED_EVENT)!;
		bridge.send(listen.args.handler, { event: CLOSE_REQUESTED_EVENT, id: 4, payload: { label: 'main' } });
	};
	const commands = () => bridge.calls.map((c) => c.cmd).filter((c) => c.startsWith('plugin:window|') && c !== 'plugin:window|is_maximized');
	return { bridge, resize, requestClose, commands };
}

describe('window frame', () => {
	it('learns the maximized state from resize events, and the button acts on it', async () => {
		const h = windowHost();
		const frame = new WindowFrame(currentWindow());
		await settleAndFlush();
		expect(h.bridge.calls[0].args.event).toBe(RESIZED_EVENT);
		frame.toggleMaximize();
		// The flag waits for the window's own resize.
		expect(frame.maximized).toBe(false);
		h.resize(true);
		await settleAndFlush();
		expect(frame.maximized).toBe(true);
		frame.toggleMaximize();
		h.resize(false);
		await settleAndFlush();
		expect(frame.maximized).toBe(false);
		frame.minimize(); // refused: ignored
		frame.close();
		await settleAndFlush();
		expect(h.commands()).toEqual(['plugin:window|maximize', 'plugin:window|unmaximize', 'plugin:window|minimize', 'plugin:window|close']);
		frame.stop();
		await settleAndFlush();
		expect(h.bridge.calls.at(-1)?.cmd).toBe('plugin:event|unlisten');
	});

	it.each([
		['ends', () => Promise.resolve()],
		['fails', () => Promise.reject(new Error('no engine'))]
	])('holds a requested close until the work before it %s; clicks meanwhile change nothing', async (_, outcome) => {
		const h = windowHost();
		const frame = new WindowFrame(currentWindow());
		let finish!: () => void;
		const work = vi.fn(() => new Promise<void>((resolve) => (finish = resolve)).then(outcome));
		frame.holdCloseFor(work);
		await settleAndFlush();
		frame.close();
		await settleAndFlush();
		expect(h.commands()).toEqual(['plugin:window|close']);
		h.requestClose();
		await settleAndFlush();
		expect(work).toHaveBeenCalledOnce();
		frame.close();
		h.requestClose();
		await settleAndFlush();
		expect(h.commands()).toEqual(['plugin:window|close']);
		expect(work).toHaveBeenCalledOnce();
		finish();
		await settleAndFlush();
		expect(h.commands()).toEqual(['plugin:window|close', 'plugin:window|close']);
		frame.stop();
		await settleAndFlush();
		expect(h.bridge.calls.filter((c) => c.cmd === 'plugin:event|unlisten').map((c) => c.args.eventId).sort()).toEqual([3, 4]);
	});
});

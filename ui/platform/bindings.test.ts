import { afterEach, describe, expect, it, vi } from 'vitest';
import { getShellVersion, getVersion } from './app';
import * as dialog from './dialog';
import { spawn, type CommandEvent } from './shell';
import { installFakeBridge, removeFakeBridge } from './testing';
import { createWebviewWindow } from './webview';
import { currentWindow, DESTROYED_EVENT, windowByLabel } from './window';

describe('platform bindings', () => {
	afterEach(removeFakeBridge);

	it('send the command keys and argument shapes the host reads', async () => {
		const fake = installFakeBridge({
			'plugin:dialog|save': () => '/home/u/p.vtproj',
			'plugin:dialog|open': () => null,
			'plugin:window|minimize': () => null,
			'plugin:window|set_focus': () => null,
			'plugin:window|set_progress_bar': () => null,
			'plugin:window|is_maximized': () => true,
			'plugin:webview|create_webview_window': () => null,
			'plugin:app|version': () => '0.0.0',
			'plugin:app|shell_version': () => '0.0.0'
		});
		const filters = [{ name: 'Veltrano project', extensions: ['vtproj'] }];
		expect(await dialog.save({ filters, defaultPath: '/home/u' })).toBe('/home/u/p.vtproj');
		expect(await dialog.open({ filters })).toBeNull();
		await currentWindow().minimize();
		await windowByLabel('console').setFocus();
		await currentWindow().setProgressBar({ status: 'normal', progress: 40 });
		expect(await currentWindow().isMaximized()).toBe(true);
		const console = await createWebviewWindow('console', { title: 'Console', decorations: false, url: '/console' });
		expect(console.label).toBe('console');
		expect(await getVersion()).toBe('0.0.0');
		await getShellVersion();
		expect(fake.calls).toEqual([
			{ cmd: 'plugin:dialog|save', args: { options: { filters, defaultPath: '/home/u' } } },
			{ cmd: 'plugin:dialog|open', args: { options: { filters } } },
			{ cmd: 'plugin:window|minimize', args: {} },
			{ cmd: 'plugin:window|set_focus', args: { label: 'console' } },
			{ cmd: 'plugin:window|set_progress_bar', args: { status: 'normal', progress: 40 } },
			{ cmd: 'plugin:window|is_maximized', args: {} },
			{ cmd: 'plugin:webview|create_webview_window', args: { label: 'console', title: 'Console', decorations: false, url: '/console' } },
			{ cmd: 'plugin:app|version', args: {} },
			{ cmd: 'plugin:app|shell_version', args: {} }
		]);
	});

	it('reports a window destroyed once, for its own label only', async () => {
		let nextId = 1;
		const fake = installFakeBridge({ 'plugin:event|listen': () => nextId++, 'plugin:event|unlisten': () => null });
		let ended = 0;
		await windowByLabel('console').onceDestroyed(() => ended++);
		const handler = fake.calls[0].args.handler as number;
		expect(fake.calls[0].args.event).toBe(DESTROYED_EVENT);
		fake.send(handler, { event: DESTROYED_EVENT, id: 1, payload: { label: 'other' } });
		expect(ended).toBe(0);
		fake.send(handler, { event: DESTROYED_EVENT, id: 1, payload: { label: 'console' } });
		fake.send(handler, { event: DESTROYED_EVENT, id: 1, payload: { label: 'console' } });
		expect(ended).toBe(1);
		await Promise.resolve();
		expect(fake.calls.at(-1)).toEqual({ cmd: 'plugin:event|unlisten', args: { event: DESTROYED_EVENT, eventId: 1 } });
	});

	it("hands a child's events over one by one, so a handler that throws loses none of the batch", async () => {
		const fake = installFakeBridge({ 'plugin:shell|spawn': () => 4321 });
		const got: CommandEvent[] = [];
		const logged = vi.spyOn(console, 'error').mockImplementation(() => {});
		expect(
			await spawn('engine', ['-i'], { cwd: '/p', sidecar: true }, (e) => {
				got.push(e);
				if (e.event === 'Stdout') throw new Error('the page could not take it');
			})
		).toBe(4321);
		const batch: CommandEvent[] = [
			{ event: 'Stdout', payload: 'step 1' },
			{ event: 'Stderr', payload: 'warning' },
			{ event: 'Stdout', payload: 'step 2' },
			{ event: 'Terminated', payload: { code: 0, signal: null } }
		];
		expect(() => fake.send(fake.calls[0].args.onEvent as number, batch)).not.toThrow();
		expect(got).toEqual(batch);
		expect(logged).toHaveBeenCalledTimes(2);
		expect(String(logged.mock.calls[0])).toContain('the page could not take it');
	});
});

// @vitest-environment jsdom
import { cleanup, fireEvent, render } from '@testing-library/svelte';
import { flushSync } from 'svelte';
import { afterEach, describe, expect, it } from 'vitest';
import WindowButtons from './WindowButtons.svelte';
import { WindowFrame, type FrameWindow } from './window-frame.svelte';

afterEach(cleanup);

function stubWindow() {
	const calls: string[] = [];
	const call = (name: string) => () => {
		calls.push(name);
		return Promise.resolve();
	};
	const window: FrameWindow = {
		minimize: call('minimize'),
		maximize: call('maximize'),
		unmaximize: call('unmaximize'),
		close: call('close'),
		isMaximized: () => Promise.resolve(false),
		title: () => Promise.resolve('Veltrano'),
		onResized: () => Promise.resolve(() => Promise.resolve()),
		onCloseRequested: () => Promise.resolve(() => Promise.resolve())
	};
	return { window, calls };
}

describe('window buttons', () => {
	it('name the second button "Maximize" in both states; its icon and action follow the flag', async () => {
		const { window, calls } = stubWindow();
		const frame = new WindowFrame(window);
		const { container } = render(WindowButtons, { frame });
		const second = () => container.querySelectorAll('button')[1] as HTMLButtonElement;
		const icon = () => second().querySelector('svg')!.getAttribute('class');

		expect([...container.querySelectorAll('button')].map((b) => [b.getAttribute('aria-label'), b.title])).toEqual([
			['Minimize', 'Minimize'],
			['Maximize', 'Maximize'],
			['Close', 'Close']
		]);
		const square = icon();
		await fireEvent.click(second());
		expect(calls).toEqual(['maximize']);

		frame.maximized = true;
		flushSync();
		expect([second().getAttribute('aria-label'), second().title]).toEqual(['Maximize', 'Maximize']);
		expect(icon()).not.toBe(square);
		await fireEvent.click(second());
		expect(calls).toEqual(['maximize', 'unmaximize']);
	});
});

// @vitest-environment jsdom
import { cleanup, fireEvent, render } from '@testing-library/svelte';
import { createRawSnippet, flushSync } from 'svelte';
import { afterEach, beforeAll, describe, expect, it } from 'vitest';
import { emulateBrowser } from '$preprocessor/dom-testing';
import RootLayout from './RootLayout.svelte';
import SettingsDialog from './SettingsDialog.svelte';
import { appSettings } from './settings.svelte';

beforeAll(emulateBrowser);
afterEach(() => {
	cleanup();
	localStorage.clear();
	appSettings.theme = 'dark';
});

const page = createRawSnippet(() => ({ render: () => '<p data-page>page</p>' }));

describe('theme', () => {
	it('the root layout carries the theme, follows a choice in the dialog at once and stores it', async () => {
		const { container } = render(RootLayout, { children: page });
		const root = container.querySelector('[data-root-layout]')!;
		expect(root.getAttribute('data-theme')).toBe('dark');
		expect(localStorage.getItem('theme')).toBe('dark');

		const dialog = render(SettingsDialog);
		dialog.component.show();
		const select = document.querySelector('#settingsModal select') as HTMLSelectElement;
		expect([...select.options].map((o) => [o.value, o.textContent])).toEqual([
			['dark', 'Dark'],
			['forest', 'Forest'],
			['dracula', 'Dracula']
		]);
		expect(select.value).toBe('dark');
		select.value = 'forest';
		await fireEvent.change(select);
		flushSync();
		expect(appSettings.theme).toBe('forest');
		expect(root.getAttribute('data-theme')).toBe('forest');
		expect(localStorage.getItem('theme')).toBe('forest');
	});

	it('a stored name that is not offered is used and kept, and the list then shows no choice', () => {
		appSettings.theme = 'cupcake';
		const { container } = render(RootLayout, { children: page });
		render(SettingsDialog);
		flushSync();
		expect(container.querySelector('[data-root-layout]')!.getAttribute('data-theme')).toBe('cupcake');
		expect(localStorage.getItem('theme')).toBe('cupcake');
		expect((document.querySelector('#settingsModal select') as HTMLSelectElement).selectedIndex).toBe(-1);
	});
});

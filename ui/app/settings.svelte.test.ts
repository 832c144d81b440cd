import { describe, expect, it } from 'vitest';
import { AppSettings, storeTheme, storedTheme, themeCaption, type ThemeStorage } from './settings.svelte';

function storage(entries: Record<string, string> = {}): ThemeStorage & { entries: Record<string, string> } {
	return {
		entries,
		getItem: (k) => (k in entries ? entries[k] : null),
		setItem: (k, v) => void (entries[k] = v)
	};
}

const refusing: ThemeStorage = {
	getItem: () => {
		throw new Error('SecurityError');
	},
	setItem: () => {
		throw new Error('QuotaExceededError');
	}
};

describe('application settings', () => {
	it.each([
		['nothing stored', {}, 'dark'],
		['an empty text stored', { theme: '' }, 'dark'],
		['an offered theme', { theme: 'forest' }, 'forest'],
		['a name not offered, kept unchanged', { theme: 'cupcake' }, 'cupcake']
	])('starts from the stored theme: %s', (_, entries, theme) => {
		const settings = new AppSettings(storage(entries));
		expect(settings.theme).toBe(theme);
		expect(settings.borderWidth).toBe(2);
	});

	it('starts with "dark" where the storage refuses, and storing there is harmless', () => {
		expect(storedTheme(refusing)).toBe('dark');
		expect(storedTheme(null)).toBe('dark');
		expect(() => storeTheme('forest', refusing)).not.toThrow();
	});

	it('stores under "theme"', () => {
		const s = storage();
		storeTheme('dracula', s);
		expect(s.entries).toEqual({ theme: 'dracula' });
	});

	it('captions a theme with its first letter in upper case', () => {
		expect(['dark', 'forest', 'dracula', ''].map(themeCaption)).toEqual(['Dark', 'Forest', 'Dracula', '']);
	});
});

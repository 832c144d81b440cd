// The one user setting kept outside a project: the colour theme. Each window's pages have their
// own `appSettings`; the windows share only the web view's local storage, read once at start.

export const THEME_KEY = 'theme';
export const DEFAULT_THEME = 'dark';
/** The themes the settings dialog offers, in its order. */
export const THEMES = ['dark', 'forest', 'dracula'] as const;

/** Just the part of the Web Storage interface that the settings use. */
export interface ThemeStorage {
	getItem(key: string): string | null;
	setItem(key: string, value: string): void;
}

function pageStorage(): ThemeStorage | null {
	try {
		return globalThis.localStorage ?? null;
	} catch {
		return null; // storage switched off: the theme then lives for this page only
	}
}

/** The stored theme, or "dark" when none or an empty text is stored; any other name is kept. */
export function storedTheme(storage: ThemeStorage | null = pageStorage()): string {
	let value: string | null = null;
	try {
		value = storage?.getItem(THEME_KEY) ?? null;
	} catch {
		value = null;
	}
	return value ? value : DEFAULT_THEME;
}

/** Writes the theme; a storage that refuses (full, switched off) is left alone. */
export function storeTheme(theme: string, storage: ThemeStorage | null = pageStorage()): void {
	try {
		storage?.setItem(THEME_KEY, theme);
	} catch {
		// nothing to report: the theme still applies to this window
	}
}

/** The caption of a theme in the settings dialog: its name with the first letter in upper case. */
export function themeCaption(theme: string): string {
	return theme.charAt(0).toUpperCase() + theme.slice(1);
}

export class AppSettings {
	theme = $state(DEFAULT_THEME);
	/** Kept with the settings; nothing reads it. */
	borderWidth = $state(2);

	constructor(storage: ThemeStorage | null = pageStorage()) {
		this.theme = storedTheme(storage);
	}
}

export const appSettings = new AppSettings();

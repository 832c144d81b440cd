// Native dialogs ("plugin:dialog|..."): choose a file to open or to save, and message boxes.
// The page's own alert and confirm also appear as native boxes (the shell does that).
import { invoke } from './core';
import { installProbe } from './probe';

const CANCELLED: Record<string, unknown> = {
	'plugin:dialog|open': null,
	'plugin:dialog|save': null,
	'plugin:dialog|message': undefined,
	'plugin:dialog|ask': false,
	'plugin:dialog|confirm': false
};

// Under the test driver the probe records the call and answers in place of the native dialog,
// unless the test has asked for the native one (see probe.ts).
function dialog<T>(cmd: string, args: Record<string, unknown>): Promise<T> {
	const probe = installProbe();
	if (!probe) return invoke<T>(cmd, args);
	probe.dialogs.calls.push({ cmd, args });
	if (probe.dialogs.passThrough === true) return invoke<T>(cmd, args);
	const answer = probe.dialogs.answers.length > 0 ? probe.dialogs.answers.shift() : CANCELLED[cmd];
	return Promise.resolve(answer as T);
}

export interface DialogFilter {
	name: string;
	/** Extensions without their dot, e.g. ["vtproj"]. */
	extensions: string[];
}

export interface OpenDialogOptions {
	title?: string;
	filters?: DialogFilter[];
	/** Start folder, or a file in it. */
	defaultPath?: string;
	multiple?: boolean;
	directory?: boolean;
}

export interface SaveDialogOptions {
	title?: string;
	/** The chosen filter's first extension is added to a name typed without one. */
	filters?: DialogFilter[];
	defaultPath?: string;
}

export interface MessageDialogOptions {
	title?: string;
	kind?: 'info' | 'warning' | 'error';
}

/** The chosen path (a list with `multiple`), or null when the user cancelled. */
export function open(options: OpenDialogOptions & { multiple: true }): Promise<string[] | null>;
export function open(options?: OpenDialogOptions): Promise<string | null>;
export function open(options: OpenDialogOptions = {}): Promise<string | string[] | null> {
	return dialog<string | string[] | null>('plugin:dialog|open', { options });
}

/** The path to save to, or null when the user cancelled. */
export function save(options: SaveDialogOptions = {}): Promise<string | null> {
	return dialog<string | null>('plugin:dialog|save', { options });
}

export function message(text: string, options: MessageDialogOptions = {}): Promise<void> {
	return dialog<void>('plugin:dialog|message', { message: text, options });
}

/** Yes / No. */
export function ask(text: string, options: MessageDialogOptions = {}): Promise<boolean> {
	return dialog<boolean>('plugin:dialog|ask', { message: text, options });
}

/** OK / Cancel. */
export function confirm(text: string, options: MessageDialogOptions = {}): Promise<boolean> {
	return dialog<boolean>('plugin:dialog|confirm', { message: text, options });
}

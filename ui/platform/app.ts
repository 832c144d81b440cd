// The application's facts ("plugin:app|..."); the OS type and path separator come with the
// bridge (core.ts osInfo) and need no call.
import { invoke } from './core';

export function getName(): Promise<string> {
	return invoke<string>('plugin:app|name', {});
}

export function getVersion(): Promise<string> {
	return invoke<string>('plugin:app|version', {});
}

/** The version of the program's own web-view shell. */
export function getShellVersion(): Promise<string> {
	return invoke<string>('plugin:app|shell_version', {});
}

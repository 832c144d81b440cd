// Path operations of the platform ("plugin:path|..."); paths use the platform's separator.
import { invoke, sep as platformSep } from './core';
import type { BaseDirectory } from './fs';

export function sep(): string {
	return platformSep();
}

/**
 * Whether `path` lies below `folder` by whole components, both spelled alike (absolute and
 * normalised, or both relative to one folder); `folder` may end in a separator. `folder` itself
 * counts only with `orAt`.
 */
export function isBelow(folder: string, path: string, separator: string, { orAt = false } = {}): boolean {
	const prefix = folder.endsWith(separator) ? folder : folder + separator;
	if (!path.startsWith(prefix)) return orAt && path === folder;
	return orAt || path.length > prefix.length;
}

export function join(...paths: string[]): Promise<string> {
	return invoke<string>('plugin:path|join', { paths });
}

export function dirname(path: string): Promise<string> {
	return invoke<string>('plugin:path|dirname', { path });
}

/** The last component; `ext`, when given and present at its end, is taken off. */
export function basename(path: string, ext?: string): Promise<string> {
	return invoke<string>('plugin:path|basename', { path, ext });
}

/** The extension without its dot; rejects for a path without one. */
export function extname(path: string): Promise<string> {
	return invoke<string>('plugin:path|extname', { path });
}

export function isAbsolute(path: string): Promise<boolean> {
	return invoke<boolean>('plugin:path|is_absolute', { path });
}

export function normalize(path: string): Promise<string> {
	return invoke<string>('plugin:path|normalize', { path });
}

export function resolve(...paths: string[]): Promise<string> {
	return invoke<string>('plugin:path|resolve', { paths });
}

export function resolveDirectory(directory: BaseDirectory, path?: string): Promise<string> {
	return invoke<string>('plugin:path|resolve_directory', { directory, path });
}

export function documentDir(): Promise<string> {
	return resolveDirectory(6 as BaseDirectory);
}

export function resourceDir(): Promise<string> {
	return resolveDirectory(11 as BaseDirectory);
}

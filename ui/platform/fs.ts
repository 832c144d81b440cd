// File access for the pages ("plugin:fs|..."): whole text files, folders, existence.
import { invoke } from './core';

/** Base folders a relative path may be resolved against. */
export enum BaseDirectory {
	Document = 6,
	Resource = 11
}

export interface FsOptions {
	baseDir?: BaseDirectory;
}

export function exists(path: string, options: FsOptions = {}): Promise<boolean> {
	return invoke<boolean>('plugin:fs|exists', { path, options });
}

export function mkdir(path: string, options: FsOptions & { recursive?: boolean } = {}): Promise<void> {
	return invoke<void>('plugin:fs|mkdir', { path, options });
}

export interface ReadOptions extends FsOptions {
	/** The first byte read; negative: that many bytes before the end (the start if the file is shorter). */
	offset?: number;
	/** At most this many bytes. */
	length?: number;
}

/**
 * The file's bytes decoded as UTF-8 (invalid sequences become U+FFFD), or the part of them that
 * `offset` and `length` name; a leading byte-order mark is skipped where the part starts the file.
 */
export function readTextFile(path: string, options: ReadOptions = {}): Promise<string> {
	return invoke<string>('plugin:fs|read_text_file', { path, options });
}

/** Creates the file or replaces its content, atomically. */
export function writeTextFile(path: string, contents: string, options: FsOptions = {}): Promise<void> {
	return invoke<void>('plugin:fs|write_text_file', { path, contents, options });
}

/**
 * Where the path really leads (absolute, every link followed), or null when it leads nowhere:
 * it, or a link on the way, is missing.
 */
export function realPath(path: string, options: FsOptions = {}): Promise<string | null> {
	return invoke<string | null>('plugin:fs|real_path', { path, options });
}

export function remove(path: string, options: FsOptions & { recursive?: boolean } = {}): Promise<void> {
	return invoke<void>('plugin:fs|remove', { path, options });
}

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

/**
 * Which file or folder the path leads to (links followed), as a text that stays with a folder
 * renamed or moved within its file system and that a copy does not share; null where the path
 * leads nowhere.
 */
export function identity(path: string, options: FsOptions = {}): Promise<string | null> {
	return invoke<string | null>('plugin:fs|identity', { path, options });
}

/**
 * Claims the file for this running program, so that no other running program opens it meanwhile:
 * true when this program holds the claim (also when it held it already: each claim wants its
 * release), false when another running program has the file, null where no claim can be made (a
 * folder this program may not write). The claim ends with `releaseClaim` or with the program.
 */
export function claim(path: string, options: FsOptions = {}): Promise<boolean | null> {
	return invoke<boolean | null>('plugin:fs|claim', { path, options });
}

/**
 * Where the file this program claimed by `path` is now: `path` while it still leads there, its new
 * path when its folder has been renamed or moved since (the claim follows the folder, never a file
 * that has taken the old path); null when no claim is known by `path`. Rejects when the claimed
 * file cannot be found any more.
 */
export function claimedPath(path: string, options: FsOptions = {}): Promise<string | null> {
	return invoke<string | null>('plugin:fs|claimed_path', { path, options });
}

/**
 * Replaces the content of the file claimed by `path` atomically where that file is now (see
 * `claimedPath`; a file not claimed is written at `path`); answers the path written.
 */
export function writeClaimedFile(path: string, contents: string, options: FsOptions = {}): Promise<string> {
	return invoke<string>('plugin:fs|write_claimed_file', { path, contents, options });
}

export function releaseClaim(path: string, options: FsOptions = {}): Promise<void> {
	return invoke<void>('plugin:fs|release_claim', { path, options });
}

export function remove(path: string, options: FsOptions & { recursive?: boolean } = {}): Promise<void> {
	return invoke<void>('plugin:fs|remove', { path, options });
}

/** One entry of a folder; `isDirectory` and `isFile` follow a link, `isSymlink` tells one. */
export interface DirEntry {
	name: string;
	isDirectory: boolean;
	isFile: boolean;
	isSymlink: boolean;
}

export function readDir(path: string, options: FsOptions = {}): Promise<DirEntry[]> {
	return invoke<DirEntry[]>('plugin:fs|read_dir', { path, options });
}

/**
 * Locks the existing folder of a run for this running program, for the run's whole life: true when
 * this program holds the lock now, false when a running program (this one too) holds it, null where
 * no lock can be made (no such folder, a link, a folder this program may not write). The lock
 * (its file ".vtlock" in the folder) ends with `unlockRunFolder` or with the program.
 */
export function lockRunFolder(path: string, options: FsOptions = {}): Promise<boolean | null> {
	return invoke<boolean | null>('plugin:fs|lock_run_folder', { path, options });
}

export function unlockRunFolder(path: string, options: FsOptions = {}): Promise<void> {
	return invoke<void>('plugin:fs|unlock_run_folder', { path, options });
}

/** Whether a running program (this one too) holds the lock of a run folder; null when that cannot be told. */
export function runFolderLocked(path: string, options: FsOptions = {}): Promise<boolean | null> {
	return invoke<boolean | null>('plugin:fs|run_folder_locked', { path, options });
}

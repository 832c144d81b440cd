// Run folders: where a run's folder lies, how it is made below the project folder, which folders
// this program's runs are writing, and what a run cut off before its end (a crash, a kill) leaves
// behind. Only such a leftover may be cleared for a new run of its name.
import { exists, mkdir, readDir, remove } from '$platform/fs';
import { dirname, join, sep } from '$platform/path';
import { PROGRESS_FILE } from './ProgressWatcher.svelte';
import type { RunRecord } from './project';

export const INPUT_FILE = 'qliondat';
export const CACHE_FILE = '.vtcache';
export const SIMULATIONS_FOLDER = 'simulations';

/** The folder of the run `name` of the project saved at `projectPath`. */
export async function runFolder(projectPath: string, projectName: string, name: string): Promise<string> {
	return join(await dirname(projectPath), SIMULATIONS_FOLDER, projectName, name);
}

/** Whether `path` is `folder` or lies below it, by whole components. */
function within(path: string, folder: string, separator: string): boolean {
	return path === folder || path.startsWith(folder.endsWith(separator) ? folder : folder + separator);
}

/** The folders that this program's runs and sweeps are writing, with the number of claims on each. */
const claimed = new Map<string, number>();

/** Marks `folder` as written by a run of this program until the answered release is called. */
export function claimFolder(folder: string): () => void {
	claimed.set(folder, (claimed.get(folder) ?? 0) + 1);
	let released = false;
	return () => {
		if (released) return;
		released = true;
		const left = (claimed.get(folder) ?? 1) - 1;
		if (left > 0) claimed.set(folder, left);
		else claimed.delete(folder);
	};
}

/** Forgets every claim, as a fresh start of the pages does (for tests). */
export function forgetClaims(): void {
	claimed.clear();
}

function beingWritten(folder: string, separator: string): boolean {
	for (const f of claimed.keys()) if (within(f, folder, separator) || within(folder, f, separator)) return true;
	return false;
}

/**
 * What a run writes into its folder before its engine ends; the cache file comes only at the end.
 * The engine writes its progress through a temporary that it renames, so a kill can leave that too.
 */
const WRITTEN_BEFORE_THE_END = new Set([INPUT_FILE, PROGRESS_FILE, `${PROGRESS_FILE}.part`]);

/** The files and folders of a leftover, in the order they can be removed one by one. */
export interface Leftover {
	files: string[];
	/** Deepest first, the leftover's own folder last. */
	folders: string[];
}

export type RunFolderState = { kind: 'free' } | { kind: 'taken' } | { kind: 'leftover'; leftover: Leftover };

/** Collects a folder holding only what runs write before they end; a sweep's runs lie one level deeper. */
async function collect(folder: string, depth: number, into: Leftover): Promise<boolean> {
	for (const entry of await readDir(folder)) {
		const path = await join(folder, entry.name);
		if (entry.isSymlink) return false;
		if (entry.isFile && WRITTEN_BEFORE_THE_END.has(entry.name)) into.files.push(path);
		else if (!entry.isDirectory || depth === 0 || !(await collect(path, depth - 1, into))) return false;
	}
	into.folders.push(folder);
	return true;
}

/**
 * The state of the folder of the run `name`: free when nothing is there; the leftover of an
 * interrupted run when no record lists it or anything in it, no run of this program writes it, and
 * it is a folder (no link) that holds nothing but what a run writes before it ends; else taken.
 */
export async function runFolderState(projectPath: string, projectName: string, records: readonly RunRecord[], name: string): Promise<RunFolderState> {
	const folder = await runFolder(projectPath, projectName, name);
	if (!(await exists(folder))) return { kind: 'free' };
	const separator = sep();
	const dir = await join(SIMULATIONS_FOLDER, projectName, name);
	if (beingWritten(folder, separator) || records.some((r) => typeof r?.dir === 'string' && within(r.dir, dir, separator))) return { kind: 'taken' };
	try {
		const parent = await dirname(folder);
		const base = folder.slice(parent.length).replace(separator, '');
		const own = (await readDir(parent)).find((e) => e.name === base);
		if (!own || own.isSymlink || !own.isDirectory) return { kind: 'taken' };
		const leftover: Leftover = { files: [], folders: [] };
		return (await collect(folder, 1, leftover)) ? { kind: 'leftover', leftover } : { kind: 'taken' };
	} catch {
		// What cannot be looked into is not cleared.
		return { kind: 'taken' };
	}
}

/** Removes a leftover piece by piece: a folder goes only once empty, so nothing else can go with it. */
export async function clearLeftover(leftover: Leftover): Promise<void> {
	for (const file of leftover.files) await remove(file);
	for (const folder of leftover.folders) await remove(folder);
}

/** What a run or a Delete says when the project file's folder has gone. */
export const projectFolderGone = (projectFolder: string) => `The project folder ${projectFolder} is not there any more; was it moved or renamed?`;

/**
 * Makes the folder of the run `name` level by level below the project folder; the run's own
 * folder must be new. A project folder that has gone (moved or renamed) is not made again.
 */
export async function makeRunFolder(projectPath: string, projectName: string, name: string): Promise<string> {
	const projectFolder = await dirname(projectPath);
	if (!(await exists(projectFolder))) throw new Error(projectFolderGone(projectFolder));
	const parts = [SIMULATIONS_FOLDER, projectName, ...name.split(sep())].filter((p) => p !== '');
	let at = projectFolder;
	for (const [i, part] of parts.entries()) {
		at = await join(at, part);
		if (i === parts.length - 1) await mkdir(at);
		else if (!(await exists(at))) {
			// Another run of the sweep may make the same level at the same time.
			await mkdir(at).catch(async (e) => {
				if (!(await exists(at))) throw e;
			});
		}
	}
	return at;
}

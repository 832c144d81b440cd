// Run folders: where a run's folder lies, how a run takes one (its lease), which folders this
// program's runs are writing, and what a run cut off before its end (a crash, a kill) leaves
// behind. Only such a leftover may be cleared for a new run of its name. A run's folder is held
// for the run's whole life by this program's claim and by the host's lock inside it, which every
// running program honours, whatever copy of the project or link led it there.
import { claimedPath, exists, lockRunFolder, mkdir, readDir, remove, runFolderLocked, unlockRunFolder } from '$platform/fs';
import { basename, dirname, isBelow, join, sep } from '$platform/path';
import { PROGRESS_FILE } from './ProgressWatcher.svelte';
import type { RunRecord } from './project';

export const INPUT_FILE = 'qliondat';
export const CACHE_FILE = '.vtcache';
export const SIMULATIONS_FOLDER = 'simulations';
/** The host's lock file inside a run folder; it goes when the run lets go of its folder. */
export const LOCK_FILE = '.vtlock';
/** The engine's result files; it writes each through a temporary "<name>.part" that it renames. */
export const RESULT_FILES = ['utKorast-A.dat', 'utKorast-C.dat', 'utKorast.txt'];

/** The folder of the run `name` of the project saved at `projectPath`. */
export async function runFolder(projectPath: string, projectName: string, name: string): Promise<string> {
	return join(await dirname(projectPath), SIMULATIONS_FOLDER, projectName, name);
}

/**
 * The run folder as a text worked out without the platform (so without waiting): the key of this
 * program's claims, which every claim and check builds the same way.
 */
function claimKey(projectPath: string, projectName: string, name: string, separator: string): string {
	const at = projectPath.lastIndexOf(separator);
	const parts = name.split(separator).filter((p) => p !== '');
	return [projectPath.slice(0, Math.max(at, 0)), SIMULATIONS_FOLDER, projectName, ...parts].join(separator);
}

/**
 * The run folders that this program's runs and sweeps are writing, by claim key. A sweep without
 * swept values runs once in its own group folder, inside the group's hold (`run`).
 */
const claimed = new Map<string, { group: boolean; run: boolean }>();

/** Forgets every claim, as a fresh start of the pages does (for tests). */
export function forgetClaims(): void {
	claimed.clear();
}

/**
 * Whether a run of this program writes the folder `key` or a run inside it. A claim on a folder
 * around it (a sweep's, on its group folder) does not count: what lies inside is judged on its own.
 */
function beingWritten(key: string, separator: string): boolean {
	for (const f of claimed.keys()) if (isBelow(key, f, separator, { orAt: true })) return true;
	return false;
}

/**
 * What a run writes into its folder before it has ended (the cache file comes only at the end): the
 * input, the engine's progress file and its result files with their temporaries, the host's lock.
 */
const WRITTEN_BEFORE_THE_END = new Set([
	INPUT_FILE,
	PROGRESS_FILE,
	`${PROGRESS_FILE}.part`,
	...RESULT_FILES,
	...RESULT_FILES.map((f) => `${f}.part`),
	LOCK_FILE
]);

/** The files and folders of a leftover, in the order they can be removed one by one. */
export interface Leftover {
	files: string[];
	/** Deepest first; the leftover's own folder is kept (its lock is in it). */
	folders: string[];
}

export type RunFolderState = { kind: 'free' } | { kind: 'taken' } | { kind: 'leftover'; leftover: Leftover };

/**
 * Collects a folder holding only what runs write before they end, and no run that a running
 * program holds; a sweep's runs lie one level deeper. The folder's own lock is judged by the caller.
 */
async function collect(folder: string, depth: number, into: Leftover, top: boolean): Promise<boolean> {
	for (const entry of await readDir(folder)) {
		const path = await join(folder, entry.name);
		if (entry.isSymlink) return false;
		if (entry.isFile && WRITTEN_BEFORE_THE_END.has(entry.name)) {
			if (entry.name !== LOCK_FILE) into.files.push(path);
			else if (!top) {
				if ((await runFolderLocked(folder)) !== false) return false;
				into.files.push(path);
			}
		} else if (!entry.isDirectory || depth === 0 || !(await collect(path, depth - 1, into, false))) return false;
	}
	if (!top) into.folders.push(folder);
	return true;
}

/** The run folder's own entry in its parent: a folder, no link. */
async function isOwnFolder(folder: string): Promise<boolean> {
	const parent = await dirname(folder);
	const base = await basename(folder);
	const own = (await readDir(parent)).find((e) => e.name === base);
	return !!own && !own.isSymlink && own.isDirectory;
}

/** Whether a record lists the folder `dir` (relative to the project folder) or anything in it. */
function recorded(records: readonly RunRecord[], dir: string, separator: string): boolean {
	return records.some((r) => typeof r?.dir === 'string' && isBelow(dir, r.dir, separator, { orAt: true }));
}

/**
 * The state of the folder of the run `name`: free when nothing is there; the leftover of an
 * interrupted run when no record lists it or anything in it, no running program (this one or
 * another) writes it, and it is a folder (no link) that holds nothing but what a run writes before
 * it ends; else taken.
 */
export async function runFolderState(projectPath: string, projectName: string, records: readonly RunRecord[], name: string): Promise<RunFolderState> {
	const separator = sep();
	if (beingWritten(claimKey(projectPath, projectName, name, separator), separator)) return { kind: 'taken' };
	const folder = await runFolder(projectPath, projectName, name);
	if (!(await exists(folder))) return { kind: 'free' };
	if (recorded(records, await join(SIMULATIONS_FOLDER, projectName, name), separator)) return { kind: 'taken' };
	try {
		if (!(await isOwnFolder(folder))) return { kind: 'taken' };
		if ((await runFolderLocked(folder)) !== false) return { kind: 'taken' };
		const leftover: Leftover = { files: [], folders: [] };
		return (await collect(folder, 1, leftover, true)) ? { kind: 'leftover', leftover } : { kind: 'taken' };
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

/** A run's hold on its folder, from its start until its end. */
export interface RunFolderLease {
	/**
	 * The run folder once this lease owns it: made new, found as a leftover and cleared, or (for a
	 * sweep's group folder only) found holding more; `made` tells the first two. Rejects
	 * when the folder is taken or cannot be made; the lease has then let go of everything.
	 */
	ready: Promise<{ folder: string; made: boolean }>;
	/** Lets go of the host's lock, keeping this program's claim (so that the folder can go). */
	unlock(): Promise<void>;
	/** Lets go of the lock and of the claim; never rejects. */
	release(): Promise<void>;
}

/**
 * Takes the folder of the run `name`: claims it for this program at once (before anything waits),
 * then makes it below the project folder, takes the host's lock in it, checks what it holds and
 * clears a leftover, as one step that no other start, here or in another program, can come between.
 * A project folder that has gone (moved or renamed) is not made again. A sweep's group folder that
 * holds more than a leftover (recorded runs) is used as it is.
 */
export function leaseRunFolder(
	projectPath: string,
	projectName: string,
	records: readonly RunRecord[],
	name: string,
	options: { group?: boolean } = {}
): RunFolderLease {
	const separator = sep();
	const key = claimKey(projectPath, projectName, name, separator);
	let folder: string | null = null;
	let locked = false;
	let released = false;
	const unlock = async () => {
		if (!locked || folder === null) return;
		locked = false;
		await unlockRunFolder(folder).catch(() => {});
	};
	const release = async () => {
		if (released) return;
		released = true;
		await ready.catch(() => {});
		await unlock();
		claimed.delete(key);
	};
	const own = claimed.get(key);
	if (!options.group && own?.group && !own.run) {
		// The one run of a sweep without swept values: in the folder its sweep holds and has made.
		own.run = true;
		const ready = runFolder(projectPath, projectName, name).then((folder) => ({ folder, made: false }));
		const inside = async () => {
			if (released) return;
			released = true;
			own.run = false;
		};
		return { ready, unlock: async () => {}, release: inside };
	}
	if (beingWritten(key, separator)) {
		released = true;
		const ready = (async () => {
			throw new Error(`The run folder ${await runFolder(projectPath, projectName, name)} already exists`);
		})();
		return { ready, unlock, release };
	}
	claimed.set(key, { group: !!options.group, run: !options.group });
	const take = async () => {
		// Where the project file is now: its folder may have been renamed since the run was asked for.
		const here = (await claimedPath(projectPath)) ?? projectPath;
		const path = await runFolder(here, projectName, name);
		const taken = () => new Error(`The run folder ${path} already exists`);
		const inUse = recorded(records, await join(SIMULATIONS_FOLDER, projectName, name), separator);
		if (inUse && !options.group) throw taken();
		const made = await makeRunFolder(here, projectName, name, path);
		const answer = await lockRunFolder(path);
		if (answer === true) {
			folder = path;
			locked = true;
		} else if (answer === false || !made) {
			// Another running program holds it, or no lock can be had on what another may be writing.
			throw taken();
		}
		if (made) return { folder: path, made };
		let leftover: Leftover | null = null;
		if (!inUse) {
			leftover = { files: [], folders: [] };
			try {
				if (!(await isOwnFolder(path)) || !(await collect(path, 1, leftover, true))) leftover = null;
			} catch {
				leftover = null;
			}
		}
		if (leftover !== null) await clearLeftover(leftover);
		else if (!options.group) throw taken();
		return { folder: path, made: leftover !== null };
	};
	const ready = take().catch(async (e) => {
		released = true;
		await unlock();
		claimed.delete(key);
		throw e;
	});
	return { ready, unlock, release };
}

/**
 * Makes the folder of the run `name` (at `folder`) level by level below the project folder; answers
 * whether it made the run's own folder, or found it there.
 */
async function makeRunFolder(projectPath: string, projectName: string, name: string, folder: string): Promise<boolean> {
	const projectFolder = await dirname(projectPath);
	if (!(await exists(projectFolder))) throw new Error(projectFolderGone(projectFolder));
	const parts = [SIMULATIONS_FOLDER, projectName, ...name.split(sep())].filter((p) => p !== '');
	let at = projectFolder;
	for (const [i, part] of parts.entries()) {
		at = await join(at, part);
		const last = i === parts.length - 1;
		if (!last && (await exists(at))) continue;
		// Another run (of this sweep, or of another program) may make the same level at the same time.
		const made = await mkdir(at).then(
			() => true,
			async (e) => {
				if (!(await exists(at))) throw e;
				return false;
			}
		);
		if (last) return made;
	}
	return false;
}

// Run folders: where a run's folder lies, how a run takes one (its lease), which folders this
// program's runs are writing, and what a run cut off before its end (a crash, a kill) leaves
// behind. Only such a leftover may be cleared for a new run of its name. A run's folder is held
// for the run's whole life by this program's claim and by the host's lock inside it, which every
// running program honours, whatever copy of the project or link led it there.
import { claimedPath, exists, identity, lockRunFolder, mkdir, readDir, readTextFile, realPath, remove, runFolderLocked, unlockRunFolder, writeTextFile, type DirEntry } from '$platform/fs';
import { basename, dirname, isBelow, join, sep } from '$platform/path';
import { PROGRESS_FILE } from './ProgressWatcher.svelte';
import type { RunRecord, SerializedTree } from './project';

export const INPUT_FILE = 'qliondat';
export const CACHE_FILE = '.vtcache';
export const SIMULATIONS_FOLDER = 'simulations';
/** The host's lock file inside a run folder; it goes when the run lets go of its folder. */
export const LOCK_FILE = '.vtlock';
/** The engine's result files; it writes each through a temporary "<name>.part" that it renames. */
export const RESULT_FILES = ['utKorast-A.dat', 'utKorast-C.dat', 'utKorast.txt'];
/**
 * The run's own mark, written before its input: which project file started the run (its name in
 * the project folder, and that folder's identity), the run's name and its set-up. A run that
 * finished but was never recorded (the program or its page ended first) is recorded by that
 * project file when it is next opened, and no other copy of the project takes it for a leftover.
 */
export const RUN_MARK = '.vtrun';

export interface RunMark {
	project: string;
	run: string;
	setup: SerializedTree | null;
	/**
	 * The identity of the project folder the run was started from (`identity`); null in a mark
	 * written before marks held it. A copy of the project folder has another one, which tells the
	 * copy's file from the original of the same name where their runs lie behind one link.
	 */
	home: string | null;
}

export function runMarkText(projectFile: string, run: string, setup: SerializedTree, home: string | null): string {
	return JSON.stringify(home === null ? { project: projectFile, run, setup } : { project: projectFile, run, setup, home });
}

/**
 * Whether a mark may name a project file of the project folder whose identity is `home` (null
 * where it cannot be told): a mark of that folder, or one without a folder's identity, where only
 * the file's name tells.
 */
export function markOfHome(mark: RunMark, home: string | null): boolean {
	return mark.home === null || mark.home === home;
}

/** The mark's text read back; null for anything that is not a whole mark. */
export function readRunMark(text: string): RunMark | null {
	let v: unknown;
	try {
		v = JSON.parse(text);
	} catch {
		return null;
	}
	if (typeof v !== 'object' || v === null) return null;
	const { project, run, setup } = v as Record<string, unknown>;
	// Only a plain file name of the project folder names a project file.
	if (typeof project !== 'string' || project === '' || project === '.' || project === '..' || /[/\\]/.test(project)) return null;
	if (typeof run !== 'string') return null;
	const tree = typeof setup === 'object' && setup !== null && !Array.isArray(setup) && Object.values(setup).every((t) => typeof t === 'string');
	const { home } = v as Record<string, unknown>;
	return { project, run, setup: tree ? (setup as SerializedTree) : null, home: typeof home === 'string' && home !== '' ? home : null };
}

/** A start refused because the run folder's place is taken; `reason` says by what, as a clause. */
export class RunFolderTaken extends Error {
	constructor(readonly reason: string) {
		super(reason.charAt(0).toUpperCase() + reason.slice(1));
	}
}

const alreadyThere = (folder: string) => new RunFolderTaken(`the run folder ${folder} already exists`);
/** Why a start is refused whose name a record of the project lists while its folder has gone. */
export const recordedWithoutFolder = (name: string, folder: string) =>
	`the project already lists a run named ${name}, whose run folder ${folder} is not there any more; delete that run on the results page to use its name again`;
const linkNowhere = (at: string, folder: string) => new RunFolderTaken(`${at} is a link that leads nowhere, so the run folder ${folder} cannot be made`);

/** The log line of a recorded run whose cache file could not be made: its set-up cannot be opened. */
export const recordedWithoutSetUp = (name: string, why: string) =>
	`Simulation ${name} is recorded without its set-up (${why}): its results can be loaded, but its set-up cannot be opened in the preprocessor`;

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
 * What a run writes into its folder before it has ended (the cache file comes only at the end): its
 * mark, the input, the engine's progress file and its result files with their temporaries, the
 * host's lock.
 */
const WRITTEN_BEFORE_THE_END = new Set([
	RUN_MARK,
	INPUT_FILE,
	PROGRESS_FILE,
	`${PROGRESS_FILE}.part`,
	...RESULT_FILES,
	...RESULT_FILES.map((f) => `${f}.part`),
	LOCK_FILE
]);

const escaped = (name: string) => name.replace(/[.*+?^${}()|[\]\\]/g, '\\$&');
/** The temporary files of the pages' writes (".<name>.<pid>-<n>.tmp"), which a kill mid-write leaves. */
const PAGE_TEMPORARY = new RegExp(`^\\.(?:${[RUN_MARK, INPUT_FILE, CACHE_FILE].map(escaped).join('|')})\\.\\d+-\\d+\\.tmp$`);

/** Whether a run (the pages, the engine or the host's lock) writes a file of this name into its folder. */
export function writtenByRun(name: string): boolean {
	return WRITTEN_BEFORE_THE_END.has(name) || name === CACHE_FILE || PAGE_TEMPORARY.test(name);
}

/**
 * The files of a folder's listing that a run wrote, in the order a removal takes them, whatever
 * order the listing has: a result first (so that a removal cut off never leaves a finished run),
 * the input after the cache file, the mark last (a cache without its mark would hold the name for
 * every project file, and a Delete cut off leaves a folder whose input or mark a later Delete takes
 * again, also through a link where only the mark tells the run). Links and folders are never among
 * them; the lock file only when asked for (a lock held goes with its unlocking).
 */
export function runFilesToRemove(entries: readonly DirEntry[], { lockFile = false } = {}): string[] {
	const rank = (name: string) => (RESULT_FILES.includes(name) ? 0 : name === RUN_MARK ? 3 : name === INPUT_FILE ? 2 : 1);
	return entries
		.filter((e) => e.isFile && !e.isSymlink && writtenByRun(e.name) && (lockFile || e.name !== LOCK_FILE))
		.map((e) => e.name)
		.sort((a, b) => rank(a) - rank(b));
}

/**
 * Removes what a run wrote from its folder (its lock file aside), in the order above; whatever else
 * is there stays, and so does the folder.
 */
export async function removeRunFiles(folder: string): Promise<void> {
	for (const name of runFilesToRemove(await readDir(folder))) await remove(await join(folder, name));
}

/**
 * Writes a file of the run into its folder at its end, never through a link (or into anything but
 * a file) that stands at its name by then: the host writes a link through to what it leads to.
 */
export async function writeRunFile(path: string, text: string): Promise<void> {
	const name = await basename(path);
	const entry = (await readDir(await dirname(path))).find((e) => e.name === name);
	if (entry !== undefined && (entry.isSymlink || !entry.isFile)) throw new Error(`${path} is no file that the run wrote, so it was not written`);
	await writeTextFile(path, text);
}

/** The files and folders of a leftover, in the order they can be removed one by one. */
export interface Leftover {
	files: string[];
	/** Deepest first; the leftover's own folder is kept (its lock is in it). */
	folders: string[];
}

export type RunFolderState = { kind: 'free' } | { kind: 'taken' } | { kind: 'leftover'; leftover: Leftover };

/** What the top folder of a collected run folder holds of a run's end. */
interface Look {
	/** Every result file: the engine wrote its whole result. */
	finished: boolean;
	cached: boolean;
	marked: boolean;
}

/**
 * Collects a folder holding only what runs write, and no run that a running program holds; a
 * sweep's runs lie one level deeper. In a folder that holds a run's own files an empty folder is
 * somebody's (a sweep's runs lie in a group folder of their own), and a run inside that ended
 * (finished, or with its cache) is judged on its own: a finished one is never collected, one with
 * its cache only where `projectPath` started it, as for a run folder of its own (nothing but the
 * sweep's next start could clear it). The folder's own lock is judged by the caller.
 */
async function collect(folder: string, depth: number, into: Leftover, top: boolean, projectPath: string, look?: Look): Promise<boolean> {
	const entries = await readDir(folder);
	const runsOwn = entries.some((e) => e.isFile && !e.isSymlink && e.name !== LOCK_FILE && writtenByRun(e.name));
	const names = new Set(entries.filter((e) => e.isFile && !e.isSymlink).map((e) => e.name));
	const finished = RESULT_FILES.every((f) => names.has(f));
	if (look) Object.assign(look, { finished, cached: names.has(CACHE_FILE), marked: names.has(RUN_MARK) });
	else if (finished) return false;
	else if (names.has(CACHE_FILE) && !(names.has(RUN_MARK) && (await startedBy(folder, projectPath)))) return false;
	for (const entry of entries) {
		const path = await join(folder, entry.name);
		if (entry.isSymlink) return false;
		if (entry.isFile && writtenByRun(entry.name)) {
			if (entry.name !== LOCK_FILE) into.files.push(path);
			else if (!top) {
				if ((await runFolderLocked(folder)) !== false) return false;
				into.files.push(path);
			}
		} else if (!entry.isDirectory || depth === 0) return false;
		else if (runsOwn && (await readDir(path)).length === 0) return false;
		else if (!(await collect(path, depth - 1, into, false, projectPath))) return false;
	}
	if (!top) into.folders.push(folder);
	return true;
}

type Verdict =
	| { kind: 'taken' }
	| { kind: 'leftover'; leftover: Leftover }
	/** A run whose engine wrote its whole result; `ours` when this project file is to record it. */
	| { kind: 'finished'; mark: RunMark | null; ours: boolean; cached: boolean };

const TAKEN: Verdict = { kind: 'taken' };

/**
 * What an existing run folder that no record of this project lists holds (its lock is judged by
 * the caller). A run cut off before its engine's end is a leftover, which any copy of the project
 * may clear. A run whose engine finished is never cleared: the project file its mark names records
 * it (or, where that file is not there any more, the project that finds it). A run that ended with
 * its cache file written (a failed run cut off while its folder was being removed) is a leftover
 * only to the project file that started it. Anything else is taken.
 */
async function judge(folder: string, projectPath: string): Promise<Verdict> {
	const leftover: Leftover = { files: [], folders: [] };
	const look: Look = { finished: false, cached: false, marked: false };
	if (!(await isOwnFolder(folder)) || !(await collect(folder, 1, leftover, true, projectPath, look))) return TAKEN;
	if (!look.finished && !look.cached) return { kind: 'leftover', leftover };
	const mark = look.marked ? readRunMark(await readTextFile(await join(folder, RUN_MARK))) : null;
	const { home, mine } = await markedFor(mark, folder, projectPath);
	if (look.finished) {
		const orphan = home && !mine && !(await exists(await join(await dirname(projectPath), mark!.project)));
		return { kind: 'finished', mark, ours: mine || orphan, cached: look.cached };
	}
	return mine ? { kind: 'leftover', leftover } : TAKEN;
}

/**
 * What the mark of the run folder `folder` says of the project file `projectPath`: `home`, that it
 * may name a file of that file's folder (`ofThisFolder`); `mine`, that it names that very file.
 */
async function markedFor(mark: RunMark | null, folder: string, projectPath: string): Promise<{ home: boolean; mine: boolean }> {
	const home = mark !== null && (await ofThisFolder(mark, folder, await dirname(projectPath)));
	return { home, mine: home && mark!.project === (await basename(projectPath)) };
}

/** Whether the mark in the run folder `folder` names the project file `projectPath`. */
async function startedBy(folder: string, projectPath: string): Promise<boolean> {
	return (await markedFor(readRunMark(await readTextFile(await join(folder, RUN_MARK))), folder, projectPath)).mine;
}

/**
 * Whether the mark of the run folder `folder` may name a project file of `projectFolder`: the
 * folder lies inside the project folder itself (a copy of the whole folder has its runs with it),
 * or it lies behind a link of the user's (results kept on another disk) and the mark is that
 * project folder's, since every copy of the folder that keeps the link reaches the same runs.
 */
async function ofThisFolder(mark: RunMark, folder: string, projectFolder: string): Promise<boolean> {
	if (markOfHome(mark, await identity(projectFolder).catch(() => null))) return true;
	const [real, realProject] = await Promise.all([realPath(folder), realPath(projectFolder)]);
	return real !== null && realProject !== null && isBelow(realProject, real, sep());
}

/**
 * Where something stands in the way of making the run folder `folder` (which is not there) below
 * the project folder: the deepest level missing whose parent lists it (a link that leads nowhere);
 * null when nothing does.
 */
async function blockedBy(folder: string, projectFolder: string): Promise<string | null> {
	for (let at = folder; isBelow(projectFolder, at, sep()); at = await dirname(at)) {
		let entries: DirEntry[];
		try {
			entries = await readDir(await dirname(at));
		} catch {
			// Its parent is not there either: the level above decides.
			continue;
		}
		const base = await basename(at);
		return entries.some((e) => e.name === base) ? at : null;
	}
	return null;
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
 * The state of the folder of the run `name`: taken while a record lists it or anything in it (also
 * where the folder has gone); else free when nothing is there (not even a link that leads
 * nowhere); the leftover of an interrupted run when no running program (this one or another)
 * writes it, and it is a folder (no link) that holds nothing but what a run cut off before its
 * end writes (see `judge`); else taken.
 */
export async function runFolderState(projectPath: string, projectName: string, records: readonly RunRecord[], name: string): Promise<RunFolderState> {
	const separator = sep();
	if (beingWritten(claimKey(projectPath, projectName, name, separator), separator)) return { kind: 'taken' };
	const folder = await runFolder(projectPath, projectName, name);
	try {
		// A recorded run's name stays taken also where its folder has gone: the start refuses it too.
		if (recorded(records, await join(SIMULATIONS_FOLDER, projectName, name), separator)) return { kind: 'taken' };
		if (!(await exists(folder))) return (await blockedBy(folder, await dirname(projectPath))) === null ? { kind: 'free' } : { kind: 'taken' };
		if ((await runFolderLocked(folder)) !== false) return { kind: 'taken' };
		const verdict = await judge(folder, projectPath);
		return verdict.kind === 'leftover' ? verdict : { kind: 'taken' };
	} catch {
		// What cannot be looked into is not cleared.
		return { kind: 'taken' };
	}
}

/** A finished run that no record of its project file lists, as `recordFinishedRuns` finds it. */
export interface FinishedRun {
	folder: string;
	/** Its folder relative to the project folder, as its record holds it. */
	dir: string;
	mark: RunMark;
	cached: boolean;
}

/**
 * Finds the finished runs of the project file `projectPath` below its runs folder that no record
 * lists and no running program holds (see `judge`), and hands each to `record` while this program
 * holds its folder's lock; `records` are asked again once the lock is held.
 */
export async function recordFinishedRuns(
	projectPath: string,
	projectName: string,
	records: readonly RunRecord[],
	record: (run: FinishedRun) => Promise<void>
): Promise<void> {
	const separator = sep();
	const runs = await join(await dirname(projectPath), SIMULATIONS_FOLDER, projectName);
	if (!(await exists(runs))) return;
	const folders: string[] = [];
	const subfolders = async (folder: string) => {
		const entries = await readDir(folder).catch(() => [] as DirEntry[]);
		return Promise.all(entries.filter((e) => e.isDirectory && !e.isSymlink).map((e) => join(folder, e.name)));
	};
	for (const folder of await subfolders(runs)) folders.push(folder, ...(await subfolders(folder)));
	for (const folder of folders) {
		try {
			const names = (await readDir(folder)).map((e) => e.name);
			if (!names.includes(RUN_MARK) || !RESULT_FILES.every((f) => names.includes(f))) continue;
			const mark = readRunMark(await readTextFile(await join(folder, RUN_MARK)));
			// A mark copied into another folder names another run.
			if (mark === null || (await runFolder(projectPath, projectName, mark.run)) !== folder) continue;
			const dir = await join(SIMULATIONS_FOLDER, projectName, mark.run);
			if (recorded(records, dir, separator) || beingWritten(claimKey(projectPath, projectName, mark.run, separator), separator)) continue;
			// Another copy's run is not even locked here.
			if (mark.project !== (await basename(projectPath)) && (await exists(await join(await dirname(projectPath), mark.project)))) continue;
			const answer = await lockRunFolder(folder);
			if (answer === false || (answer === null && (await runFolderLocked(folder)) !== false)) continue;
			try {
				// Checked again under the lock: a record may have been made while it was asked for.
				if (recorded(records, dir, separator)) continue;
				const verdict = await judge(folder, projectPath);
				if (verdict.kind === 'finished' && verdict.ours) await record({ folder, dir, mark, cached: verdict.cached });
			} finally {
				if (answer) await unlockRunFolder(folder).catch(() => {});
			}
		} catch {
			// A folder that cannot be looked into is left as it is.
		}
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
			throw alreadyThere(await runFolder(projectPath, projectName, name));
		})();
		return { ready, unlock, release };
	}
	claimed.set(key, { group: !!options.group, run: !options.group });
	const take = async () => {
		// Where the project file is now: its folder may have been renamed since the run was asked for.
		const here = (await claimedPath(projectPath)) ?? projectPath;
		const path = await runFolder(here, projectName, name);
		const taken = () => alreadyThere(path);
		const inUse = recorded(records, await join(SIMULATIONS_FOLDER, projectName, name), separator);
		if (inUse && !options.group) throw (await exists(path).catch(() => true)) ? taken() : new RunFolderTaken(recordedWithoutFolder(name, path));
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
		let verdict: Verdict = TAKEN;
		if (!inUse) verdict = await judge(path, projectPath).catch(() => TAKEN);
		if (verdict.kind === 'leftover') await clearLeftover(verdict.leftover);
		else if (!options.group) throw taken();
		return { folder: path, made: verdict.kind === 'leftover' };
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
				if (await exists(at)) return false;
				// The same rule as the name check: a link that leads nowhere stands in the way.
				if ((await blockedBy(folder, projectFolder)) === at) throw linkNowhere(at, folder);
				throw e;
			}
		);
		if (last) return made;
	}
	return false;
}

// The load dialog's Load and Delete and the Inspect button, as sequences over the stores and the
// platform; the page hands in the real ones, the tests fakes.
import { INPUT_FILE, markOfHome, projectFolderGone, readRunMark, RUN_MARK, runFilesToRemove, SIMULATIONS_FOLDER, type RunMark } from '$engine';
import type { RunRecord } from '$model/project.svelte';
import { errorText } from '$model/project-store.svelte';
import type { DirEntry } from '$platform/fs';
import { isBelow } from '$platform/path';
import { plotMetadata } from './metadata';
import type { ResultsCursor, ResultsStore, ResultsView } from './state.svelte';
import { gridMidpoint, sampleMidpoint } from './units';

export interface ProjectAccess {
	readonly activePath: string | null;
	readonly active: { name: string | null; data: { postprocessor: RunRecord[] } };
	save(): Promise<void>;
	loadCache(path: string): Promise<void>;
	/**
	 * Where the project file is now (its folder may have been renamed or moved while it is open),
	 * which becomes `activePath`; rejects when it cannot be found any more.
	 */
	locate(): Promise<string | null>;
}

export interface ActionPlatform {
	join(...parts: string[]): Promise<string>;
	dirname(path: string): Promise<string>;
	basename(path: string): Promise<string>;
	/** Where a path really leads, every link followed; null when nothing is there. */
	realPath(path: string): Promise<string | null>;
	/** Which folder a path leads to, as the platform's `identity` tells it; null when nothing is there. */
	identity(path: string): Promise<string | null>;
	exists(path: string): Promise<boolean>;
	/** A file's text. */
	read(path: string): Promise<string>;
	list(path: string): Promise<DirEntry[]>;
	/** Removes a file, a link (never what it leads to), or a folder: with `recursive` with everything in it, else only when empty. */
	remove(path: string, recursive: boolean): Promise<void>;
	/** The host's run-folder lock, as a run takes it: true when held now, false when a running program holds it, null where none can be had. */
	lock(path: string): Promise<boolean | null>;
	unlock(path: string): Promise<void>;
	/** Whether a running program holds the folder's lock; null when that cannot be told. */
	locked(path: string): Promise<boolean | null>;
	/** The platform's path separator. */
	sep: string;
	message(text: string): Promise<void>;
	navigate(route: string): Promise<void>;
	logError(e: unknown): void;
}

export interface ActionContext {
	store: ResultsStore;
	view: ResultsView;
	cursor: ResultsCursor;
	project: ProjectAccess;
	platform: ActionPlatform;
}

/**
 * Where the project file is now, asked before a Load or a Delete: never the old path of a file
 * whose folder has been renamed (another file may stand there by now). Null when the project has
 * no file, or when it cannot be found any more (a message box has then said so).
 */
async function projectFile(ctx: ActionContext): Promise<string | null> {
	if (ctx.project.activePath === null) return null;
	try {
		return await ctx.project.locate();
	} catch (e) {
		await ctx.platform.message(errorText(e));
		return null;
	}
}

/** The run folder of a record beside the project file `file`, or null when a path operation fails. */
async function runFolder(ctx: ActionContext, file: string, run: RunRecord): Promise<string | null> {
	try {
		return await ctx.platform.join(await ctx.platform.dirname(file), run.dir);
	} catch {
		return null;
	}
}

/**
 * Loads a run, fetches the plots' data at the middle of its grid and samples and puts the cursor
 * there; answers the folder, or null when nothing was loaded (a failure has then been shown in a
 * message box, and the cursor stays).
 */
export async function loadRun(ctx: ActionContext, run: RunRecord): Promise<string | null> {
	const file = await projectFile(ctx);
	if (file === null) return null;
	const folder = await runFolder(ctx, file, run);
	if (folder === null) return null;
	const { store, cursor } = ctx;
	let start: { x: number | null; y: number | null; z: number };
	let generation = store.generation;
	try {
		const loading = store.load(folder, ctx.view.factor);
		generation = store.generation;
		await loading;
		await store.loadMetadata();
		const m = plotMetadata(store.metadata);
		start = {
			x: gridMidpoint(m.coordinates.x.start, m.coordinates.x.end, m.coordinates.x.increment),
			y: gridMidpoint(m.coordinates.y.start, m.coordinates.y.end, m.coordinates.y.increment),
			z: sampleMidpoint(m.samples, store.factor)
		};
		// Asked at the position the cursor is moved to below; its reloads then find it fetched.
		const x = start.x ?? Number(cursor.x);
		const y = start.y ?? Number(cursor.y);
		await store.loadTop();
		await store.loadSignal(x, y);
		await store.loadSide(y);
		await store.loadFront(x);
	} catch (e) {
		// Whatever the host answered up to the failure belongs to no loaded run.
		store.unload(generation);
		ctx.platform.logError(e);
		await ctx.platform.message(errorText(e));
		return null;
	}
	// An axis without an increment has no middle on its grid: the cursor stays on it.
	if (start.x !== null) cursor.x = String(start.x);
	if (start.y !== null) cursor.y = String(start.y);
	cursor.z = String(start.z);
	return folder;
}

const sameRun = (a: RunRecord, b: RunRecord) => a.dir === b.dir && a.group === b.group && a.name === b.name;

/** The message of a Delete that found a record's folder outside this project's runs. */
export const notARunFolder = (folder: string) =>
	`${folder} is not a run folder of this project, so it was not deleted; it has been taken off this project's list.`;

/** The message of a Delete that found a record's folder without the input file every run leaves. */
export const noRunInFolder = (folder: string) =>
	`${folder} holds no run (its input file "${INPUT_FILE}" is missing), so it was not deleted; it has been taken off this project's list.`;

/**
 * What the folder of a record is (`folder` its joined, normalised path, which is there, and `real`
 * where it leads): a run folder of this project lies below the project's own folder in
 * "simulations" by its text, holds the input file that every run leaves, and either lies there by
 * its real path too, with no link on the way leading out of the project folder nor between its
 * runs folder and the record's own entry, or is the folder that this project file's own run
 * wrote wherever a link of the user's above it leads (see `ownEntry`).
 */
async function folderKind(ctx: ActionContext, file: string, projectFolder: string, folder: string, real: string): Promise<'run' | 'elsewhere' | 'no run'> {
	const { platform } = ctx;
	const name = ctx.project.active.name;
	if (typeof name !== 'string' || name === '') return 'elsewhere';
	const runs = await platform.join(projectFolder, SIMULATIONS_FOLDER, name);
	if (!isBelow(runs, folder, platform.sep)) return 'elsewhere';
	const realProject = await platform.realPath(projectFolder);
	const realRuns = await platform.realPath(runs);
	if (realProject === null || realRuns === null) return 'elsewhere';
	// A link between the runs folder and the record's own entry (a sweep's group folder linked to
	// another one's) may lead to another run: only the run's own mark tells it is this one.
	const parent = await platform.dirname(folder);
	const straight = parent === runs || (await platform.realPath(parent)) === (await platform.join(realRuns, parent.slice(runs.length + 1)));
	const inProject = straight && isBelow(realProject, realRuns, platform.sep) && isBelow(realRuns, real, platform.sep);
	// The mark is read only where it decides, once.
	let mark: Promise<RunMark | null> | null = null;
	const own = async () => (await (mark ??= ownMark(platform, file, runs, folder, real))) !== null;
	// Behind a link every copy of the project folder that kept the link reaches the run: only the
	// folder its own run was started from takes it.
	const ofHome = async () => markOfHome((await mark)!, await platform.identity(projectFolder).catch(() => null));
	if (!inProject && !((await own()) && (await ofHome()) && (await ownEntry(platform, folder, real)))) return 'elsewhere';
	// A Delete cut off after the input file went leaves the run's mark, the last file to go.
	return (await platform.exists(await platform.join(real, INPUT_FILE))) || (await own()) ? 'run' : 'no run';
}

/**
 * Whether the folder's own entry in its parent is no link. A folder below the project's runs that
 * a link of the user's above it leads to (at "simulations" or at the project's folder in it:
 * results kept on another disk; at a sweep's group folder) is the one this project file's own run
 * wrote there, as a start makes it through such a link, where this holds and `ownMark` does.
 */
async function ownEntry(platform: ActionPlatform, folder: string, real: string): Promise<boolean> {
	const realParent = await platform.realPath(await platform.dirname(folder));
	return realParent !== null && real === (await platform.join(realParent, await platform.basename(folder)));
}

/** The folder's own mark (a file, no link) where it names this project file and this run, else null. */
async function ownMark(platform: ActionPlatform, file: string, runs: string, folder: string, real: string): Promise<RunMark | null> {
	const entry = (await platform.list(real).catch(() => [] as DirEntry[])).find((e) => e.name === RUN_MARK);
	if (!entry?.isFile || entry.isSymlink) return null;
	const mark = readRunMark(await platform.read(await platform.join(real, RUN_MARK)).catch(() => ''));
	return mark !== null && mark.project === (await platform.basename(file)) && (await platform.join(runs, mark.run)) === folder ? mark : null;
}

/** The message of a Delete refused because a running simulation writes the folder. */
export const runFolderInUse = (folder: string) =>
	`${folder} is being written by a simulation that is running (in this program or in another), so it was not deleted.`;

/** The message of a Delete refused because the folder's lock cannot be asked. */
export const runFolderLockUnknown = (folder: string) =>
	`It cannot be told whether a running simulation writes ${folder}, so it was not deleted.`;

/** The message of a Delete that removed the run but kept its folder for what else is in it. */
export const runFolderKept = (folder: string) =>
	`The run was deleted; ${folder} also holds files or folders that the run did not write, so the folder was kept with them.`;

/**
 * Removes a run from its folder while holding the folder's lock, as a run's start takes it, so
 * that no running program's run is removed: the files a run writes, its mark last (so that a
 * removal that fails partway leaves a run folder that a later Delete takes again), then the
 * folder where nothing else is left in it. A link at the record's own path goes as a link.
 */
async function removeRunFolder(platform: ActionPlatform, folder: string, real: string): Promise<'removed' | 'kept' | 'in use' | 'unknown'> {
	const parent = await platform.dirname(folder);
	const realParent = await platform.realPath(parent);
	const base = await platform.basename(folder);
	if (realParent === null || real !== (await platform.join(realParent, base))) {
		await platform.remove(folder, true);
		return 'removed';
	}
	const held = await platform.lock(folder);
	if (held === false) return 'in use';
	if (held === null && (await platform.locked(folder)) !== false) return 'unknown';
	try {
		// A lock file that no running program holds is a crash's: it goes with the run.
		for (const name of runFilesToRemove(await platform.list(folder), { lockFile: !held })) await platform.remove(await platform.join(folder, name), false);
	} finally {
		if (held) await platform.unlock(folder).catch(() => {});
	}
	if ((await platform.list(folder)).length > 0) return 'kept';
	await platform.remove(folder, false);
	return 'removed';
}

/**
 * Takes every record equal to `run` off the list and saves the project without waiting. When the
 * save fails the file still lists them, and so the records go back to their places in the list.
 */
function dropRecords(ctx: ActionContext, run: RunRecord): void {
	const target = { ...run };
	const runs = ctx.project.active.data.postprocessor;
	const taken: [number, RunRecord][] = [];
	for (let i = runs.length - 1; i >= 0; i--) if (sameRun(runs[i], target)) taken.unshift([i, runs.splice(i, 1)[0]]);
	ctx.project.save().catch((e) => {
		for (const [i, record] of taken) runs.splice(Math.min(i, runs.length), 0, record);
		return ctx.platform.message(errorText(e));
	});
}

/**
 * Removes a run's folder and then its records; answers whether the records went. Only a run
 * folder of this project is removed, and never while a running simulation (of this program or of
 * another, on a copy of the project) writes it: a message then says so and the records stay.
 * What the run did not write stays, with its folder. A record whose folder has gone, lies outside this project's
 * runs (a copy saved under another name lists the original's) or holds no run leaves the list
 * all the same, its folder untouched; the last two say so. A failed removal is shown in a message
 * box and leaves the records. The records' folders are looked for beside the project file where
 * it is now. While the project's own folder is not there (moved or renamed where no claim follows
 * it), no record's folder can be told from a gone one: nothing changes, and a message says why.
 */
export async function deleteRun(ctx: ActionContext, run: RunRecord): Promise<boolean> {
	const file = await projectFile(ctx);
	if (file === null) return false;
	const { platform } = ctx;
	let projectFolder: string;
	let folder: string;
	try {
		projectFolder = await platform.dirname(file);
		folder = await platform.join(projectFolder, run.dir);
	} catch {
		return false;
	}
	try {
		if (!(await platform.exists(projectFolder))) {
			await platform.message(projectFolderGone(projectFolder));
			return false;
		}
		const real = await platform.realPath(folder);
		if (real !== null) {
			const kind = await folderKind(ctx, file, projectFolder, folder, real);
			if (kind !== 'run') {
				dropRecords(ctx, run);
				await platform.message(kind === 'elsewhere' ? notARunFolder(folder) : noRunInFolder(folder));
				return true;
			}
			const removal = await removeRunFolder(platform, folder, real);
			if (removal === 'in use' || removal === 'unknown') {
				await platform.message(removal === 'in use' ? runFolderInUse(folder) : runFolderLockUnknown(folder));
				return false;
			}
			if (removal === 'kept') {
				dropRecords(ctx, run);
				await platform.message(runFolderKept(folder));
				return true;
			}
		}
	} catch (e) {
		await platform.message(errorText(e));
		return false;
	}
	dropRecords(ctx, run);
	return true;
}

/** Opens the set-up of the run loaded last in the preprocessor; failures stay silent. */
export async function inspectRun(ctx: ActionContext, loadedFolder: string | null): Promise<void> {
	if (loadedFolder === null) return;
	try {
		await ctx.project.loadCache(await ctx.platform.join(loadedFolder, '.vtcache'));
	} catch {
		return;
	}
	await ctx.platform.navigate('/preprocessor');
}

/** The distinct non-empty groups in order of first occurrence. */
export function runGroups(runs: readonly RunRecord[]): string[] {
	const groups: string[] = [];
	for (const r of runs) if (r.group !== '' && !groups.includes(r.group)) groups.push(r.group);
	return groups;
}

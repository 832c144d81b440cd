// The load dialog's Load and Delete and the Inspect button, as sequences over the stores and the
// platform; the page hands in the real ones, the tests fakes.
import type { RunRecord } from '../model/project.svelte';
import { errorText } from '../model/project-store.svelte';
import { INPUT_FILE, SIMULATIONS_FOLDER } from '$engine';
import { plotMetadata } from './metadata';
import type { ResultsCursor, ResultsStore, ResultsView } from './state.svelte';
import { gridMidpoint, sampleMidpoint } from './units';

export interface ProjectAccess {
	readonly activePath: string | null;
	readonly active: { data: { postprocessor: RunRecord[] } };
	save(): Promise<void>;
	loadCache(path: string): Promise<void>;
}

export interface ActionPlatform {
	join(...parts: string[]): Promise<string>;
	dirname(path: string): Promise<string>;
	/** Where a path really leads, every link followed; null when nothing is there. */
	realPath(path: string): Promise<string | null>;
	exists(path: string): Promise<boolean>;
	removeFolder(path: string): Promise<void>;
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

/** The run folder of a record, or null when the project has no file or a path operation fails. */
async function runFolder(ctx: ActionContext, run: RunRecord): Promise<string | null> {
	const file = ctx.project.activePath;
	if (file === null) return null;
	try {
		return await ctx.platform.join(await ctx.platform.dirname(file), run.dir);
	} catch {
		return null;
	}
}

/**
 * Loads a run and puts the cursor in the middle of its grid and samples; answers the folder, or
 * null when nothing was loaded (a failure has then been shown in a message box).
 */
export async function loadRun(ctx: ActionContext, run: RunRecord): Promise<string | null> {
	const folder = await runFolder(ctx, run);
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
		await store.loadTop();
		await store.loadSignal(Number(cursor.x), Number(cursor.y));
		await store.loadSide(Number(cursor.y));
		await store.loadFront(Number(cursor.x));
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

/** Whether `path` lies below `folder` (not at it), both absolute and normalised. */
export function isBelow(folder: string, path: string, sep: string): boolean {
	const prefix = folder.endsWith(sep) ? folder : folder + sep;
	return path.length > prefix.length && path.startsWith(prefix);
}

/** The message of a Delete that found no run folder of the project behind a record. */
export const notARunFolder = (folder: string) => `${folder} is not a run folder of this project, so it was not deleted.`;

/**
 * Whether `folder` (the joined, normalised path of a record that is there, and `real` where it
 * leads) is a run folder of this project: below the project's simulations folder by its text and
 * by its real path, with no link on the way leading out of the project folder, and holding the
 * input file that every run leaves.
 */
async function isRunFolder(ctx: ActionContext, projectFolder: string, folder: string, real: string): Promise<boolean> {
	const { platform } = ctx;
	const simulations = await platform.join(projectFolder, SIMULATIONS_FOLDER);
	if (!isBelow(simulations, folder, platform.sep)) return false;
	const realProject = await platform.realPath(projectFolder);
	const realSimulations = await platform.realPath(simulations);
	if (realProject === null || realSimulations === null) return false;
	if (!isBelow(realProject, realSimulations, platform.sep) || !isBelow(realSimulations, real, platform.sep)) return false;
	return platform.exists(await platform.join(real, INPUT_FILE));
}

/**
 * Removes a run's folder and then its records; answers whether the records went. Only a run
 * folder of this project is removed; a record whose folder has gone counts as removed. Every
 * refusal and failure is shown in a message box and leaves the records.
 */
export async function deleteRun(ctx: ActionContext, run: RunRecord): Promise<boolean> {
	const file = ctx.project.activePath;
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
		const real = await platform.realPath(folder);
		if (real !== null) {
			if (!(await isRunFolder(ctx, projectFolder, folder, real))) {
				await platform.message(notARunFolder(folder));
				return false;
			}
			// The record's own path: a link there goes as a link, its target stays.
			await platform.removeFolder(folder);
		}
	} catch (e) {
		await platform.message(errorText(e));
		return false;
	}
	const target = { ...run };
	const runs = ctx.project.active.data.postprocessor;
	for (let i = runs.length - 1; i >= 0; i--) if (sameRun(runs[i], target)) runs.splice(i, 1);
	ctx.project.save().catch((e) => platform.message(errorText(e)));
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

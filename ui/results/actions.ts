// The load dialog's Load and Delete and the Inspect button, as sequences over the stores and the
// platform; the page hands in the real ones, the tests fakes.
import type { RunRecord } from '../model/project.svelte';
import { errorText } from '../model/project-store.svelte';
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
	removeFolder(path: string): Promise<void>;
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
	try {
		await store.load(folder, ctx.view.factor);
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

/** Removes a run's folder and then its records; answers whether it did. */
export async function deleteRun(ctx: ActionContext, run: RunRecord): Promise<boolean> {
	const folder = await runFolder(ctx, run);
	if (folder === null) return false;
	try {
		await ctx.platform.removeFolder(folder);
	} catch {
		return false;
	}
	const target = { ...run };
	const runs = ctx.project.active.data.postprocessor;
	for (let i = runs.length - 1; i >= 0; i--) if (sameRun(runs[i], target)) runs.splice(i, 1);
	ctx.project.save().catch(() => undefined);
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

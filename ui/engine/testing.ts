// Test support for the runs: the active project, and the stand-in platform as at a fresh start.
import { FakePlatform, type FakePlatformOptions } from '$platform/fake-platform';
import { ParameterTree, Project, projectStore, type SerializedTree } from './project';
import { forgetClaims } from './run-folders';

/** A fresh untitled project without a file, as after start. */
export function resetProject(): void {
	projectStore.active = new Project();
	projectStore.activePath = null;
}

export function setAccuracy(accuracy: string): void {
	projectStore.active!.data.preprocessor.accuracy = accuracy;
}

/** The default set-up with some entries changed. */
export function tree(changes: Record<string, string | number | boolean> = {}): SerializedTree {
	const t = ParameterTree.serialize(ParameterTree.new());
	for (const [k, v] of Object.entries(changes)) {
		if (!(k in t)) throw new Error(`no key ${k}`);
		t[k] = typeof v === 'number' && t[k].startsWith('[') ? `[${v},${v},1]` : String(v);
	}
	return t;
}

/** Lets every pending promise chain run to its end. */
export async function settle(): Promise<void> {
	for (let i = 0; i < 2000; i++) await Promise.resolve();
}

/**
 * A new stand-in platform, as at a fresh start: no run of an earlier test holds a run folder in
 * this program's claims.
 */
export function freshPlatform(options?: FakePlatformOptions): FakePlatform {
	forgetClaims();
	return new FakePlatform(options);
}

/** A fresh project saved as "/w/Plate.vtproj", over a new fake platform on which /w exists. */
export function savedPlate(): FakePlatform {
	const platform = freshPlatform();
	resetProject();
	projectStore.active.name = 'Plate';
	projectStore.activePath = '/w/Plate.vtproj';
	platform.dirs.add('/w');
	return platform;
}

// Runs whose engine finished but that were never recorded: the program, or its page, ended between
// the engine's end and the save that records the run. The project file that started such a run
// records it when it is opened again, so that it can be listed, loaded and deleted, and its name
// is not held by a folder that nothing in the program knows.
import { invoke } from '$platform/core';
import { writeTextFile } from '$platform/fs';
import { join } from '$platform/path';
import { errorText, projectStore, type RunRecord } from './project';
import { CACHE_FILE, recordedWithoutSetUp, recordFinishedRuns } from './run-folders';
import { activePlace, outcome, runRecord, type RunPlace } from './SimulationRunner.svelte';

function log(message: string, level: 'info' | 'error'): void {
	invoke('log', { message, level }).catch(() => {});
}

export { recordedWithoutSetUp };

/** The log line of a finished run recorded when its project was opened again. */
export const recordedLate = (name: string) => `Simulation ${name} had ended successfully but was not recorded; it is recorded now`;

/** The opening of a project file that the latest scan was asked for: its run list and its path. */
let lastScan: { records: readonly RunRecord[]; path: string } | null = null;
/** The scans, one after the other: a scan starts once the one before has ended. */
let scans: Promise<void> = Promise.resolve();

/**
 * Records in the active project the finished runs that its file started and no record lists, and
 * saves it; resolves once that is done. A run without its cache file gets it from its mark; where
 * that cannot be done, the log says that its set-up cannot be opened. Scans one opening of a
 * project file once: asked for again while the same run list and path are active (its set-up
 * replaced by a run's, say), it does nothing more; a file opened again or moved is scanned again
 * once the scan before has ended. What a scan finds goes into the project it was asked for, and
 * only while that project is still the active one at that path.
 */
export function recordRunsLeftUnrecorded(): Promise<void> {
	const place = activePlace();
	if (place === null) return scans;
	const records = place.project.data.postprocessor;
	if (lastScan !== null && lastScan.records === records && lastScan.path === place.projectPath) return scans;
	lastScan = { records, path: place.projectPath };
	scans = scans.then(() => scan(place, records)).catch(() => {});
	return scans;
}

async function scan(place: RunPlace, records: RunRecord[]): Promise<void> {
	const { projectPath, projectName } = place;
	// The set-up may be replaced meanwhile (its runs stay the same list); another file, or this
	// one opened again or moved, is scanned on its own.
	const still = () => projectStore.activePath === projectPath && projectStore.active.data.postprocessor === records && projectStore.active.name === projectName;
	if (!still()) return;
	const found: string[] = [];
	const uncached: string[] = [];
	await recordFinishedRuns(projectPath, projectName, records, async (run) => {
		if (!still()) return;
		// Why the run has no cache file after this, or null when it has one.
		let why: string | null = null;
		if (!run.cached && run.mark.setup === null) why = 'its mark holds no set-up';
		else if (!run.cached) why = await writeTextFile(await join(run.folder, CACHE_FILE), JSON.stringify(run.mark.setup)).then(() => null, errorText);
		if (!still()) return;
		records.push(runRecord(run.mark.run, run.dir));
		found.push(run.mark.run);
		if (why !== null) uncached.push(recordedWithoutSetUp(run.mark.run, why));
	});
	// Records made in a project that is no longer the active one were never saved: its next
	// opening finds those runs again.
	if (found.length === 0 || !still()) return;
	for (const name of found) log(recordedLate(name), 'info');
	for (const text of uncached) log(text, 'error');
	await outcome(
		projectStore.save().catch((e) => log(`Simulations ${found.join(', ')} were recorded, but the project could not be saved: ${errorText(e)}`, 'error'))
	);
}

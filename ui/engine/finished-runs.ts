// Runs whose engine finished but that were never recorded: the program, or its page, ended between
// the engine's end and the save that records the run. The project file that started such a run
// records it when it is opened again, so that it can be listed, loaded and deleted, and its name
// is not held by a folder that nothing in the program knows.
import { invoke } from '$platform/core';
import { writeTextFile } from '$platform/fs';
import { join } from '$platform/path';
import { errorText, projectStore } from './project';
import { CACHE_FILE, recordFinishedRuns } from './run-folders';
import { activePlace, outcome, runRecord } from './SimulationRunner.svelte';

function log(message: string, level: 'info' | 'error'): void {
	invoke('log', { message, level }).catch(() => {});
}

/** The log line of a finished run recorded when its project was opened again. */
export const recordedLate = (name: string) => `Simulation ${name} had ended successfully but was not recorded; it is recorded now`;

/**
 * Records in the active project the finished runs that its file started and no record lists, and
 * saves it; resolves once that is done. A run without its cache file gets it from its mark.
 */
export async function recordRunsLeftUnrecorded(): Promise<void> {
	const place = activePlace();
	if (place === null) return;
	const { projectPath, projectName } = place;
	const still = () => projectStore.activePath === projectPath && projectStore.active.name === projectName;
	const found: string[] = [];
	await recordFinishedRuns(projectPath, projectName, place.project.data.postprocessor, async (run) => {
		if (!still()) return;
		if (!run.cached && run.mark.setup !== null)
			await writeTextFile(await join(run.folder, CACHE_FILE), JSON.stringify(run.mark.setup)).catch(() => {});
		if (!still()) return;
		projectStore.active.data.postprocessor.push(runRecord(run.mark.run, run.dir));
		found.push(run.mark.run);
	});
	if (found.length === 0) return;
	for (const name of found) log(recordedLate(name), 'info');
	await outcome(
		projectStore.save().catch((e) => log(`Simulations ${found.join(', ')} were recorded, but the project could not be saved: ${errorText(e)}`, 'error'))
	);
}

// Before the main window goes: every run ends as Stop ends it (its engine killed, its folder
// removed), and what the runs' outcomes still write is written, so that quitting never leaves a
// half-made run folder that blocks its name.
import { parametricRunner } from './ParametricRunner.svelte';
import { outcomesWritten, simulationRunner } from './SimulationRunner.svelte';

/** How long the pages wait for their runs; the host holds the close a little longer. */
export const CLOSE_WAIT_MS = 4000;
const POLL_MS = 20;

interface Run {
	readonly busy: boolean;
	stop(): void;
}

interface Sweep extends Run {
	readonly _runners: readonly Run[];
}

const sleep = (ms: number) => new Promise<void>((resolve) => setTimeout(resolve, ms));

/** Stops the single run and the sweep, then waits at most `limitMs` until their outcomes are written. */
export async function stopRunsBeforeClose(single: Run = simulationRunner, sweep: Sweep = parametricRunner, limitMs = CLOSE_WAIT_MS): Promise<void> {
	// The sweep forgets its runners when stopped, so they are taken first.
	const runs = [single, sweep, ...sweep._runners];
	sweep.stop();
	single.stop();
	let waited = 0;
	for (; runs.some((r) => r.busy) && waited < limitMs; waited += POLL_MS) await sleep(POLL_MS);
	await Promise.race([outcomesWritten(), sleep(Math.max(0, limitMs - waited))]);
}

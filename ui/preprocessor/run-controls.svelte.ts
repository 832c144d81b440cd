// The preprocessor page's run logic without the page: which run button shows, the engine program,
// the run name's format and the check that its run folder is still free.
import type { RunStatus } from '$engine';
import { NAME_MAX, nameBytes } from '$platform/host-rules';

/** What the page needs of a single-run runner. */
export interface SingleRun {
	readonly status: RunStatus;
	/** From an accepted `run` until its outcome, also while the engine is still being started. */
	readonly busy: boolean;
	stop(): void;
}

/** What the page needs of the sweep runner. */
export interface Sweep {
	readonly status: RunStatus;
	/** The queue timer; non-null while combinations may still be started. */
	readonly _queuer: unknown;
	/** From an accepted `run` until its runs' outcomes, also while the sweep is still being prepared. */
	readonly busy: boolean;
	stop(): void;
}

// A run counts as in progress from its acceptance, not only once the engine reports: a run that
// is still starting, a sweep still claiming its folder, or one whose queue is live between two
// runs, can be stopped.
export function singleInProgress(runner: SingleRun): boolean {
	return runner.status === 'Running' || runner.busy;
}

export function sweepInProgress(runner: Sweep): boolean {
	return runner.status === 'Running' || runner._queuer !== null || runner.busy;
}

export type RunButton = { kind: 'stop'; target: 'single' | 'sweep' } | { kind: 'start'; disabled: boolean };

/** The toolbar's run button, chosen in this order: stop a single run, stop a sweep, start. */
export function runButton(single: SingleRun, sweep: Sweep, hasProject: boolean, projectPath: string | null): RunButton {
	if (singleInProgress(single)) return { kind: 'stop', target: 'single' };
	if (sweepInProgress(sweep)) return { kind: 'stop', target: 'sweep' };
	return { kind: 'start', disabled: !hasProject || projectPath === null };
}

/** Whether the runner of the current mode is busy (the caption's busy dots). */
export function modeBusy(parametric: boolean, single: SingleRun, sweep: Sweep): boolean {
	return parametric ? sweepInProgress(sweep) : singleInProgress(single);
}

/** Switching parametric mode either way ends whatever runs. */
export function stopAllRuns(single: SingleRun, sweep: Sweep): void {
	if (singleInProgress(single)) single.stop();
	if (sweepInProgress(sweep)) sweep.stop();
}

export const ENGINE_DEFAULT = 'Qlion6';
export const ENGINE_EXPERIMENTAL = 'QuellionLight';

/** The engine program: on Linux always the one that ships there; elsewhere by the kernel switch. */
export function engineProgram(osType: string, experimental: boolean): string {
	if (osType === 'linux') return ENGINE_EXPERIMENTAL;
	return experimental ? ENGINE_EXPERIMENTAL : ENGINE_DEFAULT;
}

export const ACCURACY_ENTRIES: readonly { text: string; value: string }[] = [
	{ text: 'Highest', value: '5' },
	{ text: 'High', value: '4' },
	{ text: 'Medium', value: '3' },
	{ text: 'Low', value: '2' },
	{ text: 'Lowest', value: '1' }
];

/** The entry shown as chosen: the one whose stored text is the very same; -1 for none. */
export function accuracyIndex(accuracy: unknown): number {
	return ACCURACY_ENTRIES.findIndex((entry) => entry.value === accuracy);
}

export const RUN_NAME_PATTERN = /^[a-zA-Z0-9-_]+$/;
export const NAME_EXISTS_MESSAGE = 'A simulation with identical name already exists';
export const NAME_FORMAT_MESSAGE = 'The simulation name can only contain letters a-Z or A-Z, 0-9, _ and -';

export const NAME_LENGTH_MESSAGE = `The simulation name is too long: it can have at most ${NAME_MAX} characters (a file name holds ${NAME_MAX} bytes)`;

export function validRunName(name: string): boolean {
	return RUN_NAME_PATTERN.test(name);
}

/** Whether the name is longer than the name of its run folder can be (it has one byte a character). */
export function runNameTooLong(name: string): boolean {
	return nameBytes(name) > NAME_MAX;
}

/** Answers whether the run folder for a name exists. */
export type FolderLookup = (name: string) => Promise<boolean>;

/**
 * The name-exists flag of the run dialog. Every check supersedes the ones before it: only the
 * answer for the latest name may set the flag, and the flag counts as unknown (`pending`) until
 * that answer is in.
 */
export class RunNameCheck {
	exists = $state(false);
	pending = $state(false);
	#latest = 0;

	constructor(private readonly lookup: FolderLookup) {}

	/**
	 * Checks `name`; answers whether its folder exists (false for an empty name, one too long to
	 * name a folder, or a superseded check).
	 */
	async check(name: string): Promise<boolean> {
		const ticket = ++this.#latest;
		if (name === '' || runNameTooLong(name)) {
			this.exists = false;
			this.pending = false;
			return false;
		}
		this.pending = true;
		let found: boolean;
		try {
			found = await this.lookup(name);
		} catch (e) {
			// Without an answer the folder is taken as free; the runner itself never reuses a folder.
			console.error(`The run folder for ${name} could not be checked:`, e);
			found = false;
		}
		if (ticket !== this.#latest) return false;
		this.exists = found;
		this.pending = false;
		return found;
	}
}

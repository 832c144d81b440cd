// Parametric sweeps: one engine run per combination of the swept number leaves, started from a
// queue at most once a second and never more than the project's number of processes at a time.
import { remove } from '$platform/fs';
import { NAME_MAX, nameBytes } from '$platform/host-rules';
import { sep } from '$platform/path';
import { numberText, type ParameterNode } from '$model';
import { ParameterTree, errorText, projectStore, type SerializedTree } from './project';
import { leaseRunFolder, type RunFolderLease } from './run-folders';
import { SimulationRunner, activePlace, outcome, type RunPlace, type RunStatus } from './SimulationRunner.svelte';

export const MAX_PERMUTATIONS = 50;
export const QUEUE_PERIOD_MS = 1000;
export const MAX_PROCESSES = 16;
export const TOO_MANY_PERMUTATIONS = 'Too many permutations to run';
/** Why a sweep is refused whose longest identifier (`bytes` long) cannot name a run folder. */
export const sweepNameTooLong = (bytes: number) =>
	`The sweep cannot run: the folder name of one of its runs, made of its swept values, has ${bytes} bytes, and a file name holds at most ${NAME_MAX}`;

export interface Permutation {
	identifier: string;
	tree: SerializedTree;
}

interface SweptKey {
	key: string;
	/** The key's last part, which starts each piece of an identifier. */
	label: string;
	end: number;
	increment: number;
	values: number[];
}

/** The values of an ascending or descending range by repeated addition; null for a range not swept. */
function rangeValues(start: number, end: number, increment: number): number[] | null {
	const ascending = start < end && increment > 0;
	const descending = start > end && increment < 0;
	if (!ascending && !descending) return null;
	const values: number[] = [];
	// Bounded by the sweep's own limit, so a range whose additions no longer move ends at once.
	for (let v = start; ascending ? v <= end : v >= end; v += increment) {
		values.push(v);
		if (values.length > MAX_PERMUTATIONS) throw new Error(TOO_MANY_PERMUTATIONS);
	}
	return values;
}

/** The combinations of a serialized set-up, first swept key slowest; refused beyond the limit. */
export function permutationsOf(serialized: SerializedTree): Permutation[] {
	const swept: SweptKey[] = [];
	let count = 1;
	for (const [key, text] of Object.entries(serialized)) {
		// Only a number leaf's text holds a comma.
		if (!text.includes(',')) continue;
		const [start, end, increment] = JSON.parse(text) as number[];
		const values = rangeValues(start, end, increment);
		if (!values) continue;
		count *= values.length;
		if (count > MAX_PERMUTATIONS) throw new Error(TOO_MANY_PERMUTATIONS);
		swept.push({ key, label: key.slice(key.lastIndexOf('_') + 1), end, increment, values });
	}

	let combinations: number[][] = [[]];
	for (const s of swept) combinations = combinations.flatMap((c) => s.values.map((v) => [...c, v]));
	return combinations.map((values) => {
		const tree: SerializedTree = { ...serialized };
		let identifier = '';
		swept.forEach((s, i) => {
			tree[s.key] = `[${numberText(values[i])},${numberText(s.end)},${numberText(s.increment)}]`;
			identifier += s.label + numberText(values[i]);
		});
		return { identifier, tree };
	});
}

/** The numeric reading of the processes setting, which the page may hold as text. */
function processCount(value: unknown): number {
	return typeof value === 'number' || typeof value === 'string' ? Number(value) : NaN;
}

/** The processes setting as a count a sweep can use (a whole number 1..MAX_PROCESSES), else null. */
export function validProcessCount(value: unknown): number | null {
	const processes = processCount(value);
	return Number.isInteger(processes) && processes >= 1 && processes <= MAX_PROCESSES ? processes : null;
}

/** The folder that holds a sweep's runs. */
interface GroupFolder {
	path: string;
	/** The sweep made it (it was not there, or only an interrupted run's leftover was). */
	made: boolean;
	lease: RunFolderLease;
	ended: boolean;
}

/** A sweep's start while its folder is being claimed; a Stop in that time cancels it. */
interface Start {
	cancelled: boolean;
}

export class ParametricRunner {
	_totalIterations = $state(0);
	_combinations = $state.raw<Permutation[]>([]);
	_runners = $state.raw<SimulationRunner[]>([]);
	_queuer = $state.raw<ReturnType<typeof setInterval> | null>(null);
	/** The count the queue goes by: the setting's latest value that a sweep can use. */
	#processes = 1;
	#group: GroupFolder | null = null;
	/** The start being prepared: from an accepted `run` until its queue is live or it is cancelled. */
	_start = $state.raw<Start | null>(null);

	#status: RunStatus = $derived.by(() => {
		// A live queue counts as running, so that the sweep can always be stopped.
		if (this._queuer !== null) return 'Running';
		if (this._runners.length === 0) return 'Idle';
		if (this._runners.some((r) => r.status === 'Running')) return 'Running';
		if (this._runners.some((r) => r.status === 'Stopped')) return 'Stopped';
		return 'Idle';
	});

	#progress = $derived(this._runners.reduce((sum, r) => sum + r.progress, 0) / this._totalIterations);

	get status(): RunStatus {
		return this.#status;
	}

	get progress(): number {
		return this.#progress;
	}

	/** True from an accepted `run` (also while its folder is still being claimed) until its runs' outcomes. */
	get busy(): boolean {
		return this._start !== null || this._queuer !== null || this._runners.some((r) => r.busy);
	}

	permutations(tree: ParameterNode): Permutation[] {
		return permutationsOf(ParameterTree.serialize(tree));
	}

	/** Queues the sweep's runs; completes once the queue timer runs, long before the runs end. Rejects with a text. */
	async run(name: string): Promise<void> {
		try {
			const permutations = this.#check();
			if (permutations === null) return;
			// The sweep's project, file and name, taken once: every run of the sweep uses them.
			const place = activePlace();
			if (place === null) return;
			const start: Start = { cancelled: false };
			this._start = start;
			let group: GroupFolder;
			try {
				group = await this.#groupFolder(name, place);
			} finally {
				this._start = null;
			}
			if (start.cancelled) {
				// Stopped while its folder was being claimed: the sweep ends before any of its runs.
				this.#endGroup(group, []);
				return;
			}
			this.#endGroup(this.#group, this._runners);
			this.#group = group;
			this._runners = [];
			this._combinations = permutations;
			this._totalIterations = permutations.length;
			this._queuer = setInterval(() => this.#tick(name, place), QUEUE_PERIOD_MS);
		} catch (e) {
			throw errorText(e);
		}
	}

	/** The sweep's combinations, or null when there is no set-up; throws where the sweep is refused. */
	#check(): Permutation[] | null {
		const project = projectStore.active;
		const tree = project?.data.tree as ParameterNode | null | undefined;
		if (!project || !tree) return null;
		// One queue, one timer and one list of runners: a second sweep waits for the first.
		if (this._queuer !== null || this._start !== null) throw new Error('Another sweep is still running');
		const processes = validProcessCount(project.data.preprocessor.parametric.processes);
		if (processes === null) throw new Error(`The number of processes must be a whole number from 1 to ${MAX_PROCESSES}`);
		const permutations = this.permutations(tree);
		// Each identifier names a run's folder: refused here rather than once for every run.
		const longest = Math.max(0, ...permutations.map((p) => nameBytes(p.identifier)));
		if (longest > NAME_MAX) throw new Error(sweepNameTooLong(longest));
		this.#processes = processes;
		return permutations;
	}

	/** Claims the sweep's folder; an interrupted sweep's leftover there is cleared, so the sweep makes it anew. */
	async #groupFolder(name: string, place: RunPlace): Promise<GroupFolder> {
		const lease = leaseRunFolder(place.projectPath, place.projectName, place.project.data.postprocessor, name, { group: true });
		const { folder, made } = await lease.ready;
		return { path: folder, made, lease, ended: false };
	}

	/**
	 * Once every run of an ended sweep has its outcome, removes the sweep's folder when the sweep
	 * made it and it is empty (a removal without `recursive` takes only an empty folder), once its
	 * lock file has gone with the lock.
	 */
	#endGroup(group: GroupFolder | null, runners: readonly SimulationRunner[]): void {
		if (group === null || group.ended) return;
		group.ended = true;
		void outcome(
			Promise.all(runners.map((r) => r.settled()))
				.then(() => group.lease.unlock())
				.then(() => (group.made ? remove(group.path) : undefined))
				.catch(() => {})
				.finally(group.lease.release)
		);
	}

	/** Ends every run of the sweep and empties the queue at once. */
	stop(): void {
		if (this._start !== null) this._start.cancelled = true;
		for (const runner of this._runners) runner.stop();
		this.#stopQueue();
		this.#endGroup(this.#group, this._runners);
		this._runners = [];
		this._combinations = [];
	}

	#tick(name: string, place: RunPlace): void {
		// Runs still starting hold their place as well as running ones.
		const busy = this._runners.filter((r) => r.busy).length;
		// A count the start would refuse (20, 0, a word) leaves the last one it would take.
		this.#processes = validProcessCount(projectStore.active?.data.preprocessor.parametric.processes) ?? this.#processes;
		if (!(busy < this.#processes)) return;
		const [next, ...rest] = this._combinations;
		if (!next) {
			this.#stopQueue();
			this.#endGroup(this.#group, this._runners);
			return;
		}
		this._combinations = rest;
		const runner = new SimulationRunner();
		this._runners = [...this._runners, runner];
		void runner.run(name + sep() + next.identifier, next.tree, place);
	}

	#stopQueue(): void {
		if (this._queuer !== null) clearInterval(this._queuer);
		this._queuer = null;
	}
}

/** The window's runner of parametric sweeps. */
export const parametricRunner = new ParametricRunner();

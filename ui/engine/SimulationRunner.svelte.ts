// One engine run: a new run folder below the project, the input file, the engine started as a
// sidecar in that folder, its progress followed, and exactly one outcome per run: recorded and
// logged on success; logged, and the folder removed, on any failure.
import { invoke } from '$platform/core';
import { identity, remove, writeTextFile } from '$platform/fs';
import { basename, dirname, join, sep } from '$platform/path';
import { kill, spawn, type CommandEvent } from '$platform/shell';
import { EngineInputConverter } from './EngineInputConverter';
import { EngineInputWriter } from './EngineInputWriter';
import { ProgressWatcher } from './ProgressWatcher.svelte';
import { errorText, projectStore, type Project, type RunRecord, type SerializedTree } from './project';
import { CACHE_FILE, INPUT_FILE, RUN_MARK, RunFolderTaken, SIMULATIONS_FOLDER, leaseRunFolder, recordedWithoutSetUp, removeRunFiles, runMarkText, writeRunFile } from './run-folders';

export type RunStatus = 'Idle' | 'Running' | 'Stopped';

/** One call of `run`, from its guards to its outcome. */
interface Attempt {
	name: string;
	/** The project the run started in, and its file; its record goes there. */
	project: Project;
	projectPath: string;
	/** The exact set-up given to `run`, as the cache file holds it. */
	cacheText: string;
	/** The run folder relative to the project folder, once worked out. */
	dir: string;
	cacheFile: string;
	/** The run folder, once this run has made it (only then may a failure remove it). */
	folder: string | null;
	pid: number | null;
	/** The outcome is settled; later events change nothing. */
	ended: boolean;
	/** The engine's end has arrived, so there is nothing left to kill. */
	engineEnded: boolean;
	/** `stop` came before the engine's id: the run ends as stopped whatever the engine answers. */
	stopRequested: boolean;
	/** The engine's latest non-empty line on its error stream (its tail only): why it failed. */
	lastErrorLine: string | null;
	/** Ends this run's hold on its folder (its lease). */
	release: () => Promise<void>;
	/** Lets go of the host's lock on its folder, keeping the hold (so that the folder can go). */
	unlock: () => Promise<void>;
	/** Resolves once the outcome's file work (cache file, removal of the folder) is done. */
	finished: Promise<void>;
	finish: () => void;
}

/** The most of an engine's error line that a failed run's log keeps. */
export const ERROR_LINE_LIMIT = 4096;

function log(message: string, level: 'info' | 'error'): void {
	invoke('log', { message, level }).catch(() => {});
}

function killQuietly(pid: number): void {
	kill(pid).catch(() => {});
}

/** What the runs' outcomes still write or remove (saves, folder removals), until it is done. */
const outcomeWork = new Set<Promise<unknown>>();

export function outcome<T>(work: Promise<T>): Promise<T> {
	outcomeWork.add(work);
	void work.finally(() => outcomeWork.delete(work)).catch(() => {});
	return work;
}

/** Resolves once the file work of every outcome so far is done, also work that such work started. */
export async function outcomesWritten(): Promise<void> {
	while (outcomeWork.size > 0) await Promise.allSettled([...outcomeWork]);
}

/**
 * Removes what a failed run wrote, then its lock, then its folder where nothing else is left in
 * it: a file or a folder of the user's stays, and so does the folder around it.
 */
function removeRun(attempt: Attempt): Promise<void> {
	if (attempt.folder === null) return Promise.resolve();
	return outcome(
		(async () => {
			const folder = await folderNow(attempt);
			if (folder === null) {
				await attempt.unlock();
				return;
			}
			try {
				await removeRunFiles(folder);
			} finally {
				await attempt.unlock();
				await remove(folder);
			}
		})().catch(() => {})
	);
}

/**
 * The run folder where it is now: the project's folder may have been renamed or moved during the
 * run, and this program's claim on the project file has followed it. Null when the project file
 * cannot be found any more: then nothing is written or removed in the run's name (the old path may
 * lead to another file by now).
 */
async function folderNow(attempt: Attempt): Promise<string | null> {
	if (attempt.folder === null || attempt.dir === '') return attempt.folder;
	let project: string | null;
	try {
		project = await projectStore.locate(attempt.projectPath);
	} catch {
		attempt.folder = null;
		return null;
	}
	if (project === null || project === attempt.projectPath) return attempt.folder;
	attempt.projectPath = project;
	attempt.folder = await join(await dirname(project), attempt.dir);
	attempt.cacheFile = await join(attempt.folder, CACHE_FILE);
	return attempt.folder;
}

/** The run's `RunRecord`: its name split at the platform's separator into group and name. */
export function runRecord(name: string, dir: string): RunRecord {
	const separator = sep();
	const pieces = name.split(separator);
	return { group: pieces.slice(0, -1).join(separator), name: pieces[pieces.length - 1], dir };
}

/** The project a run belongs to, as taken when it is asked for. */
export interface RunPlace {
	project: Project;
	/** The project's file. */
	projectPath: string;
	/** The project's name, which names the run folders' parent. */
	projectName: string;
}

/** The active project as a run's place; null when it has no set-up, name or file. */
export function activePlace(): RunPlace | null {
	const project = projectStore.active;
	const projectPath = projectStore.activePath;
	if (!project || project.data.tree == null || project.name == null || projectPath == null) return null;
	return { project, projectPath, projectName: project.name };
}

export class SimulationRunner {
	_process = $state<number | null>(null);
	_watcher = new ProgressWatcher();
	_status = $state<RunStatus>('Idle');
	_busy = $state(false);
	#attempt: Attempt | null = null;

	get status(): RunStatus {
		return this._status;
	}

	get progress(): number {
		return this._watcher.progress;
	}

	/** True from an accepted `run` until its outcome, including while the engine is being started. */
	get busy(): boolean {
		return this._busy;
	}

	/**
	 * Completes once the engine's start has been requested; the outcome goes to status, log and
	 * project. The run takes its project, that project's file and name once, here (a sweep gives
	 * its own, taken when the sweep started), so a later Save As cannot split it between two names.
	 */
	async run(name: string, tree: SerializedTree, place: RunPlace | null = activePlace()): Promise<void> {
		if (place === null) return;
		const { projectPath } = place;
		// The run's view of its project: the name as taken at the start, the project's own data.
		const project = { name: place.projectName, data: place.project.data };

		let finish!: () => void;
		const finished = new Promise<void>((resolve) => (finish = resolve));
		const attempt: Attempt = {
			name,
			project: place.project,
			projectPath,
			cacheText: JSON.stringify(tree),
			dir: '',
			cacheFile: '',
			folder: null,
			pid: null,
			ended: false,
			engineEnded: false,
			stopRequested: false,
			lastErrorLine: null,
			release: async () => {},
			unlock: async () => {},
			finished,
			finish: () => void attempt.release().then(finish)
		};
		this.#attempt = attempt;
		this._busy = true;
		// A failure removes the run folder, so it must never be an earlier run's nor another
		// program's: the lease makes it new, or clears what a run cut off before its end left there.
		const lease = leaseRunFolder(projectPath, project.name, project.data.postprocessor, name);
		attempt.release = lease.release;
		attempt.unlock = lease.unlock;

		let folder: string;
		try {
			({ folder } = await lease.ready);
			attempt.folder = folder;
			attempt.dir = await join(SIMULATIONS_FOLDER, project.name, name);
			attempt.cacheFile = await join(folder, CACHE_FILE);
			const inputFile = await join(folder, INPUT_FILE);
			const parameters = EngineInputConverter.convert(tree);
			// The mark goes first: whatever ends the run later, its folder tells whose run it is, also
			// to a copy of the project folder that reaches it through the same link.
			const home = await identity(await dirname((await projectStore.locate(projectPath).catch(() => null)) ?? projectPath)).catch(() => null);
			await writeTextFile(await join(folder, RUN_MARK), runMarkText(await basename(projectPath), name, tree, home));
			await EngineInputWriter.save(inputFile, parameters);
		} catch (cause) {
			this.#failedToStart(attempt, cause);
			return;
		}
		if (attempt.stopRequested) {
			this.#fail(attempt);
			return;
		}

		const onEvent = (e: CommandEvent) => {
			if (e.event === 'Terminated') this.#onClose(attempt, e.payload?.code);
			else if (e.event === 'Error') this.#onError(attempt, e.payload);
			else if (e.event === 'Stderr') this.#onErrorLine(attempt, e.payload);
		};
		let started: Promise<number>;
		try {
			started = spawn('binaries/' + project.data.preprocessor.binary, [], { cwd: folder, sidecar: true }, onEvent);
		} catch (cause) {
			started = Promise.reject(cause);
		}
		started.then(
			(pid) => this.#onStarted(attempt, pid),
			(cause) => {
				if (!attempt.ended) this.#failedToStart(attempt, cause);
			}
		);
	}

	/** Resolves once the latest run has its outcome and that outcome's file work is done. */
	settled(): Promise<void> {
		return this.#attempt?.finished ?? Promise.resolve();
	}

	/** Ends the engine of the latest run; a run still starting is ended as soon as it can be. */
	stop(): void {
		const attempt = this.#attempt;
		if (!attempt || attempt.ended) return;
		// Once the engine runs, its own end decides: one that finished just before the kill is a success.
		if (attempt.pid !== null) killQuietly(attempt.pid);
		else attempt.stopRequested = true;
	}

	#latest(attempt: Attempt): boolean {
		return this.#attempt === attempt;
	}

	#onStarted(attempt: Attempt, pid: number): void {
		attempt.pid = pid;
		if (this.#latest(attempt)) this._process = pid;
		if (attempt.ended) {
			// An error came first: the run is over, but the engine may still be running.
			if (!attempt.engineEnded) killQuietly(pid);
			return;
		}
		if (this.#latest(attempt)) {
			this._status = 'Running';
			this._watcher.watch(attempt.folder!);
		}
		if (attempt.stopRequested) killQuietly(pid);
	}

	#onClose(attempt: Attempt, code: number | null | undefined): void {
		attempt.engineEnded = true;
		if (attempt.ended) return;
		// A run stopped before its start was confirmed never counts as a success.
		const success = code === 0 && !attempt.stopRequested;
		this.#settle(attempt, success ? 'Idle' : 'Stopped');
		const cacheWritten = outcome(
			folderNow(attempt)
				.then((folder) => (folder !== null ? writeRunFile(attempt.cacheFile, attempt.cacheText) : undefined))
				// A recorded run without its cache loads, but its set-up cannot be opened later.
				.catch((e) => (success ? log(recordedWithoutSetUp(attempt.name, errorText(e)), 'error') : undefined))
		);
		if (success) void cacheWritten.then(attempt.finish);
		if (success) {
			// The record belongs to the project the run started in; another project's file is not
			// touched. Loading a run's cached set-up replaces the active project object but keeps its
			// file, so the file decides too.
			const sameProject = projectStore.active === attempt.project || projectStore.activePath === attempt.projectPath;
			const project = sameProject ? projectStore.active : attempt.project;
			project.data.postprocessor.push(runRecord(attempt.name, attempt.dir));
			log(`Simulation ${attempt.name} ended successfully`, 'info');
			// The record stays in the list, so the next save that works writes it. The save follows
			// the cache file, so a recorded run always has its cache.
			if (sameProject)
				void outcome(
					cacheWritten
						.then(() => projectStore.save())
						.catch((e) => log(`Simulation ${attempt.name} ended successfully, but the project could not be saved: ${errorText(e)}`, 'error'))
				);
		} else {
			log(`Simulation ${attempt.name} ended unsuccessfully.`, 'error');
			// Why: the engine's own last word, else its exit code (a run stopped before its start was
			// confirmed is ended by the stop, not by the engine).
			const exit = typeof code === 'number' && code !== 0 ? `The engine ended with exit code ${code}` : null;
			const reason = attempt.lastErrorLine ?? (attempt.stopRequested ? null : exit);
			if (reason !== null) log(reason, 'error');
			void cacheWritten.then(() => removeRun(attempt)).then(attempt.finish);
		}
	}

	#onErrorLine(attempt: Attempt, line: unknown): void {
		if (attempt.ended || typeof line !== 'string' || line.trim() === '') return;
		attempt.lastErrorLine = line.length > ERROR_LINE_LIMIT ? line.slice(-ERROR_LINE_LIMIT) : line;
	}

	#onError(attempt: Attempt, cause: unknown): void {
		if (attempt.ended) return;
		if (attempt.pid !== null && !attempt.engineEnded) killQuietly(attempt.pid);
		this.#fail(attempt, cause === undefined || cause === null ? null : errorText(cause));
	}

	/** A run that ends without the engine's success: logged with its cause, its folder removed, no cache. */
	#fail(attempt: Attempt, cause: string | null = null): void {
		this.#settle(attempt, 'Stopped');
		log(`Simulation ${attempt.name} ended unsuccessfully.`, 'error');
		if (cause !== null && cause !== '') log(cause, 'error');
		void removeRun(attempt).then(attempt.finish);
	}

	#failedToStart(attempt: Attempt, cause: unknown): void {
		this.#settle(attempt, 'Stopped');
		if (cause instanceof RunFolderTaken) {
			// Nothing was wrong with the set-up: the run's place was taken.
			log(`Simulation ${attempt.name} was not started: ${cause.reason}`, 'error');
		} else {
			log(`Simulation ${attempt.name} failed to start, please re-evaluate your input parameters.`, 'error');
			const reason = errorText(cause);
			if (reason !== '') log(reason, 'error');
		}
		void removeRun(attempt).then(attempt.finish);
	}

	#settle(attempt: Attempt, status: RunStatus): void {
		attempt.ended = true;
		if (!this.#latest(attempt)) return;
		this._status = status;
		this._busy = false;
		this._watcher.stop();
	}
}

/** The window's runner of single runs. */
export const simulationRunner = new SimulationRunner();

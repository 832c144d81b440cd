// Test support for the runs: the active project and a fake of the platform's file, path, process
// and log commands, over the fake bridge.
import { installFakeBridge, type FakeBridge } from '$platform/testing';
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

/** The part of a text's UTF-8 bytes that a read's `offset` and `length` name, decoded as the host does. */
function readPart(text: string, options?: { offset?: number; length?: number }): string {
	if (options?.offset === undefined && options?.length === undefined) return text;
	const bytes = new TextEncoder().encode(text);
	const offset = options.offset ?? 0;
	const start = offset < 0 ? Math.max(0, bytes.length + offset) : Math.min(offset, bytes.length);
	const end = options.length === undefined ? bytes.length : Math.min(bytes.length, start + options.length);
	return new TextDecoder().decode(bytes.subarray(start, end));
}

export interface FakeProcess {
	pid: number;
	program: string;
	args: string[];
	options: { cwd?: string; sidecar?: boolean };
	/** Delivers an event of the process, as the platform would (a batch of one). */
	send(event: string, payload?: unknown): void;
	/** Delivers several events in one batch, as the platform does with a chatty engine. */
	sendBatch(events: [string, unknown][]): void;
	/** Answers a start that is held back (`holdStarts`). */
	confirm(): void;
	refuse(message: string): void;
}

/**
 * An in-memory stand-in for the file, path, process and log commands, with the platform's
 * separator of choice. A command named in `failing` rejects with the given text.
 */
export class FakePlatform {
	readonly files = new Map<string, string>();
	readonly dirs = new Set<string>();
	readonly logs: { message: string; level: string }[] = [];
	readonly processes: FakeProcess[] = [];
	readonly killed: number[] = [];
	readonly failing = new Map<string, string>();
	/** Programs that cannot be started, as the platform answers for a missing program. */
	readonly missingPrograms = new Set<string>();
	/** Starts wait for `confirm`/`refuse` of their process. */
	holdStarts = false;
	/** A kill ends the process with a signal, like the real engine's end. */
	killEnds = true;
	/** Run folders whose lock this program holds; each holds its lock file while held. */
	readonly runLocks = new Set<string>();
	/** Run folders whose lock another running program holds. */
	readonly lockedElsewhere = new Set<string>();
	readonly bridge: FakeBridge;
	private nextPid = 100;

	constructor(readonly sep = '/') {
		// A new platform stands for a fresh start: no run of an earlier test writes anything.
		forgetClaims();
		const ok = (cmd: string, f: (a: Record<string, any>) => unknown) => async (a: Record<string, any>) => {
			const failure = this.failing.get(cmd);
			if (failure !== undefined) throw failure;
			return f(a);
		};
		this.bridge = installFakeBridge(
			{
				'plugin:path|join': ok('plugin:path|join', (a) => this.join(...(a.paths as string[]))),
				'plugin:path|dirname': ok('plugin:path|dirname', (a) => this.dirname(a.path)),
				'plugin:fs|exists': ok('plugin:fs|exists', (a) => this.files.has(a.path) || this.dirs.has(a.path)),
				'plugin:fs|mkdir': ok('plugin:fs|mkdir', (a) => this.mkdir(a.path, a.options?.recursive)),
				'plugin:fs|write_text_file': ok('plugin:fs|write_text_file', (a) => this.write(a.path, a.contents)),
				'plugin:fs|read_text_file': ok('plugin:fs|read_text_file', (a) => readPart(this.read(a.path), a.options)),
				'plugin:fs|remove': ok('plugin:fs|remove', (a) => this.remove(a.path, a.options?.recursive)),
				'plugin:fs|read_dir': ok('plugin:fs|read_dir', (a) => this.readDir(a.path)),
				'plugin:fs|lock_run_folder': ok('plugin:fs|lock_run_folder', (a) => this.lockRunFolder(a.path)),
				'plugin:fs|unlock_run_folder': ok('plugin:fs|unlock_run_folder', (a) => this.unlockRunFolder(a.path)),
				'plugin:fs|run_folder_locked': ok('plugin:fs|run_folder_locked', (a) => this.runLocks.has(a.path) || this.lockedElsewhere.has(a.path)),
				'plugin:shell|spawn': ok('plugin:shell|spawn', (a) => this.spawn(a)),
				'plugin:shell|kill': ok('plugin:shell|kill', (a) => this.kill(a.pid)),
				log: ok('log', (a) => void this.logs.push({ message: a.message, level: a.level }))
			},
			{ type: sep === '/' ? 'linux' : 'windows', sep }
		);
	}

	join(...parts: string[]): string {
		const s = this.sep;
		const joined = parts.filter((p) => p !== '').join(s);
		const collapsed = joined.split(s).filter((p, i) => p !== '' || i === 0).join(s);
		return collapsed === '' && joined.startsWith(s) ? s : collapsed;
	}

	dirname(path: string): string {
		const at = path.lastIndexOf(this.sep);
		return at <= 0 ? (at === 0 ? this.sep : '.') : path.slice(0, at);
	}

	/** Every entry at or below `path`, files and folders. */
	below(path: string): string[] {
		const inside = (p: string) => p === path || p.startsWith(path + this.sep);
		return [...this.dirs, ...this.files.keys()].filter(inside).sort();
	}

	/** As the host: only an existing folder, held once; its lock file stands in it while held. */
	private lockRunFolder(path: string): boolean | null {
		if (!this.dirs.has(path)) return null;
		if (this.runLocks.has(path) || this.lockedElsewhere.has(path)) return false;
		this.runLocks.add(path);
		this.files.set(this.join(path, '.vtlock'), '');
		return true;
	}

	private unlockRunFolder(path: string): null {
		if (this.runLocks.delete(path)) this.files.delete(this.join(path, '.vtlock'));
		return null;
	}

	private mkdir(path: string, recursive?: boolean): void {
		if (!recursive && (this.dirs.has(path) || this.files.has(path))) throw `failed to create directory ${path}: File exists`;
		if (!recursive && !this.dirs.has(this.dirname(path))) throw `No such file or directory: ${path}`;
		for (let p = path; p !== this.dirname(p) && !this.dirs.has(p); p = this.dirname(p)) this.dirs.add(p);
	}

	private write(path: string, contents: string): void {
		if (!this.dirs.has(this.dirname(path))) throw `No such file or directory: ${path}`;
		this.files.set(path, contents);
	}

	private read(path: string): string {
		const text = this.files.get(path);
		if (text === undefined) throw `No such file or directory: ${path}`;
		return text;
	}

	private remove(path: string, recursive?: boolean): void {
		if (this.below(path).length === 0) throw `No such file or directory: ${path}`;
		if (!recursive && this.below(path).length > 1) throw `failed to remove ${path}: Directory not empty`;
		for (const p of this.below(path)) {
			this.dirs.delete(p);
			this.files.delete(p);
		}
	}

	private readDir(path: string): { name: string; isDirectory: boolean; isFile: boolean; isSymlink: boolean }[] {
		if (!this.dirs.has(path)) throw `failed to read directory ${path}: No such file or directory`;
		const inside = (p: string) => this.dirname(p) === path && p !== path;
		const entry = (p: string, isDirectory: boolean) => ({ name: p.slice(path.length + 1), isDirectory, isFile: !isDirectory, isSymlink: false });
		return [...[...this.dirs].filter(inside).map((p) => entry(p, true)), ...[...this.files.keys()].filter(inside).map((p) => entry(p, false))];
	}

	private spawn(a: Record<string, any>): Promise<number> | number {
		if (this.missingPrograms.has(a.program)) throw `failed to spawn ${a.program}: No such file or directory`;
		const pid = this.nextPid++;
		let ended = false;
		let answer!: { resolve: (pid: number) => void; reject: (e: string) => void };
		const started = new Promise<number>((resolve, reject) => (answer = { resolve, reject }));
		const process: FakeProcess = {
			pid,
			program: a.program,
			args: a.args,
			options: a.options,
			send: (event, payload) => process.sendBatch([[event, payload]]),
			sendBatch: (events) => {
				const batch = [];
				for (const [event, payload] of events) {
					if (ended) break;
					if (event === 'Terminated') ended = true;
					batch.push({ event, payload });
				}
				if (batch.length > 0) this.bridge.send(a.onEvent, batch);
			},
			confirm: () => answer.resolve(pid),
			refuse: (message) => answer.reject(message)
		};
		this.processes.push(process);
		if (!this.holdStarts) process.confirm();
		return started;
	}

	/**
	 * Holds the next call of `cmd` (e.g. "plugin:path|dirname") until the answered release: a start
	 * caught at that await. `reached` resolves once the call has come.
	 */
	hold(cmd: string): { reached: Promise<void>; release: () => void } {
		const handler = this.bridge.handlers.get(cmd)!;
		let release!: () => void;
		let reach!: () => void;
		const gate = new Promise<void>((resolve) => (release = resolve));
		const reached = new Promise<void>((resolve) => (reach = resolve));
		this.bridge.handlers.set(cmd, async (a) => {
			this.bridge.handlers.set(cmd, handler);
			reach();
			await gate;
			return handler(a);
		});
		return { reached, release };
	}

	private kill(pid: number): void {
		this.killed.push(pid);
		const process = this.processes.find((p) => p.pid === pid);
		if (process && this.killEnds) queueMicrotask(() => process.send('Terminated', { code: null, signal: 9 }));
	}
}

/** A fresh project saved as "/w/Plate.vtproj", over a new fake platform on which /w exists. */
export function savedPlate(): FakePlatform {
	const platform = new FakePlatform();
	resetProject();
	projectStore.active.name = 'Plate';
	projectStore.activePath = '/w/Plate.vtproj';
	platform.dirs.add('/w');
	return platform;
}

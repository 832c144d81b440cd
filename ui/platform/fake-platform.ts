// The page tests' platform: an in-memory tree of files, folders and links, and processes that a
// test drives, behind the fake bridge. It answers the fs, path, shell and log commands with the
// host's semantics and texts (platform/BRIDGE.md, host-rules.ts); host-cases.json holds the two to
// each other. Paths use "/"; pass `sep` "\\" for Windows-style ones.
import { BaseDirectory } from './fs';
import {
	ERRNO,
	HostPaths,
	MAX_READ_BYTES,
	NAME_MAX,
	nameBytes,
	arg,
	decodeText,
	failed,
	killRequest,
	missingProgram,
	readPart,
	spawnRefusal,
	spawnRequest,
	type Args,
	type Errno
} from './host-rules';
import { installFakeBridge, type FakeBridge, type Handler } from './testing';

export interface FakePlatformOptions {
	sep?: '/' | '\\';
	/** Files to start with, by full path, as text or bytes; their folders are made too. */
	files?: Record<string, string | Uint8Array>;
	/** Folders to start with (and the folders they are in). */
	dirs?: string[];
	/** Symbolic links to start with: where each is, and what it holds (a path, maybe relative). */
	links?: Record<string, string>;
	/** Folders that relative paths with a `baseDir` are resolved against. */
	baseDirs?: Partial<Record<BaseDirectory, string>>;
	/** Further commands (host commands) answered beside the platform's. */
	handlers?: Record<string, Handler>;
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

export interface DirEntryAnswer {
	name: string;
	isDirectory: boolean;
	isFile: boolean;
	isSymlink: boolean;
}

type Kind = 'dir' | 'file' | 'link';
/** Where a path leads: its real path (links followed as asked) and what is there (null: nothing). */
type Found = { real: string; kind: Kind | null };

class Failure {
	constructor(readonly errno: Errno) {}
	get text(): string {
		return ERRNO[this.errno];
	}
}

const encoder = new TextEncoder();

export class FakePlatform {
	readonly sep: '/' | '\\';
	readonly paths: HostPaths;
	/** The files by real path, as text (bytes written that are no UTF-8 read as U+FFFD here). */
	readonly files = new Map<string, string>();
	/** The folders by real path; a root is always there and never listed, a folder that holds anything is there too. */
	readonly dirs = new Set<string>();
	/** The symbolic links by their own path, with what they hold. */
	readonly links = new Map<string, string>();
	/** Every write that completed, in the order they completed (its contents as text). */
	readonly writes: { path: string; contents: string }[] = [];
	readonly logs: { message: string; level: string }[] = [];
	readonly processes: FakeProcess[] = [];
	/** The pids every kill named, in order. */
	readonly killed: number[] = [];
	/** A command named here rejects with the given text, before anything is done. */
	readonly failing = new Map<string, string>();
	/**
	 * Runs before every command of the platform with its name and arguments: throw (a string, as
	 * the platform does) to fail the command, or return a promise to hold it back.
	 */
	hook: ((cmd: string, args: Args) => void | Promise<void>) | null = null;
	/** Programs that cannot be started, as the platform answers for a missing program. */
	readonly missingPrograms = new Set<string>();
	/** Starts wait for `confirm`/`refuse` of their process. */
	holdStarts = false;
	/** A kill ends the process with a signal, like the real engine's end. */
	killEnds = true;
	/**
	 * The files this program has claimed (by the real path they have now), with their count of
	 * claims not yet released; each has its lock file ".<name>.lock" beside it while held.
	 */
	readonly claims = new Map<string, number>();
	/** The paths each claim was made by, not yet released: a claim follows its file's folder when it moves. */
	private readonly claimedBy = new Map<string, string[]>();
	/** Files another running program has claimed. */
	readonly claimedElsewhere = new Set<string>();
	/** Files no claim can be made on (their folder may not be written). */
	readonly unclaimable = new Set<string>();
	/** Run folders whose lock this program holds; each holds its lock file ".vtlock" while held. */
	readonly runLocks = new Set<string>();
	/** The path each held run lock was taken by, with the real path of its folder now. */
	private readonly lockedAs = new Map<string, string>();
	/** Run folders whose lock another running program holds. */
	readonly lockedElsewhere = new Set<string>();
	/** What `identity` answered, by the real path it is for now. */
	readonly identities = new Map<string, string>();
	readonly baseDirs: Partial<Record<BaseDirectory, string>>;
	readonly bridge: FakeBridge;
	// The bytes of each file whose bytes are known, with the text they were known for.
	private readonly bytesOf = new Map<string, { text: string; bytes: Uint8Array }>();
	private readonly ended = new Set<number>();
	private nextPid = 100;

	constructor(options: FakePlatformOptions = {}) {
		this.sep = options.sep ?? '/';
		this.paths = new HostPaths(this.sep);
		const s = this.sep;
		this.baseDirs = {
			[BaseDirectory.Document]: this.join(s, 'home', 'user', 'Documents'),
			[BaseDirectory.Resource]: this.join(s, 'opt', 'veltrano'),
			...options.baseDirs
		};
		for (const d of options.dirs ?? []) this.addDir(this.paths.normalize(d));
		for (const [path, contents] of Object.entries(options.files ?? {})) {
			const p = this.paths.normalize(path);
			this.addDir(this.dirname(p));
			this.put(p, contents);
		}
		for (const [path, target] of Object.entries(options.links ?? {})) {
			const p = this.paths.normalize(path);
			this.addDir(this.dirname(p));
			this.links.set(p, target);
		}

		const own: Record<string, (a: Args) => unknown> = {
			...this.paths.handlers(this.baseDirs, this.sep === '/' ? '/' : 'C:\\'),
			...this.fsHandlers(),
			'plugin:shell|spawn': (a) => this.spawn(a),
			'plugin:shell|kill': (a) => this.kill(a),
			log: (a) => void this.logs.push({ message: a.message, level: a.level })
		};
		const handlers: Record<string, Handler> = {};
		for (const [cmd, body] of Object.entries(own)) {
			handlers[cmd] = async (a) => {
				const failure = this.failing.get(cmd);
				if (failure !== undefined) throw failure;
				await this.hook?.(cmd, a);
				return body(a);
			};
		}
		this.bridge = installFakeBridge({ ...handlers, ...options.handlers }, { type: s === '\\' ? 'windows' : 'linux', sep: s });
	}

	// ---- the tree, for tests ----

	join(...parts: string[]): string {
		return this.paths.join(parts);
	}

	/** The parent folder (a root is its own). */
	dirname(path: string): string {
		return this.paths.dirname(path) ?? path;
	}

	/** A folder and the folders it is in (a root is always there). */
	addDir(path: string): void {
		for (let d = path; !this.isRoot(d) && !this.dirs.has(d); d = this.dirname(d)) this.dirs.add(d);
	}

	/** Puts a file (text or bytes) at a real path; its folder must be there. */
	put(path: string, contents: string | Uint8Array): void {
		if (typeof contents === 'string') {
			this.files.set(path, contents);
			this.bytesOf.delete(path);
		} else {
			const text = decodeText(contents, false);
			this.files.set(path, text);
			this.bytesOf.set(path, { text, bytes: contents });
		}
	}

	/** The text of a file, or undefined. */
	read(path: string): string | undefined {
		return this.files.get(this.paths.normalize(path));
	}

	/** The bytes of the file at a real path. */
	bytes(path: string): Uint8Array {
		const text = this.files.get(path)!;
		const known = this.bytesOf.get(path);
		if (known?.text === text) return known.bytes;
		const bytes = encoder.encode(text);
		this.bytesOf.set(path, { text, bytes });
		return bytes;
	}

	/** Every entry at or below `path` (files, folders, links), sorted. */
	below(path: string): string[] {
		const inside = (p: string) => p === path || p.startsWith(path.endsWith(this.sep) ? path : path + this.sep);
		return this.entries().filter(inside).sort();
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

	// ---- how paths lead, as the system takes them ----

	private isRoot(p: string): boolean {
		return p !== '' && this.paths.root(p) === p;
	}

	// A folder is there where it is listed, and where anything lies below it; a link hides what
	// a test put below its path.
	private kind(p: string): Kind | null {
		if (this.isRoot(p)) return 'dir';
		if (this.links.has(p)) return 'link';
		if (this.dirs.has(p)) return 'dir';
		if (this.files.has(p)) return 'file';
		return this.entries().some((q) => q.startsWith(p + this.sep)) ? 'dir' : null;
	}

	private entries(): string[] {
		return [...this.dirs, ...this.files.keys(), ...this.links.keys()];
	}

	/** Follows the path component by component: every link on the way, the last one too where asked. */
	private walk(path: string, followLast: boolean): Found | Failure {
		const P = this.paths;
		let at = P.root(path);
		let rest = path.slice(at.length).split(this.sep);
		for (let hops = 0; ; ) {
			rest = rest.filter((c) => c !== '' && c !== '.');
			if (rest.length === 0) return { real: at, kind: this.kind(at) };
			const name = rest.shift()!;
			if (name === '..') {
				at = this.dirname(at);
				continue;
			}
			const next = P.join([at, name]);
			const last = rest.length === 0;
			const kind = this.kind(next);
			if (kind === 'link' && (!last || followLast)) {
				if (++hops > 40) return new Failure('ELOOP');
				const target = this.links.get(next)!;
				const root = P.root(target);
				if (root !== '') at = root;
				rest = [...target.slice(root.length).split(this.sep), ...rest];
				continue;
			}
			if (last) return { real: next, kind };
			if (kind === null) return new Failure('ENOENT');
			if (kind === 'file') return new Failure('ENOTDIR');
			at = next;
		}
	}

	private stat(path: string): Found | Failure {
		return this.walk(path, true);
	}

	private lstat(path: string): Found | Failure {
		return this.walk(path, false);
	}

	/** What the path leads to, or the errno of the failure (a missing last component: ENOENT). */
	private there(path: string, follow = true): Found {
		const f = follow ? this.stat(path) : this.lstat(path);
		if (f instanceof Failure) throw f;
		if (f.kind === null) throw new Failure('ENOENT');
		return f;
	}

	/** What the path leads to, links followed; null where it leads nowhere (it, or a folder on the way, is missing). */
	private leadsTo(path: string, text: (why: string) => string): Found | null {
		const f = this.stat(path);
		if (!(f instanceof Failure)) return f.kind === null ? null : f;
		if (f.errno === 'ENOENT' || f.errno === 'ENOTDIR') return null;
		throw text(f.text);
	}

	// ---- the fs commands ----

	private fsHandlers(): Record<string, (a: Args) => unknown> {
		const path = (a: Args) => this.paths.commandPath(a, this.baseDirs);
		// Runs `body`, turning a failure of the system into the command's text.
		const as = <T>(text: (why: string) => string, body: () => T): T => {
			try {
				return body();
			} catch (e) {
				throw e instanceof Failure ? text(e.text) : e;
			}
		};
		return {
			'plugin:fs|exists': (a) => {
				const p = path(a);
				return this.leadsTo(p, (why) => failed.check(p, why)) !== null;
			},
			'plugin:fs|mkdir': (a) => {
				const p = path(a);
				const recursive = arg.optBool(arg.options(a), 'recursive', false);
				as((why) => failed.mkdir(p, why), () => (recursive ? this.mkdirAll(p) : this.mkdirOne(p)));
				return null;
			},
			'plugin:fs|read_text_file': (a) => {
				const range = arg.readRange(a);
				const p = path(a);
				const bytes = this.readBytes(p);
				const { start, count } = readPart(bytes.length, range);
				if (count > MAX_READ_BYTES) throw failed.tooLarge(p);
				return decodeText(bytes.subarray(start, start + count), start === 0);
			},
			'plugin:fs|read_file': (a) => {
				const p = path(a);
				const bytes = this.readBytes(p);
				if (bytes.length > MAX_READ_BYTES) throw failed.tooLarge(p);
				return Array.from(bytes);
			},
			'plugin:fs|write_text_file': (a) => {
				const p = path(a);
				const contents = arg.contents(a);
				this.write(p, contents);
				return null;
			},
			'plugin:fs|remove': (a) => {
				const p = path(a);
				const recursive = arg.optBool(arg.options(a), 'recursive', false);
				as((why) => failed.remove(p, why), () => this.remove(p, recursive));
				return null;
			},
			'plugin:fs|read_dir': (a) => {
				const p = path(a);
				return as((why) => failed.readDir(p, why), () => this.readDir(p));
			},
			'plugin:fs|real_path': (a) => {
				const p = path(a);
				return this.leadsTo(p, (why) => failed.resolve(p, why))?.real ?? null;
			},
			// Known by real path here; a renamed folder keeps its own (`moveFolder`), a new one gets the next.
			'plugin:fs|identity': (a) => {
				const p = path(a);
				const real = this.leadsTo(p, (why) => failed.check(p, why))?.real;
				if (real === undefined) return null;
				if (!this.identities.has(real)) this.identities.set(real, `1:${this.identities.size + 1}`);
				return this.identities.get(real)!;
			},
			// A claim is known by the real path of its file (the host: by its lock file's identity).
			'plugin:fs|claim': (a) => {
				const p = path(a);
				const folder = this.stat(this.dirname(p));
				if (folder instanceof Failure || folder.kind !== 'dir' || this.unclaimable.has(p)) return null;
				const key = this.claimKey(p);
				if (this.claimedElsewhere.has(p) || this.claimedElsewhere.has(key)) return false;
				const count = this.claims.get(key) ?? 0;
				if (count === 0) this.put(this.lockOf(key), '');
				this.claims.set(key, count + 1);
				this.claimedBy.set(key, [...(this.claimedBy.get(key) ?? []), p]);
				return true;
			},
			'plugin:fs|release_claim': (a) => {
				const p = path(a);
				const key = this.claimOf(p);
				if (key === null) return null;
				const left = (this.claims.get(key) ?? 0) - 1;
				const by = this.claimedBy.get(key) ?? [];
				if (by.includes(p)) by.splice(by.indexOf(p), 1);
				if (left > 0) this.claims.set(key, left);
				else {
					this.claims.delete(key);
					this.claimedBy.delete(key);
					this.files.delete(this.lockOf(key));
				}
				return null;
			},
			'plugin:fs|claimed_path': (a) => this.claimedNow(path(a), false),
			'plugin:fs|write_claimed_file': (a) => {
				const p = path(a);
				const contents = arg.contents(a);
				const now = this.claimedNow(p, true) ?? p;
				this.write(now, contents);
				return now;
			},
			// Only an existing folder (no link), held once by one program.
			'plugin:fs|lock_run_folder': (a) => {
				const f = this.lstat(path(a));
				if (f instanceof Failure || f.kind !== 'dir') return null;
				if (this.runLocks.has(f.real) || this.lockedElsewhere.has(f.real)) return false;
				if (this.kind(this.join(f.real, '.vtlock')) !== null && !this.files.has(this.join(f.real, '.vtlock'))) return null;
				this.runLocks.add(f.real);
				this.lockedAs.set(path(a), f.real);
				this.put(this.join(f.real, '.vtlock'), '');
				return true;
			},
			// By the folder the path leads to now, else by the path it was taken by (the folder moved since).
			'plugin:fs|unlock_run_folder': (a) => {
				const f = this.lstat(path(a));
				let p = f instanceof Failure ? path(a) : f.real;
				if (!this.runLocks.has(p)) p = this.lockedAs.get(path(a)) ?? p;
				if (this.runLocks.delete(p)) this.files.delete(this.join(p, '.vtlock'));
				for (const [by, real] of [...this.lockedAs]) if (real === p) this.lockedAs.delete(by);
				return null;
			},
			'plugin:fs|run_folder_locked': (a) => {
				const f = this.lstat(path(a));
				const p = f instanceof Failure ? path(a) : f.real;
				if (this.runLocks.has(p) || this.lockedElsewhere.has(p)) return true;
				// A lock path that is no file: whether anyone holds it cannot be told.
				const lock = this.join(p, '.vtlock');
				return this.kind(lock) === null || this.files.has(lock) ? false : null;
			}
		};
	}

	/** The real path of the file a claim by `p` is on (for a file not there yet: in its real folder). */
	private claimKey(p: string): string {
		const f = this.stat(p);
		if (!(f instanceof Failure) && f.kind !== null) return f.real;
		const folder = this.stat(this.dirname(p));
		const name = this.paths.basename(p) ?? '';
		return folder instanceof Failure ? p : this.join(folder.real, name);
	}

	private lockOf(key: string): string {
		return this.join(this.dirname(key), `.${this.paths.basename(key) ?? ''}.lock`);
	}

	/** The claim `p` leads to now, else the one claimed by that very path; null for none. */
	private claimOf(p: string): string | null {
		const key = this.claimKey(p);
		if (this.claims.has(key)) return key;
		for (const [k, by] of this.claimedBy) if (by.includes(p)) return k;
		return null;
	}

	/** Where the file claimed by `p` is now; null when no claim is known by it. */
	private claimedNow(p: string, writing: boolean): string | null {
		const key = this.claimOf(p);
		if (key === null) return null;
		if (this.kind(this.dirname(key)) !== 'dir') {
			if (!writing) throw failed.claimLost(p);
			throw failed.writeClaimLost(p, this.kind(p) !== null);
		}
		return key === this.claimKey(p) ? p : key;
	}

	/**
	 * Renames the folder `from` (a real path) to `to` with everything in it, as a file manager does
	 * meanwhile; this program's claims and run locks there follow it, as the host's do.
	 */
	moveFolder(from: string, to: string): void {
		const moved = (p: string) => (p === from || p.startsWith(from + this.sep) ? to + p.slice(from.length) : p);
		const rekey = <V>(m: Map<string, V>) => {
			for (const [k, v] of [...m]) {
				m.delete(k);
				m.set(moved(k), v);
			}
		};
		for (const d of [...this.dirs]) {
			this.dirs.delete(d);
			this.dirs.add(moved(d));
		}
		rekey(this.files);
		rekey(this.bytesOf);
		rekey(this.links);
		rekey(this.claims);
		rekey(this.claimedBy);
		rekey(this.identities);
		for (const [by, real] of this.lockedAs) this.lockedAs.set(by, moved(real));
		for (const f of [...this.runLocks]) {
			this.runLocks.delete(f);
			this.runLocks.add(moved(f));
		}
		this.addDir(this.dirname(to));
	}

	private mkdirOne(p: string): void {
		const f = this.lstat(p);
		if (f instanceof Failure) throw f;
		if (f.kind !== null) throw new Failure('EEXIST');
		this.dirs.add(f.real);
	}

	// As the system's create_directories: every missing folder on the way; a file on the way is no folder.
	private mkdirAll(p: string): void {
		const f = this.stat(p);
		if (f instanceof Failure) {
			if (f.errno !== 'ENOENT') throw f;
			this.mkdirAll(this.dirname(p));
			return this.mkdirAll(p);
		}
		if (f.kind === 'dir') return;
		if (f.kind !== null) throw new Failure('ENOTDIR');
		const l = this.lstat(p);
		if (!(l instanceof Failure) && l.kind === 'link') throw new Failure('EEXIST');
		this.dirs.add(f.real);
	}

	// Regular files only, links followed.
	private readBytes(p: string): Uint8Array {
		const f = this.stat(p);
		if (f instanceof Failure) throw failed.open(p, f.text);
		if (f.kind === null) throw failed.open(p, ERRNO.ENOENT);
		if (f.kind === 'dir') throw failed.read(p, ERRNO.EISDIR);
		return this.bytes(f.real);
	}

	// As the host: the file a link leads to is replaced (a link that leads nowhere is replaced
	// itself), through a temporary file in its folder.
	private write(p: string, contents: string | Uint8Array): void {
		let target = p;
		const l = this.lstat(p);
		if (!(l instanceof Failure) && l.kind === 'link') {
			const f = this.stat(p);
			target = f instanceof Failure || f.kind === null ? l.real : f.real;
		}
		const t = this.stat(target);
		if (!(t instanceof Failure) && t.kind === 'dir') throw failed.write(p, ERRNO.EISDIR);
		const folder = this.stat(this.dirname(target));
		const name = this.paths.basename(target) ?? '';
		const bytes = nameBytes(name);
		if (!(folder instanceof Failure) && folder.kind !== null && bytes > NAME_MAX) throw failed.nameTooLong(p, bytes, NAME_MAX);
		if (folder instanceof Failure) throw failed.write(p, folder.text);
		if (folder.kind === null) throw failed.write(p, ERRNO.ENOENT);
		if (folder.kind !== 'dir') throw failed.write(p, ERRNO.ENOTDIR);
		const real = this.join(folder.real, name);
		this.links.delete(real);
		this.put(real, contents);
		this.writes.push({ path: p, contents: this.files.get(real)! });
	}

	// A link goes as a link; `recursive` takes a folder with all in it, never following a link inside.
	private remove(p: string, recursive: boolean): void {
		const f = this.there(p, false);
		if (f.kind === 'file') this.files.delete(f.real);
		else if (f.kind === 'link') this.links.delete(f.real);
		else {
			const inside = this.below(f.real).filter((q) => q !== f.real);
			if (inside.length > 0 && !recursive) throw new Failure('ENOTEMPTY');
			for (const q of inside) {
				this.files.delete(q);
				this.dirs.delete(q);
				this.links.delete(q);
			}
			this.dirs.delete(f.real);
		}
	}

	private readDir(p: string): DirEntryAnswer[] {
		const f = this.there(p);
		if (f.kind !== 'dir') throw new Failure('ENOTDIR');
		const prefix = this.isRoot(f.real) ? f.real : f.real + this.sep;
		const names = new Set(this.entries().filter((q) => q.startsWith(prefix) && q !== prefix).map((q) => q.slice(prefix.length).split(this.sep)[0]));
		const entry = (q: string): DirEntryAnswer => {
			const isSymlink = this.links.has(q);
			const to = isSymlink ? this.stat(q) : { real: q, kind: this.kind(q) };
			const kind = to instanceof Failure ? null : to.kind;
			return { name: this.paths.basename(q)!, isDirectory: kind === 'dir', isFile: kind === 'file', isSymlink };
		};
		// In name order: the host answers in no particular one.
		return [...names].sort().map((name) => entry(prefix + name));
	}

	// ---- processes ----

	private spawn(a: Args): Promise<number> {
		const r = spawnRequest(a);
		const refusal = spawnRefusal(r);
		if (refusal !== null) throw refusal;
		const executable = this.join(this.baseDirs[BaseDirectory.Resource]!, this.paths.basename(r.program)!);
		const cwd = r.cwd === undefined ? null : this.stat(r.cwd);
		if (this.missingPrograms.has(r.program) || (cwd !== null && (cwd instanceof Failure || cwd.kind !== 'dir'))) throw missingProgram(r, executable);
		const pid = this.nextPid++;
		let answer!: { resolve: (pid: number) => void; reject: (e: string) => void };
		const started = new Promise<number>((resolve, reject) => (answer = { resolve, reject }));
		const process: FakeProcess = {
			pid,
			program: r.program,
			args: a.args,
			options: a.options,
			send: (event, payload) => process.sendBatch([[event, payload]]),
			sendBatch: (events) => {
				const batch = [];
				for (const [event, payload] of events) {
					if (this.ended.has(pid)) break;
					if (event === 'Terminated') this.ended.add(pid);
					batch.push({ event, payload });
				}
				if (batch.length > 0) this.bridge.send(r.onEvent, batch);
			},
			confirm: () => answer.resolve(pid),
			refuse: (message) => {
				this.ended.add(pid);
				answer.reject(message);
			}
		};
		this.processes.push(process);
		if (!this.holdStarts) process.confirm();
		return started;
	}

	private kill(a: Args): null {
		const pid = killRequest(a);
		this.killed.push(pid);
		const process = this.processes.find((p) => p.pid === pid);
		if (!process || this.ended.has(pid)) throw failed.noChild(pid);
		if (this.killEnds) queueMicrotask(() => process.send('Terminated', { code: null, signal: 9 }));
		return null;
	}
}

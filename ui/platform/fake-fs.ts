// An in-memory file system behind the fake bridge, answering the fs and path commands the way the
// platform does, for page tests. Paths are POSIX by default; pass sep "\\" for Windows-style paths.
import { posix, win32 } from 'node:path';
import { BaseDirectory } from './fs';
import { installFakeBridge, type FakeBridge, type Handler } from './testing';

export interface FakeFsOptions {
	sep?: '/' | '\\';
	/** Files to start with, by full path; their folders are created too. */
	files?: Record<string, string>;
	/** Folders to start with. */
	dirs?: string[];
	/** Folders that relative paths with a `baseDir` are resolved against. */
	baseDirs?: Partial<Record<BaseDirectory, string>>;
	/** Further commands (shell, host commands) answered beside the file system. */
	handlers?: Record<string, Handler>;
}

export interface FakeFs {
	bridge: FakeBridge;
	files: Map<string, string>;
	dirs: Set<string>;
	/** Every write that completed, in the order they completed. */
	writes: { path: string; contents: string }[];
	/**
	 * Runs before every fs and path command with its name and arguments: throw (a string, as the
	 * platform does) to fail the command, or return a promise to hold it back.
	 */
	hook: ((cmd: string, args: Record<string, any>) => void | Promise<void>) | null;
	/** The text of a file, or undefined. */
	read(path: string): string | undefined;
	/** The files this program has claimed, with their count of claims not yet released. */
	claims: Map<string, number>;
	/** Files another running program has claimed. */
	claimedElsewhere: Set<string>;
	/** Files no claim can be made on (their folder may not be written). */
	unclaimable: Set<string>;
	/** Run folders whose lock this program holds; each holds its lock file ".vtlock" while held. */
	runLocks: Set<string>;
	/** Run folders whose lock another running program holds. */
	lockedElsewhere: Set<string>;
}

const notFound = 'No such file or directory (os error 2)';

export function installFakeFs(options: FakeFsOptions = {}): FakeFs {
	const sep = options.sep ?? '/';
	const P = sep === '\\' ? win32 : posix;
	const baseDirs: Partial<Record<BaseDirectory, string>> = {
		[BaseDirectory.Document]: P.join(P.sep, 'home', 'user', 'Documents'),
		[BaseDirectory.Resource]: P.join(P.sep, 'opt', 'veltrano'),
		...options.baseDirs
	};

	const files = new Map<string, string>();
	const dirs = new Set<string>();

	const canon = (path: string, baseDir?: BaseDirectory): string => {
		let p = path;
		if (baseDir !== undefined && !P.isAbsolute(p)) {
			const base = baseDirs[baseDir];
			if (base === undefined) throw `Unknown base directory ${baseDir}`;
			p = P.join(base, p);
		}
		p = P.normalize(p);
		while (p.length > 1 && p.endsWith(P.sep) && P.dirname(p) !== p) p = p.slice(0, -1);
		return p;
	};
	const addDirs = (dir: string) => {
		for (let d = dir; !dirs.has(d); d = P.dirname(d)) {
			dirs.add(d);
			if (P.dirname(d) === d) break;
		}
	};
	const below = (dir: string, p: string) => p !== dir && p.startsWith(dir.endsWith(P.sep) ? dir : dir + P.sep);

	for (const d of options.dirs ?? []) addDirs(canon(d));
	for (const [path, text] of Object.entries(options.files ?? {})) {
		const p = canon(path);
		addDirs(P.dirname(p));
		files.set(p, text);
	}

	const fs: FakeFs = {
		bridge: undefined as unknown as FakeBridge,
		files,
		dirs,
		writes: [],
		hook: null,
		read: (path) => files.get(canon(path)),
		claims: new Map(),
		claimedElsewhere: new Set(),
		unclaimable: new Set(),
		runLocks: new Set(),
		lockedElsewhere: new Set()
	};

	const withHook =
		(cmd: string, body: Handler): Handler =>
		async (args) => {
			await fs.hook?.(cmd, args);
			return body(args);
		};

	const fsHandlers: Record<string, Handler> = {
		'plugin:fs|exists': ({ path, options: o }) => {
			const p = canon(path, o?.baseDir);
			return files.has(p) || dirs.has(p);
		},
		'plugin:fs|mkdir': ({ path, options: o }) => {
			const p = canon(path, o?.baseDir);
			if (files.has(p)) throw `File exists (os error 17)`;
			if (o?.recursive) {
				addDirs(p);
				return null;
			}
			if (dirs.has(p)) throw `File exists (os error 17)`;
			if (!dirs.has(P.dirname(p))) throw notFound;
			dirs.add(p);
			return null;
		},
		'plugin:fs|read_text_file': ({ path, options: o }) => {
			const p = canon(path, o?.baseDir);
			if (dirs.has(p)) throw 'Is a directory (os error 21)';
			const text = files.get(p);
			if (text === undefined) throw notFound;
			return text.startsWith('\uFEFF') ? text.slice(1) : text;
		},
		'plugin:fs|write_text_file': ({ path, contents, options: o }) => {
			const p = canon(path, o?.baseDir);
			if (dirs.has(p)) throw 'Is a directory (os error 21)';
			if (!dirs.has(P.dirname(p))) throw notFound;
			files.set(p, String(contents));
			fs.writes.push({ path: p, contents: String(contents) });
			return null;
		},
		// No links here: a path that is there is its own real path.
		'plugin:fs|real_path': ({ path, options: o }) => {
			const p = canon(path, o?.baseDir);
			return files.has(p) || dirs.has(p) ? p : null;
		},
		'plugin:fs|claim': ({ path, options: o }) => {
			const p = canon(path, o?.baseDir);
			if (!dirs.has(P.dirname(p)) || fs.unclaimable.has(p)) return null;
			if (fs.claimedElsewhere.has(p)) return false;
			fs.claims.set(p, (fs.claims.get(p) ?? 0) + 1);
			return true;
		},
		'plugin:fs|release_claim': ({ path, options: o }) => {
			const p = canon(path, o?.baseDir);
			const left = (fs.claims.get(p) ?? 0) - 1;
			if (left > 0) fs.claims.set(p, left);
			else fs.claims.delete(p);
			return null;
		},
		// As the host: only an existing folder, held once by one program.
		'plugin:fs|lock_run_folder': ({ path, options: o }) => {
			const p = canon(path, o?.baseDir);
			if (!dirs.has(p)) return null;
			if (fs.runLocks.has(p) || fs.lockedElsewhere.has(p)) return false;
			fs.runLocks.add(p);
			files.set(P.join(p, '.vtlock'), '');
			return true;
		},
		'plugin:fs|unlock_run_folder': ({ path, options: o }) => {
			const p = canon(path, o?.baseDir);
			if (fs.runLocks.delete(p)) files.delete(P.join(p, '.vtlock'));
			return null;
		},
		'plugin:fs|run_folder_locked': ({ path, options: o }) => {
			const p = canon(path, o?.baseDir);
			return fs.runLocks.has(p) || fs.lockedElsewhere.has(p);
		},
		'plugin:fs|remove': ({ path, options: o }) => {
			const p = canon(path, o?.baseDir);
			if (files.delete(p)) return null;
			if (!dirs.has(p)) throw notFound;
			const inside = [...files.keys(), ...dirs].filter((q) => below(p, q));
			if (inside.length > 0 && !o?.recursive) throw 'Directory not empty (os error 39)';
			for (const q of inside) {
				files.delete(q);
				dirs.delete(q);
			}
			dirs.delete(p);
			return null;
		},
		// No links here either.
		'plugin:fs|read_dir': ({ path, options: o }) => {
			const p = canon(path, o?.baseDir);
			if (!dirs.has(p)) throw files.has(p) ? 'Not a directory (os error 20)' : notFound;
			const entry = (q: string, isDirectory: boolean) => ({ name: P.basename(q), isDirectory, isFile: !isDirectory, isSymlink: false });
			return [
				...[...dirs].filter((q) => q !== p && P.dirname(q) === p).map((q) => entry(q, true)),
				...[...files.keys()].filter((q) => P.dirname(q) === p).map((q) => entry(q, false))
			];
		},
		'plugin:path|join': ({ paths }) => P.join(...(paths as string[])),
		'plugin:path|dirname': ({ path }) => P.dirname(path),
		'plugin:path|basename': ({ path, ext }) => (ext ? P.basename(path, ext) : P.basename(path)),
		'plugin:path|extname': ({ path }) => {
			const ext = P.extname(path);
			if (ext.length <= 1) throw `Path ${path} has no extension`;
			return ext.slice(1);
		},
		'plugin:path|is_absolute': ({ path }) => P.isAbsolute(path),
		'plugin:path|normalize': ({ path }) => P.normalize(path),
		'plugin:path|resolve': ({ paths }) => P.resolve(P.sep, ...(paths as string[])),
		'plugin:path|resolve_directory': ({ directory, path }) => {
			const base = baseDirs[directory as BaseDirectory];
			if (base === undefined) throw `Unknown base directory ${directory}`;
			return path ? P.join(base, path) : base;
		}
	};

	const handlers: Record<string, Handler> = {};
	for (const [cmd, body] of Object.entries(fsHandlers)) handlers[cmd] = withHook(cmd, body);
	fs.bridge = installFakeBridge({ ...handlers, ...options.handlers }, { type: sep === '\\' ? 'windows' : 'linux', sep });
	return fs;
}

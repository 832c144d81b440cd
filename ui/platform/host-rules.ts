// The host's rules for the fs, path and shell commands that hold whatever carries them out: its
// lexical path operations, its argument checks and its error texts (platform/services/). The
// page tests' stand-ins share them: the in-memory one (fake-platform.ts) and the one with real
// effects (engine/node-platform.ts). ui/platform/host-cases.json holds them to the host.
import type { BaseDirectory } from './fs';

/** The system's texts of the errors the commands report, by errno name. */
export const ERRNO = {
	ENOENT: 'No such file or directory',
	ENOTDIR: 'Not a directory',
	EISDIR: 'Is a directory',
	EEXIST: 'File exists',
	ENOTEMPTY: 'Directory not empty',
	ELOOP: 'Too many levels of symbolic links',
	ENAMETOOLONG: 'File name too long',
	EACCES: 'Permission denied',
	EPERM: 'Operation not permitted',
	ENOSPC: 'No space left on device'
} as const;
export type Errno = keyof typeof ERRNO;

/** The system's text of a Node error's code; the error's own message where the code is not known. */
export function errnoText(e: unknown): string {
	const code = (e as { code?: string })?.code;
	return code !== undefined && code in ERRNO ? ERRNO[code as Errno] : String((e as Error)?.message ?? e);
}

/** The texts the fs and shell commands fail with, by what failed. */
export const failed = {
	check: (path: string, why: string) => `failed to check ${path}: ${why}`,
	mkdir: (path: string, why: string) => `failed to create directory ${path}: ${why}`,
	open: (path: string, why: string) => `failed to open file at path: ${path} with error: ${why}`,
	read: (path: string, why: string) => `failed to read file at path: ${path} with error: ${why}`,
	write: (path: string, why: string) => `failed to write ${path}: ${why}`,
	remove: (path: string, why: string) => `failed to remove ${path}: ${why}`,
	readDir: (path: string, why: string) => `failed to read directory ${path}: ${why}`,
	resolve: (path: string, why: string) => `failed to resolve ${path}: ${why}`,
	start: (program: string, why: string) => `failed to start ${program}: ${why}`,
	nameTooLong: (path: string, bytes: number, most: number) =>
		`failed to write ${path}: ${ERRNO.ENAMETOOLONG} (the name has ${bytes} bytes; the folder takes names of at most ${most})`,
	tooLarge: (path: string) => failed.read(path, `the file is larger than 64 MiB (${MAX_READ_BYTES} bytes), the most this program reads at once`),
	noChild: (pid: number) => `no running child process with id ${pid}`,
	/** The claimed file's folder was removed (or moved where this program cannot see it). */
	claimLost: (path: string) => `The project file ${path} cannot be found: ${CLAIM_LOST}`,
	writeClaimLost: (path: string, another: boolean) =>
		failed.write(path, CLAIM_LOST + (another ? '; the file at this path now is another one, so it was not written' : ''))
};

const CLAIM_LOST = 'the project file this program has open is no longer there (its folder was removed or moved out of reach)';

/** The most bytes one read answers. */
export const MAX_READ_BYTES = 64 * 1024 * 1024;
/** The longest file name the folders here take, in bytes. */
export const NAME_MAX = 255;
const utf8 = new TextEncoder();
/** How many bytes a file name takes (its UTF-8 form), as NAME_MAX counts them. */
export const nameBytes = (name: string) => utf8.encode(name).length;

export type Args = Record<string, any>;

// A value that is absent from the command's JSON: undefined never travels.
const absent = (v: unknown) => v === undefined;

const noNul = (path: string): string => {
	if (path.includes('\0')) throw 'path must not contain a NUL character';
	return path;
};

/** The host's argument checks; each throws the host's text, as the command's rejection. */
export const arg = {
	present(a: Args, name: string): unknown {
		if (absent(a[name])) throw `missing required key ${name}`;
		return a[name];
	},
	string(a: Args, name: string): string {
		const v = arg.present(a, name);
		if (typeof v !== 'string') throw `invalid type for key ${name}: expected a string`;
		return v;
	},
	optString(a: Args, name: string): string | undefined {
		const v = a[name];
		if (absent(v) || v === null) return undefined;
		if (typeof v !== 'string') throw `invalid type for key ${name}: expected a string`;
		return v;
	},
	optBool(a: Args, name: string, fallback: boolean): boolean {
		const v = a[name];
		if (absent(v) || v === null) return fallback;
		if (typeof v !== 'boolean') throw `invalid type for key ${name}: expected a boolean`;
		return v;
	},
	/** A path or folder: the system would end it at a NUL byte, so one with a NUL is refused. */
	path(a: Args, name: string): string {
		return noNul(arg.string(a, name));
	},
	optPath(a: Args, name: string): string | undefined {
		const v = arg.optString(a, name);
		return v === undefined ? v : noNul(v);
	},
	pathList(a: Args, name: string): string[] {
		return arg.stringList(a, name).map(noNul);
	},
	stringList(a: Args, name: string): string[] {
		const v = arg.present(a, name);
		if (!Array.isArray(v) || v.some((e) => typeof e !== 'string')) throw `invalid type for key ${name}: expected a list of strings`;
		return v;
	},
	options(a: Args): Args {
		const v = a.options;
		if (absent(v) || v === null) return {};
		if (typeof v !== 'object' || Array.isArray(v)) throw 'invalid type for key options: expected an object';
		return v;
	},
	/** `contents` of a write: a text, or a list of bytes (whole numbers 0..255). */
	contents(a: Args): string | Uint8Array {
		const v = arg.present(a, 'contents');
		if (typeof v === 'string') return v;
		if (Array.isArray(v) && v.every((b) => Number.isInteger(b) && b >= 0 && b <= 255)) return Uint8Array.from(v);
		throw 'invalid type for key contents: expected text or bytes';
	},
	/** `options.offset` and `options.length` of a read. */
	readRange(a: Args): { offset: number; length?: number } {
		const o = arg.options(a);
		const range: { offset: number; length?: number } = { offset: 0 };
		if (!absent(o.offset) && o.offset !== null) {
			if (!Number.isInteger(o.offset)) throw 'invalid type for key offset: expected a whole number';
			range.offset = o.offset;
		}
		if (!absent(o.length) && o.length !== null) {
			if (!Number.isInteger(o.length) || o.length < 0) throw 'invalid type for key length: expected a whole number of bytes, 0 or more';
			range.length = o.length;
		}
		return range;
	}
};

/** The part of `size` bytes that a read's range names: its first byte and its count. */
export function readPart(size: number, range: { offset: number; length?: number }): { start: number; count: number } {
	const start = range.offset >= 0 ? Math.min(range.offset, size) : -range.offset < size ? size + range.offset : 0;
	const count = range.length === undefined ? size - start : Math.min(size - start, range.length);
	return { start, count };
}

/**
 * Bytes as the host's text: UTF-8 with every ill-formed sequence as U+FFFD, a leading byte-order
 * mark skipped where the bytes start the file.
 */
export function decodeText(bytes: Uint8Array, fromStart: boolean): string {
	const withMark = fromStart && bytes[0] === 0xef && bytes[1] === 0xbb && bytes[2] === 0xbf;
	return new TextDecoder('utf-8', { ignoreBOM: true }).decode(withMark ? bytes.subarray(3) : bytes);
}

/** The host's lexical path operations, with its separator ("/"; "\\" for Windows-style tests). */
export class HostPaths {
	constructor(readonly sep: '/' | '\\' = '/') {}

	/** The root a path starts with ("/", "C:\\"), or "" for a relative one. */
	root(p: string): string {
		if (this.sep === '/') return p.startsWith('/') ? '/' : '';
		return /^(?:[A-Za-z]:)?\\/.exec(p)?.[0] ?? '';
	}

	isAbsolute(p: string): boolean {
		return this.root(p) !== '';
	}

	/** Collapses doubled separators, "." and ".." (never above the root); "" and "." become ".". */
	normalize(p: string): string {
		const root = this.root(p);
		const parts: string[] = [];
		for (const c of p.slice(root.length).split(this.sep)) {
			if (c === '' || c === '.') continue;
			if (c !== '..') parts.push(c);
			else if (parts.length > 0 && parts.at(-1) !== '..') parts.pop();
			else if (root === '') parts.push(c);
		}
		return root + parts.join(this.sep) || '.';
	}

	/** Joins parts: an absolute part starts over, empty parts are skipped; the answer is normalised. */
	join(parts: string[]): string {
		let acc = '';
		for (const part of parts) {
			if (part === '') continue;
			acc = this.isAbsolute(part) || acc === '' ? part : acc + this.sep + part;
		}
		return this.normalize(acc);
	}

	private stripTrailing(p: string): string {
		const keep = Math.max(1, this.root(p).length);
		while (p.length > keep && p.endsWith(this.sep)) p = p.slice(0, -1);
		return p;
	}

	/** The parent folder; null for a root and for "". A bare name's parent is ".". */
	dirname(path: string): string | null {
		const p = this.stripTrailing(path);
		const root = this.root(p);
		if (p === '' || p === root) return null;
		const at = p.lastIndexOf(this.sep);
		if (at < 0) return '.';
		let parent = p.slice(0, at);
		while (parent.length > 1 && parent.endsWith(this.sep)) parent = parent.slice(0, -1);
		return parent.length < root.length ? root : parent;
	}

	/** The last component; `ext` taken off its end where it ends so (and is longer). Null for a root and "". */
	basename(path: string, ext = ''): string | null {
		const p = this.stripTrailing(path);
		if (p === '' || p === this.root(p)) return null;
		const name = p.slice(p.lastIndexOf(this.sep) + 1);
		return ext !== '' && name.length > ext.length && name.endsWith(ext) ? name.slice(0, -ext.length) : name;
	}

	/** The extension of the last component without its dot; null without one (".vtcache" has none). */
	extname(path: string): string | null {
		const name = this.basename(path);
		if (name === null || name === '..') return null;
		const dot = name.lastIndexOf('.');
		return dot <= 0 ? null : name.slice(dot + 1);
	}

	/**
	 * The path an fs command works on: absolute and normalised, a relative one joined to the base
	 * folder `options.baseDir` names.
	 */
	commandPath(a: Args, baseDirs: Partial<Record<BaseDirectory, string>>): string {
		const path = arg.string(a, 'path');
		if (path === '') throw 'path must not be empty';
		noNul(path);
		const base = arg.options(a).baseDir;
		if (this.isAbsolute(path)) return this.normalize(path);
		if (absent(base) || base === null) throw `path must be absolute or name a base folder: ${path}`;
		if (!Number.isInteger(base)) throw 'invalid type for key baseDir: expected a number';
		const folder = baseDirs[base as BaseDirectory];
		if (folder === undefined) throw `unknown base folder ${base}`;
		return this.join([folder, path]);
	}

	/** The "plugin:path|..." commands, answered as the host does; `cwd` stands for the process's folder. */
	handlers(baseDirs: Partial<Record<BaseDirectory, string>>, cwd: string): Record<string, (a: Args) => unknown> {
		const answer = <T>(value: T | null, text: string): T => {
			if (value === null) throw text;
			return value;
		};
		return {
			'plugin:path|join': (a) => this.join(arg.pathList(a, 'paths')),
			'plugin:path|resolve': (a) => this.join([cwd, ...arg.pathList(a, 'paths')]),
			'plugin:path|normalize': (a) => this.normalize(arg.path(a, 'path')),
			'plugin:path|is_absolute': (a) => this.isAbsolute(arg.path(a, 'path')),
			'plugin:path|dirname': (a) => {
				const p = arg.path(a, 'path');
				return answer(this.dirname(p), `Couldn't get the parent directory of ${p}`);
			},
			'plugin:path|basename': (a) => {
				const p = arg.path(a, 'path');
				return answer(this.basename(p, arg.optString(a, 'ext') ?? ''), `Couldn't get the basename of ${p}`);
			},
			'plugin:path|extname': (a) => {
				const p = arg.path(a, 'path');
				return answer(this.extname(p), `Couldn't get the extension of ${p}`);
			},
			'plugin:path|resolve_directory': (a) => {
				const d = arg.present(a, 'directory');
				if (!Number.isInteger(d)) throw 'invalid type for key directory: expected a number';
				const folder = answer(baseDirs[d as BaseDirectory] ?? null, `unknown base folder ${d}`);
				const sub = arg.optPath(a, 'path');
				return sub ? this.join([folder, sub]) : this.normalize(folder);
			}
		};
	}
}

/** What a start asks for, its arguments checked as the host checks them. */
export interface SpawnRequest {
	program: string;
	args: string[];
	sidecar: boolean;
	cwd?: string;
	onEvent: number;
}

export function spawnRequest(a: Args): SpawnRequest {
	const program = arg.string(a, 'program');
	let args: string[] = [];
	if (!absent(a.args) && a.args !== null) args = arg.pathList(a, 'args');
	const options = arg.options(a);
	const sidecar = arg.optBool(options, 'sidecar', false);
	const cwd = arg.optPath(options, 'cwd');
	const onEvent = arg.present(a, 'onEvent');
	if (!Number.isInteger(onEvent) || (onEvent as number) < 0) throw 'invalid type for key onEvent: expected a channel id';
	return { program, args, sidecar, cwd, onEvent: onEvent as number };
}

// The process scope of the permission table (config/permissions.cpp): the engines shipped beside
// the executable, without arguments, and "notepad" with one argument without white space.
const PROCESS_SCOPE: { name: string; sidecar: boolean; validator?: RegExp }[] = [
	{ name: 'binaries/Qlion6', sidecar: true },
	{ name: 'binaries/QuellionLight', sidecar: true },
	{ name: 'notepad', sidecar: false, validator: /^\S+$/ }
];

/** The host's refusal of a start by its process scope, or null where the scope admits it. */
export function spawnRefusal(r: SpawnRequest): string | null {
	const entry = PROCESS_SCOPE.find((e) => e.name === r.program);
	if (!entry || entry.sidecar !== r.sidecar) return `program not allowed by the process scope: ${r.program}`;
	if (!entry.validator) return r.args.length === 0 ? null : `arguments not allowed by the process scope for ${r.program}`;
	if (r.args.length !== 1) return `arguments not allowed by the process scope for ${r.program}`;
	return entry.validator.test(r.args[0]) ? null : `argument 0 of ${r.program} does not match the process scope`;
}

/** The host's text for a program that is not there (or a working folder that is not). */
export function missingProgram(r: SpawnRequest, executable: string): string {
	return failed.start(r.program, ERRNO.ENOENT + (r.cwd !== undefined ? ` (program ${executable}, working folder ${r.cwd})` : ''));
}

/** Checks the arguments of a kill as the host does; answers the pid. */
export function killRequest(a: Args): number {
	const cmd = arg.string(a, 'cmd');
	if (cmd !== 'killChild') throw `unknown kill command ${cmd}`;
	const pid = arg.present(a, 'pid');
	if (!Number.isInteger(pid)) throw 'invalid type for key pid: expected a number';
	return pid as number;
}

// A test platform with real effects: the fs and shell commands of the bridge carried out by Node
// on the real file system, with sidecar programs taken from a folder of built engines. What it
// does not do for real (path commands, argument checks, error texts) it shares with the in-memory
// stand-in ($platform/host-rules), so both answer as the host does.
import { spawn as spawnChild, type ChildProcess } from 'node:child_process';
import { constants as osConstants, homedir } from 'node:os';
import * as fs from 'node:fs/promises';
import * as path from 'node:path';
import { BaseDirectory } from '$platform/fs';
import { HostPaths, MAX_READ_BYTES, arg, decodeText, errnoText, failed, killRequest, missingProgram, readPart, spawnRefusal, spawnRequest, type Args } from '$platform/host-rules';
import { installFakeBridge, type FakeBridge } from '$platform/testing';

// The platform replaces a file's content atomically: readers never see half a file.
let writes = 0;
async function writeAtomically(file: string, contents: string | Uint8Array): Promise<null> {
	const temporary = `${file}.${process.pid}.${++writes}.tmp`;
	await fs.writeFile(temporary, contents);
	await fs.rename(temporary, file);
	return null;
}

/** Runs `body`, turning a failure of the system into the command's text. */
async function as<T>(text: (why: string) => string, body: () => Promise<T>): Promise<T> {
	try {
		return await body();
	} catch (e) {
		throw text(errnoText(e));
	}
}

/** The bytes of a regular file (links followed), as the host reads them. */
async function readBytes(p: string): Promise<Buffer> {
	const st = await as((why) => failed.open(p, why), () => fs.stat(p));
	if (st.isDirectory()) throw failed.read(p, errnoText({ code: 'EISDIR' }));
	if (!st.isFile()) throw failed.read(p, 'it is not a regular file');
	return as((why) => failed.read(p, why), () => fs.readFile(p));
}

export class NodePlatform {
	readonly logs: { message: string; level: string }[] = [];
	readonly children = new Map<number, ChildProcess>();
	/** Run folders whose lock this program holds (no other program runs here). */
	readonly runLocks = new Set<string>();
	readonly bridge: FakeBridge;
	private readonly paths = new HostPaths('/');
	private readonly baseDirs: Partial<Record<BaseDirectory, string>>;

	constructor(
		readonly engineDir: string,
		env: Record<string, string> = {}
	) {
		this.baseDirs = { [BaseDirectory.Document]: path.join(homedir(), 'Documents'), [BaseDirectory.Resource]: engineDir };
		const at = (a: Args) => this.paths.commandPath(a, this.baseDirs);
		const recursive = (a: Args) => arg.optBool(arg.options(a), 'recursive', false);
		this.bridge = installFakeBridge(
			{
				...this.paths.handlers(this.baseDirs, process.cwd()),
				'plugin:fs|exists': (a) => {
					const p = at(a);
					return fs.stat(p).then(
						() => true,
						(e) => {
							if (e.code === 'ENOENT' || e.code === 'ENOTDIR') return false;
							throw failed.check(p, errnoText(e));
						}
					);
				},
				'plugin:fs|identity': (a) => {
					const p = at(a);
					return fs.stat(p).then(
						(st) => `${st.dev}:${st.ino}`,
						(e) => {
							if (e.code === 'ENOENT' || e.code === 'ENOTDIR') return null;
							throw failed.check(p, errnoText(e));
						}
					);
				},
				'plugin:fs|mkdir': (a) => {
					const p = at(a);
					const all = recursive(a);
					return as((why) => failed.mkdir(p, why), () => fs.mkdir(p, { recursive: all })).then(() => null);
				},
				'plugin:fs|write_text_file': (a) => {
					const p = at(a);
					const contents = arg.contents(a);
					return as((why) => failed.write(p, why), () => writeAtomically(p, contents));
				},
				// No claims are made here: a claimed file is written where its path leads.
				'plugin:fs|claimed_path': () => null,
				'plugin:fs|write_claimed_file': (a) => {
					const p = at(a);
					const contents = arg.contents(a);
					return as((why) => failed.write(p, why), () => writeAtomically(p, contents)).then(() => p);
				},
				'plugin:fs|read_text_file': async (a) => {
					const range = arg.readRange(a);
					const p = at(a);
					const bytes = await readBytes(p);
					const { start, count } = readPart(bytes.length, range);
					if (count > MAX_READ_BYTES) throw failed.tooLarge(p);
					return decodeText(bytes.subarray(start, start + count), start === 0);
				},
				// As the host: without `recursive` a folder goes only when it is empty; a link goes as a link.
				'plugin:fs|remove': (a) => {
					const p = at(a);
					const all = recursive(a);
					return as(
						(why) => failed.remove(p, why),
						async () => {
							const isDir = (await fs.lstat(p)).isDirectory();
							await (isDir && !all ? fs.rmdir(p) : fs.rm(p, { recursive: all }));
							return null;
						}
					);
				},
				'plugin:fs|read_dir': (a) => {
					const p = at(a);
					return as(
						(why) => failed.readDir(p, why),
						async () =>
							Promise.all(
								(await fs.readdir(p, { withFileTypes: true })).map(async (e) => {
									const to = e.isSymbolicLink() ? await fs.stat(path.join(p, e.name)).catch(() => null) : e;
									return { name: e.name, isDirectory: !!to?.isDirectory(), isFile: !!to?.isFile(), isSymlink: e.isSymbolicLink() };
								})
							)
					);
				},
				// As the host: an existing folder (no link), held once, its lock file in it while held.
				'plugin:fs|lock_run_folder': async (a) => {
					const folder = at(a);
					const st = await fs.lstat(folder).catch(() => null);
					if (!st?.isDirectory()) return null;
					if (this.runLocks.has(folder)) return false;
					await fs.writeFile(path.join(folder, '.vtlock'), '', { flag: 'a' });
					this.runLocks.add(folder);
					return true;
				},
				'plugin:fs|unlock_run_folder': async (a) => {
					const folder = at(a);
					if (this.runLocks.delete(folder)) await fs.rm(path.join(folder, '.vtlock'), { force: true });
					return null;
				},
				'plugin:fs|run_folder_locked': (a) => this.runLocks.has(at(a)),
				'plugin:shell|spawn': (a) => this.spawn(a, env),
				'plugin:shell|kill': (a) => {
					const pid = killRequest(a);
					const child = this.children.get(pid);
					if (!child) throw failed.noChild(pid);
					child.kill('SIGKILL');
					return null;
				},
				log: (a) => void this.logs.push({ message: a.message, level: a.level })
			},
			{ type: 'linux', sep: path.sep }
		);
	}

	private spawn(a: Args, env: Record<string, string>): Promise<number> {
		const r = spawnRequest(a);
		const refusal = spawnRefusal(r);
		if (refusal !== null) return Promise.reject(refusal);
		const file = path.join(this.engineDir, this.paths.basename(r.program)!);
		const send = (event: string, payload: unknown) => this.bridge.send(r.onEvent, [{ event, payload }]);
		return new Promise((resolve, reject) => {
			const child = spawnChild(file, r.args, { cwd: r.cwd, env: { ...process.env, ...env }, stdio: ['ignore', 'ignore', 'pipe'] });
			// The error stream line by line, as the platform delivers it; its end comes before the exit.
			let pending = '';
			child.stderr!.setEncoding('utf8');
			child.stderr!.on('data', (chunk: string) => {
				const lines = (pending + chunk).split('\n');
				pending = lines.pop()!;
				for (const line of lines) send('Stderr', line.replace(/\r$/, ''));
			});
			child.stderr!.on('end', () => pending !== '' && send('Stderr', pending));
			child.once('spawn', () => {
				this.children.set(child.pid!, child);
				resolve(child.pid!);
			});
			child.once('error', (e: NodeJS.ErrnoException) => {
				if (child.pid !== undefined) send('Error', e.message);
				else reject(e.code === 'ENOENT' ? missingProgram(r, file) : failed.start(r.program, errnoText(e)));
			});
			child.once('close', (code, signal) => {
				this.children.delete(child.pid!);
				send('Terminated', { code, signal: signal ? osConstants.signals[signal] : null });
			});
		});
	}
}

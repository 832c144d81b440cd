// A test platform with real effects: the file, path and process commands of the bridge carried out
// by Node on the real file system, with sidecar programs taken from a folder of built engines.
import { spawn as spawnChild, type ChildProcess } from 'node:child_process';
import { constants as osConstants } from 'node:os';
import * as fs from 'node:fs/promises';
import * as path from 'node:path';
import { installFakeBridge, type FakeBridge } from '$platform/testing';

// The platform replaces a file's content atomically: readers never see half a file.
let writes = 0;
async function writeAtomically(file: string, contents: string): Promise<null> {
	const temporary = `${file}.${process.pid}.${++writes}.tmp`;
	await fs.writeFile(temporary, contents, 'utf8');
	await fs.rename(temporary, file);
	return null;
}

/** The part of a file's bytes that a read's `offset` and `length` name, as UTF-8 text. */
function part(bytes: Buffer, options?: { offset?: number; length?: number }): string {
	const offset = options?.offset ?? 0;
	const start = offset < 0 ? Math.max(0, bytes.length + offset) : Math.min(offset, bytes.length);
	const end = options?.length === undefined ? bytes.length : Math.min(bytes.length, start + options.length);
	return bytes.subarray(start, end).toString('utf8');
}

export class NodePlatform {
	readonly logs: { message: string; level: string }[] = [];
	readonly children = new Map<number, ChildProcess>();
	/** Run folders whose lock this program holds (no other program runs here). */
	readonly runLocks = new Set<string>();
	readonly bridge: FakeBridge;

	constructor(
		readonly engineDir: string,
		env: Record<string, string> = {}
	) {
		this.bridge = installFakeBridge(
			{
				'plugin:path|join': (a) => path.join(...(a.paths as string[])),
				'plugin:path|dirname': (a) => path.dirname(a.path),
				'plugin:fs|exists': (a) => fs.access(a.path).then(() => true, () => false),
				'plugin:fs|mkdir': (a) => fs.mkdir(a.path, { recursive: !!a.options?.recursive }).then(() => null),
				'plugin:fs|write_text_file': (a) => writeAtomically(a.path, a.contents),
				'plugin:fs|read_text_file': (a) => fs.readFile(a.path).then((bytes) => part(bytes, a.options)),
				// As the host: without `recursive` a folder goes only when it is empty.
				'plugin:fs|remove': async (a) => {
					const isDir = (await fs.lstat(a.path)).isDirectory();
					await (isDir && !a.options?.recursive ? fs.rmdir(a.path) : fs.rm(a.path, { recursive: !!a.options?.recursive }));
					return null;
				},
				'plugin:fs|read_dir': async (a) =>
					(await fs.readdir(a.path, { withFileTypes: true })).map((e) => ({
						name: e.name,
						isDirectory: e.isDirectory(),
						isFile: e.isFile(),
						isSymlink: e.isSymbolicLink()
					})),
				// As the host: an existing folder (no link), held once, its lock file in it while held.
				'plugin:fs|lock_run_folder': async (a) => {
					const folder = path.normalize(a.path);
					const st = await fs.lstat(folder).catch(() => null);
					if (!st?.isDirectory()) return null;
					if (this.runLocks.has(folder)) return false;
					await fs.writeFile(path.join(folder, '.vtlock'), '', { flag: 'a' });
					this.runLocks.add(folder);
					return true;
				},
				'plugin:fs|unlock_run_folder': async (a) => {
					const folder = path.normalize(a.path);
					if (this.runLocks.delete(folder)) await fs.rm(path.join(folder, '.vtlock'), { force: true });
					return null;
				},
				'plugin:fs|run_folder_locked': (a) => this.runLocks.has(path.normalize(a.path)),
				'plugin:shell|spawn': (a) => this.spawn(a, env),
				'plugin:shell|kill': (a) => void this.children.get(a.pid)?.kill('SIGKILL'),
				log: (a) => void this.logs.push({ message: a.message, level: a.level })
			},
			{ type: 'linux', sep: path.sep }
		);
	}

	private spawn(a: Record<string, any>, env: Record<string, string>): Promise<number> {
		const program = String(a.program);
		if (!a.options?.sidecar || !program.startsWith('binaries/')) return Promise.reject(`program not allowed: ${program}`);
		const file = path.join(this.engineDir, program.slice('binaries/'.length));
		const send = (event: string, payload: unknown) => this.bridge.send(a.onEvent, [{ event, payload }]);
		return new Promise((resolve, reject) => {
			const child = spawnChild(file, a.args ?? [], { cwd: a.options.cwd, env: { ...process.env, ...env }, stdio: ['ignore', 'ignore', 'pipe'] });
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
			child.once('error', (e) => (child.pid === undefined ? reject(String(e.message)) : send('Error', e.message)));
			child.once('close', (code, signal) => {
				this.children.delete(child.pid!);
				send('Terminated', { code, signal: signal ? osConstants.signals[signal] : null });
			});
		});
	}
}

// The one project store of a window's pages: the active project, the path of its file, and the
// operations that create, save and open projects.
//
// Every operation waits for the ones called before it, so writes of the project file never overlap
// and each reads the project as it is at its turn: when the runs of a sweep end together and each
// calls `save`, the last write on disk carries the fullest run list. Operations reject with a text.
//
// The project file is claimed for this program while it is the active one: a second running
// program that opened it too would write its own run list over this one's.
import { claim, claimedPath, exists, readTextFile, realPath, releaseClaim, writeClaimedFile, writeTextFile } from '$platform/fs';
import { basename, dirname, extname, join } from '$platform/path';
import { ParameterTree } from './parameter-tree';
import { PROJECT_EXTENSION, isPlainFolderName, projectFileText, readProjectFile } from './project-file';
import { Project, ProjectData } from './project.svelte';

/** The text of an error, whether it came from the platform (a text) or from the pages (an Error). */
export function errorText(e: unknown): string {
	if (typeof e === 'string') return e;
	if (e instanceof Error) return e.message;
	return String(e);
}

/** Refused `load` or `saveAs` of a project file that another running program has open. */
export function openElsewhereText(path: string): string {
	return `The project file is open in another running program: ${path}`;
}

async function extensionOf(path: string): Promise<string | null> {
	try {
		return await extname(path);
	} catch {
		return null; // the platform refuses a path without an extension
	}
}

/**
 * The project file that `path` names: where a link at its own name leads (the saves write through
 * it to that file), else `path` as it is. The project's folder, which holds its runs, is that
 * file's folder however the file was reached.
 */
async function fileItself(path: string): Promise<string> {
	const real = await realPath(path).catch(() => null);
	if (real === null) return path;
	const folder = await realPath(await dirname(path)).catch(() => null);
	if (folder === null || real === (await join(folder, await basename(path)))) return path;
	return real;
}

export class ProjectStore {
	/** The open project, never null. */
	active = $state.raw<Project>(null as unknown as Project);
	/** The full path of the project file; null until `saveAs` or `load` succeeds. */
	activePath = $state<string | null>(null);

	#queue: Promise<unknown> = Promise.resolve();
	/** The file this store holds a claim on: the active one, unless no claim could be made. */
	#claimed: string | null = null;

	constructor() {
		this.#reset();
	}

	#reset(): void {
		this.active = new Project();
		this.activePath = null;
	}

	/** Claims `path`; answers whether a claim is held (none where none can be made). */
	async #claim(path: string): Promise<boolean> {
		const held = await claim(path);
		if (held === false) throw openElsewhereText(path);
		return held === true;
	}

	/** `path` (held or not) is the active file now: the claim on the one before goes. */
	async #claimFor(path: string | null, held: boolean): Promise<void> {
		const before = this.#claimed;
		this.#claimed = held ? path : null;
		if (before !== null) await releaseClaim(before).catch(() => {});
	}

	/** Runs `use` with `path` claimed (`held`: a claim is held); a failure gives the claim back. */
	async #withClaim(path: string, use: (held: boolean) => Promise<void>): Promise<boolean> {
		const held = await this.#claim(path);
		try {
			await use(held);
		} catch (e) {
			if (held) await releaseClaim(path).catch(() => {});
			throw e;
		}
		return held;
	}

	#enqueue(op: () => Promise<void>): Promise<void> {
		const turn = this.#queue.then(op).catch((e: unknown) => {
			throw errorText(e);
		});
		this.#queue = turn.catch(() => undefined);
		return turn;
	}

	#savable(): Project {
		const project = this.active;
		if (!project) throw 'No active project';
		if (!project.data?.tree) throw 'No tree data is loaded';
		return project;
	}

	/** Makes a fresh untitled project active and clears the file path. */
	new(): Promise<void> {
		return this.#enqueue(async () => {
			this.#reset();
			await this.#claimFor(null, false);
		});
	}

	/**
	 * The file `path` names now: where this program's claim on it has followed it (its folder renamed
	 * or moved); the active file's new path becomes the active path. Rejects when the file cannot be
	 * found any more.
	 */
	async locate(path: string | null = this.activePath): Promise<string | null> {
		if (path === null) return null;
		const now = (await claimedPath(path)) ?? path;
		this.#moved(path, now);
		return now;
	}

	/** The file at `from` has the path `to` now. */
	#moved(from: string, to: string): void {
		if (from === to) return;
		if (this.activePath === from) this.activePath = to;
		if (this.#claimed === from) this.#claimed = to;
	}

	/** Writes the active project to its file, wherever its folder has been moved meanwhile. */
	save(): Promise<void> {
		return this.#enqueue(async () => {
			const project = this.#savable();
			const path = this.activePath;
			if (path === null) throw 'Project has no path set';
			this.#moved(path, await writeClaimedFile(path, projectFileText(project, project.name)));
		});
	}

	/** Writes the active project to `path` (".vtproj" is added when missing), which then becomes its file. */
	saveAs(path: string): Promise<void> {
		return this.#enqueue(async () => {
			const project = this.#savable();
			// The same extension test as `load`, so that whatever is saved here can be opened again;
			// a path that still fails it after the ending is added names no file (a folder with a
			// trailing separator).
			let file = path;
			let fileFits = (await extensionOf(file)) === PROJECT_EXTENSION;
			if (!fileFits) {
				file = `${path}.${PROJECT_EXTENSION}`;
				fileFits = (await extensionOf(file)) === PROJECT_EXTENSION;
			}
			let folderExists = false;
			try {
				folderExists = await exists(await dirname(file));
			} catch {
				folderExists = false;
			}
			if (!folderExists || !fileFits) throw 'Invalid path';
			const name = await basename(file, `.${PROJECT_EXTENSION}`);
			if (!isPlainFolderName(name)) throw 'Invalid path';
			file = await fileItself(file);
			// A claimed file is written through its claim, which then holds the new file itself.
			const text = projectFileText(project, name);
			const held = await this.#withClaim(file, async (claimed) => {
				if (claimed) await writeClaimedFile(file, text);
				else await writeTextFile(file, text);
			});
			project.name = name;
			this.activePath = file;
			await this.#claimFor(file, held);
		});
	}

	/** Makes the project in the file at `path` the active one. */
	load(path: string): Promise<void> {
		return this.#enqueue(async () => {
			const found = await exists(path);
			const extension = await extensionOf(path);
			if (!found || extension !== PROJECT_EXTENSION) throw 'File does not exist or is not a valid project file';
			const file = await fileItself(path);
			let project!: Project;
			const held = await this.#withClaim(file, async () => {
				project = readProjectFile(await readTextFile(file));
			});
			this.active = project;
			this.activePath = file;
			await this.#claimFor(file, held);
		});
	}

	/** Replaces only the active project's tree by the set-up cached in a run folder. */
	loadCache(path: string): Promise<void> {
		return this.#enqueue(async () => {
			if (!(await exists(path))) throw 'File does not exist';
			const tree = ParameterTree.deserialize(JSON.parse(await readTextFile(path)));
			const { name, data } = this.active;
			this.active = new Project({
				name,
				data: new ProjectData({ tree, preprocessor: data.preprocessor, postprocessor: data.postprocessor })
			});
		});
	}
}

export const projectStore = new ProjectStore();

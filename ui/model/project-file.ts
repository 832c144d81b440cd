// The project file (".vtproj"): JSON with four-space indentation and a fixed key order. Reading
// checks what later steps build paths from (the name and the run folders), so a hostile or broken
// file is refused before anything of it is used.
import { NAME_MAX, nameBytes } from '$platform/host-rules';
import { ParameterTree } from './parameter-tree';
import { Project, ProjectData, type RunRecord } from './project.svelte';
import { ParametricSettings, PreprocessorSettings, ViewportSettings } from './settings.svelte';

export const PROJECT_EXTENSION = 'vtproj';

function isRecord(value: unknown): value is Record<string, unknown> {
	return typeof value === 'object' && value !== null && !Array.isArray(value);
}

/**
 * The text of the project file of `project` under `name`. Throws when the tree holds a value that
 * has no JSON text. JSON.stringify gives the layout we need: ": " between key and value, "[]" for an
 * empty list, no line break at the end, and the shortest number text.
 */
export function projectFileText(project: Project, name: string): string {
	const settings = project.data.preprocessor;
	const file = {
		name,
		data: {
			tree: ParameterTree.serialize(project.data.tree),
			// Exactly these keys in this order, whatever else the held record carries.
			preprocessor: {
				accuracy: settings.accuracy,
				binary: settings.binary,
				parametric: { enabled: settings.parametric.enabled, processes: settings.parametric.processes },
				viewport: { origin: settings.viewport.origin, axes: settings.viewport.axes, grid: settings.viewport.grid }
			},
			// As held: records read from a file keep their own keys and order.
			postprocessor: project.data.postprocessor
		}
	};
	return JSON.stringify(file, null, 4);
}

/** A project name is also a folder name below "simulations": one plain part, no separator. */
export function isPlainFolderName(name: string): boolean {
	return name !== '' && name !== '.' && name !== '..' && !/[\\/]/.test(name);
}

/** A run folder must stay inside the project folder, whichever separator the file was written with. */
export function isInsideProjectFolder(dir: string): boolean {
	if (/^[\\/]/.test(dir) || /^[A-Za-z]:/.test(dir)) return false;
	const parts = dir.split(/[\\/]/);
	return !parts.includes('..') && parts.some((part) => part !== '' && part !== '.');
}

// Settings a file lacks, or holds in a type that the writer never writes, take their defaults: the
// readers rely on every key, and nothing of the user's work lives in a broken setting.
function settingsFrom(raw: unknown): PreprocessorSettings {
	const s = isRecord(raw) ? raw : {};
	const p = isRecord(s.parametric) ? s.parametric : {};
	const v = isRecord(s.viewport) ? s.viewport : {};
	const text = (x: unknown) => (typeof x === 'string' ? x : undefined);
	const flag = (x: unknown) => (typeof x === 'boolean' ? x : undefined);
	const processes =
		typeof p.processes === 'string' || (typeof p.processes === 'number' && Number.isFinite(p.processes)) ? p.processes : undefined;
	return new PreprocessorSettings({
		accuracy: text(s.accuracy),
		binary: text(s.binary),
		parametric: new ParametricSettings({ enabled: flag(p.enabled), processes }),
		viewport: new ViewportSettings({ origin: flag(v.origin), axes: flag(v.axes), grid: flag(v.grid) })
	});
}

function runListFrom(raw: unknown): RunRecord[] {
	if (raw === undefined) return [];
	if (!Array.isArray(raw)) throw new Error('The run list of the project file is not a list');
	raw.forEach((record, i) => {
		if (!isRecord(record) || typeof record.dir !== 'string') throw new Error(`Run record ${i + 1} of the project file has no folder`);
		if (!isInsideProjectFolder(record.dir)) throw new Error(`Run folder "${record.dir}" lies outside the project folder`);
	});
	return raw as RunRecord[];
}

/** The project in a project file's text; throws on anything that cannot be taken as it stands. */
export function readProjectFile(text: string): Project {
	const raw: unknown = JSON.parse(text);
	if (!isRecord(raw)) throw new Error('The project file holds no project');
	const name = raw.name;
	if (typeof name !== 'string') throw new Error('The project file has no name');
	if (!isPlainFolderName(name)) throw new Error(`The project name "${name}" is not a plain folder name`);
	const bytes = nameBytes(name);
	if (bytes > NAME_MAX) throw new Error(`The project name "${name}" is too long to name its runs folder: it has ${bytes} bytes, and a file name holds at most ${NAME_MAX}`);
	const data = raw.data;
	if (!isRecord(data) || !isRecord(data.tree)) throw new Error('The project file holds no set-up tree');
	const tree = ParameterTree.deserialize(data.tree);
	const preprocessor = settingsFrom(data.preprocessor);
	const postprocessor = runListFrom(data.postprocessor);
	return new Project({ name, data: new ProjectData({ tree, preprocessor, postprocessor }) });
}

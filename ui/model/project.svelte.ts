// A project: one set-up tree, the page settings and the list of its successful runs.
import type { ParameterNode } from './nodes.svelte';
import { ParameterTree } from './parameter-tree';
import { PreprocessorSettings } from './settings.svelte';

export const UNTITLED_PROJECT = 'Untitled Project';

/** One successful run; `dir` is the run folder relative to the project file's folder. */
export interface RunRecord {
	/** The sweep's name for a member of a sweep, empty for a single run. */
	group: string;
	name: string;
	dir: string;
}

export class ProjectData {
	/** The root of the set-up tree; replaced as a whole, never rebuilt in place. */
	tree = $state.raw<ParameterNode>(null as unknown as ParameterNode);
	preprocessor = $state(new PreprocessorSettings());
	/** The successful runs in the order they ended; records read from a file keep their keys as read. */
	postprocessor = $state<RunRecord[]>([]);

	constructor(init: { tree?: ParameterNode; preprocessor?: PreprocessorSettings; postprocessor?: RunRecord[] } = {}) {
		this.tree = init.tree ?? ParameterTree.new();
		if (init.preprocessor !== undefined) this.preprocessor = init.preprocessor;
		if (init.postprocessor !== undefined) this.postprocessor = init.postprocessor;
	}
}

export class Project {
	/** The folder below "simulations" that holds the runs; shown in the title bar. */
	name = $state(UNTITLED_PROJECT);
	data = $state<ProjectData>(null as unknown as ProjectData);

	constructor(init: { name?: string; data?: ProjectData } = {}) {
		if (init.name !== undefined) this.name = init.name;
		this.data = init.data ?? new ProjectData();
	}
}

// What the runs use of the model: the project store, the tree's serialization and the run record.
// TEMPORARY stand-in until the model lands; replaced by re-exports of ui/model.
import type { SerializedTree } from '$model';
export { ParameterTree, type SerializedTree } from '$model';

export interface RunRecord {
	group: string;
	name: string;
	dir: string;
}

export interface ProjectLike {
	name: string | null;
	data: {
		tree: unknown | null;
		preprocessor: { accuracy: string; binary: string; parametric: { enabled: boolean; processes: number | string } };
		postprocessor: RunRecord[];
	};
}

export const projectStore: { active: ProjectLike | null; activePath: string | null; save(): Promise<void> } = {
	active: null,
	activePath: null,
	async save() {}
};

// What the runs use of the model: the project store, the tree's serialization and the run record.
export { ParameterTree, Project, projectStore, errorText, type RunRecord, type SerializedTree } from '$model';

// Helpers for the rules' tests: a fresh active project with the rules bound, and terse access to
// its nodes by path.
import { NumberParameter, Project, projectStore, type ParameterNode } from '$model';
import { DisablerRegistry, ValidationRegistry } from './registries';

/** Makes a new default project active and binds both rule registries to its tree. */
export function activateFreshProject(bind = true): ParameterNode {
	projectStore.active = new Project();
	if (bind) {
		ValidationRegistry.initialize();
		DisablerRegistry.initialize();
	}
	return projectStore.active.data.tree;
}

export function node<T extends ParameterNode = ParameterNode>(path: string): T {
	return projectStore.active.data.tree.findChildByPattern<T>(path);
}

export function numberLeaf(path: string): NumberParameter {
	const found = node(path);
	if (!(found instanceof NumberParameter)) throw new Error(`${path} is not a number leaf`);
	return found;
}

/** Sets the `value` of the leaves named by path (numbers, switches and choices alike). */
export function setValues(values: Record<string, unknown>): void {
	for (const [path, value] of Object.entries(values)) (node(path) as unknown as { value: unknown }).value = value;
}

/** The verdict of the leaf at `path` on its start value, after setting that value. */
export function verdictFor(path: string, value: number | null) {
	const leaf = numberLeaf(path);
	leaf.value = value;
	return leaf.validator.start;
}

/** Every node below the active tree's root with its path, depth first in child order. */
export function allNodes(): [path: string, node: ParameterNode][] {
	const out: [string, ParameterNode][] = [];
	const visit = (parent: ParameterNode, prefix: string) => {
		for (const child of parent.children ?? []) {
			const path = `${prefix}${prefix ? ':' : ''}${child.name.replace(/[^A-Za-z0-9_]/g, '')}`;
			out.push([path, child]);
			visit(child, path);
		}
	};
	visit(projectStore.active.data.tree, '');
	return out;
}

/** Every number leaf of the active tree by path, in tree order. */
export function numberLeafPaths(): string[] {
	return allNodes()
		.filter(([, n]) => n instanceof NumberParameter)
		.map(([path]) => path);
}

// Binding the rules to the nodes of the active project's tree. The application window runs both
// `initialize` operations whenever that tree is set or replaced; binding the same rule again
// changes nothing, so extra runs are harmless. Verdicts and disabled states follow at their next read.
import { NumberParameter, projectStore, type Disabler, type ParameterNode, type ValidationFunction } from '$model';
import { DISABLER_BINDINGS, DisablerRules } from './disabler-rules';
import { VALIDATION_BINDINGS, ValidationRules } from './validation-rules';

function resolve<R>(bindings: ReadonlyMap<string, string>, table: Readonly<Record<string, R>>): ReadonlyMap<string, R> {
	return new Map([...bindings].map(([path, name]) => [path, table[name]] as const));
}

/** Looks `path` up without expanding anything; null when the project has no tree. */
function activeNodeAt(path: string): ParameterNode | null {
	const tree = projectStore.active?.data?.tree;
	return tree ? tree.findChildByPattern(path) : null;
}

export class ValidationRegistry {
	/** Parameter path → validation rule, 130 entries. */
	static readonly rules: ReadonlyMap<string, ValidationFunction> = resolve(VALIDATION_BINDINGS, ValidationRules);

	/** Binds every rule to its number leaf; throws "Could not find child node <name>" for a missing path. */
	static initialize(): void {
		for (const [path, rule] of ValidationRegistry.rules) {
			const node = activeNodeAt(path);
			if (node instanceof NumberParameter) node.validationFunction = rule;
		}
	}
}

export class DisablerRegistry {
	/** Parameter path → enable rule, 82 entries. */
	static readonly rules: ReadonlyMap<string, Disabler> = resolve(DISABLER_BINDINGS, DisablerRules);

	/** Binds every rule to its node, whatever its class. */
	static initialize(): void {
		for (const [path, rule] of DisablerRegistry.rules) {
			const node = activeNodeAt(path);
			if (node) node.disabler = rule;
		}
	}
}

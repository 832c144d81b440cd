// Verdict records and the reads that the cross-node rules and the enable rules make of the active
// tree. Rules keep no node references: every evaluation looks its nodes up again by path, so a
// replaced tree needs nothing but new bindings, and the reads register as dependencies of the
// verdict or disabled state being worked out.
import { projectStore, type ParameterNode, type ValidationResult } from '$model';

export type { ValidationResult };

/** A fresh valid verdict; every evaluation makes its own record. */
export function valid(): ValidationResult {
	return { valid: true, message: '' };
}

export function invalid(message: string): ValidationResult {
	return { valid: false, message };
}

/**
 * The number a rule compares: an emptied input (null) counts as 0, and anything else that is not a
 * number is NaN. Rules call every value that is not finite invalid, since NaN passes no comparison.
 */
export function judged(value: unknown): number {
	if (value === null) return 0;
	return typeof value === 'number' ? value : NaN;
}

/** The node at `path` in the active project's tree. */
export function activeNode(path: string): ParameterNode {
	return projectStore.active.data.tree.findChildByPattern(path);
}

/** The raw `value` (start value) of the node at `path` in the active tree. */
export function activeValue(path: string): unknown {
	return (activeNode(path) as ParameterNode & { value?: unknown }).value;
}

/** The start value of another number leaf as the rules compare it: empty counts as 0. */
export function activeNumber(path: string): number {
	return judged(activeValue(path));
}

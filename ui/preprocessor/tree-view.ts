// The tree editor's decisions without the DOM: which row a node gets, which boxes are outlined,
// and how a number box's text and its field's number correspond.
import { BooleanParameter, NumberParameter, ParameterNode, SelectParameter, cleanName, numberText } from '$model';
import type { SelectOption } from '$model';

export type RowKind = 'group' | 'range' | 'number' | 'boolean' | 'select' | 'none';

/** The row of a node, tested in the editor's order. */
export function rowKind(node: ParameterNode, parametricMode: boolean): RowKind {
	if (node instanceof NumberParameter) return node.parametric && parametricMode ? 'range' : 'number';
	if (node instanceof BooleanParameter) return 'boolean';
	if (node instanceof SelectParameter) return 'select';
	if (node instanceof ParameterNode) return 'group';
	return 'none';
}

/** The parameter path of a child below `parentPath` ('' for a branch of the hidden root). */
export function childPath(parentPath: string, node: ParameterNode): string {
	const part = cleanName(node.name);
	return parentPath ? `${parentPath}:${part}` : part;
}

/** Whether a group shows its children: while expanded, or always when it has no header. */
export function showsChildren(node: ParameterNode): boolean {
	return (node.expanded || !node.visible) && !!node.children && node.children.length > 0;
}

/** The outlines of a number leaf's start and end boxes; a disabled leaf has none. */
export function outlines(node: NumberParameter): { start: boolean; end: boolean } {
	if (node.disabled) return { start: false, end: false };
	return { start: !node.validator.start.valid, end: !node.validator.end.valid };
}

// HTML's valid floating-point number: what a number input accepts as its value.
const HTML_NUMBER = /^-?(?:\d+(?:\.\d+)?|\.\d+)(?:[eE][+-]?\d+)?$/;

/** The number a number box's text reads as; null for an empty box or text that is no number. */
export function boxNumber(text: string): number | null {
	if (!HTML_NUMBER.test(text)) return null;
	const n = Number(text);
	return Number.isFinite(n) ? n : null;
}

/**
 * The text a box should show for its field's number: the text typed, while it reads as that
 * number (1.50 for 1.5), else the shortest text of the number, empty for no number. Null: keep.
 */
export function boxTextFor(current: string, field: number | null): string | null {
	if (boxNumber(current) === field) return null;
	return field === null || !Number.isFinite(field) ? '' : numberText(field);
}

/**
 * The number a box that loses the focus gives back to its field: the last number the field held,
 * when the box is left empty or not a number (every leaf holds a number when the tree is saved);
 * null: the box reads as a number and keeps it.
 */
export function numberOnLeave(text: string, lastNumber: number | null): number | null {
	return boxNumber(text) === null ? lastNumber : null;
}

/** The index of the option that stands for the very same value; -1 when none does. */
export function optionIndex(options: readonly SelectOption[], value: unknown): number {
	return options.findIndex((option) => option.value === value);
}

// Building, writing and reading whole set-up trees. A serialized tree is a flat map from key (the
// cleaned names joined by "_") to text, one entry per leaf in tree order.
import { buildDefaultTree } from './default-tree';
import { BooleanParameter, NumberParameter, ParameterNode, SelectParameter, cleanName } from './nodes.svelte';
import { numberText } from './number-text';

export type SerializedTree = Record<string, string>;

function isRecord(value: unknown): value is Record<string, unknown> {
	return typeof value === 'object' && value !== null && !Array.isArray(value);
}

// JSON has no text for NaN or the infinities, and an empty field has no number at all: writing
// either would give a file that cannot be read back, so the whole serialization is refused.
function rangeText(key: string, leaf: NumberParameter): string {
	const parts = (['value', 'end', 'increment'] as const).map((field) => {
		const n: unknown = leaf[field];
		if (n === null || n === undefined) throw new Error(`Cannot save ${key}: its ${field} is empty`);
		if (typeof n !== 'number' || !Number.isFinite(n)) throw new Error(`Cannot save ${key}: its ${field} is not a finite number`);
		return numberText(n);
	});
	return `[${parts.join(',')}]`;
}

function switchText(key: string, leaf: BooleanParameter): string {
	if (typeof leaf.value !== 'boolean') throw new Error(`Cannot save ${key}: its value is not true or false`);
	return String(leaf.value);
}

function choiceText(key: string, leaf: SelectParameter): string {
	const n: unknown = leaf.value;
	if (typeof n !== 'number' || !Number.isFinite(n)) throw new Error(`Cannot save ${key}: its value is not a finite number`);
	return numberText(n);
}

function isNumberTriple(value: unknown): value is [number, number, number] {
	return Array.isArray(value) && value.length === 3 && value.every((n) => typeof n === 'number' && Number.isFinite(n));
}

// Enough of a refused value to recognise it in a message.
function shown(text: string): string {
	return text.length > 40 ? `${text.slice(0, 40)}…` : text;
}

function parseValue(key: string, text: unknown): unknown {
	if (typeof text !== 'string') throw new Error(`Value of ${key} is not a text`);
	try {
		return JSON.parse(text);
	} catch {
		throw new Error(`Value of ${key} is not valid JSON: ${shown(text)}`);
	}
}

export class ParameterTree {
	/** A new default tree with every value at its default and every rule in its starting form. */
	static new(): ParameterNode {
		return buildDefaultTree();
	}

	/** The serialized form of the tree under `root`; throws, naming the key, on a value JSON cannot hold. */
	static serialize(root: ParameterNode): SerializedTree {
		const out: SerializedTree = {};
		const visit = (node: ParameterNode, parentKey: string) => {
			let key = cleanName(parentKey ? `${parentKey}_${node.name}` : node.name);
			if (key === 'Root') key = '';
			const children = node.children;
			if (children && children.length > 0) {
				for (const child of children) visit(child, key);
			} else if (node instanceof NumberParameter) {
				out[key] = rangeText(key, node);
			} else if (node instanceof BooleanParameter) {
				out[key] = switchText(key, node);
			} else if (node instanceof SelectParameter) {
				out[key] = choiceText(key, node);
			}
		};
		visit(root, '');
		return out;
	}

	/**
	 * A new default tree with the values of `map` applied. Throws on a key that names no node and
	 * on a value its leaf cannot take; either way no tree is answered.
	 */
	static deserialize(map: unknown): ParameterNode {
		if (!isRecord(map)) throw new Error('The set-up data is not a JSON object');
		const root = buildDefaultTree();
		for (const [key, text] of Object.entries(map)) {
			const node = root.findChildByPattern(key.replaceAll('_', ':'));
			if (node instanceof NumberParameter) {
				const range = parseValue(key, text);
				if (!isNumberTriple(range)) throw new Error(`Value of ${key} is not an array of three numbers: ${shown(text as string)}`);
				[node.value, node.end, node.increment] = range;
			} else if (node instanceof BooleanParameter) {
				const value = parseValue(key, text);
				if (typeof value !== 'boolean') throw new Error(`Value of ${key} is not true or false: ${shown(text as string)}`);
				node.value = value;
			} else if (node instanceof SelectParameter) {
				const value = parseValue(key, text);
				if (typeof value !== 'number' || !Number.isFinite(value)) throw new Error(`Value of ${key} is not a number: ${shown(text as string)}`);
				node.value = value;
			}
			// A key that names a group carries nothing to apply.
		}
		return root;
	}
}

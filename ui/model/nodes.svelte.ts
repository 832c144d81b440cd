// The set-up tree's node classes. Fields the editor and the rules change are runes, so readers
// follow them; `disabled` and `validator` are derived from the currently bound rule, so binding a
// new rule shows at the next read without touching any value.

/** A rule's verdict on one value. */
export interface ValidationResult {
	valid: boolean;
	message: string;
}

/** A validation rule: judges one number, or null for an emptied input. */
export type ValidationFunction = (value: number | null) => ValidationResult;

/** An enable rule: true means the node is disabled. */
export type Disabler = () => boolean;

const neverDisabled: Disabler = () => false;
const alwaysValid: ValidationFunction = () => ({ valid: true, message: '' });

/** A display name as it stands in paths and keys: only ASCII letters, digits and "_" are kept. */
export function cleanName(name: string): string {
	return name.replace(/[^A-Za-z0-9_]/g, '');
}

export class ParameterNode {
	readonly name: string;
	// Names never change, so the searches by path compare against this once-cleaned form.
	readonly #pathName: string;
	/** The child nodes in display order; null for a leaf and for a group that has none yet. */
	children: ParameterNode[] | null;
	expanded: boolean;
	padding: boolean;
	visible: boolean;

	#disabler = $state.raw<Disabler>(neverDisabled);
	readonly disabled: boolean = $derived.by(() => this.#disabler());

	constructor(name: string, padding = false, expanded = false, visible = true) {
		this.name = name;
		this.#pathName = cleanName(name);
		// Runes made here with their first values: cheaper than setting field runes a second time.
		this.children = $state.raw(null);
		this.padding = $state(padding);
		this.expanded = $state(expanded);
		this.visible = $state(visible);
	}

	/** Binds an enable rule; write only. */
	set disabler(rule: Disabler) {
		this.#disabler = rule;
	}

	/** Appends `node` as the last child and answers it, so that a builder can go on below it. */
	addChild<T extends ParameterNode>(node: T): T {
		this.children = this.children ? [...this.children, node] : [node];
		return node;
	}

	/**
	 * The node that the parameter path `pattern` names below this one. With `expand`, every node
	 * the search steps down from is expanded, also when a later part fails.
	 */
	findChildByPattern<T extends ParameterNode = ParameterNode>(pattern: string, expand = false): T {
		let node: ParameterNode = this;
		for (const part of pattern.split(':')) {
			const children = node.children;
			if (!children || children.length === 0) throw new Error(`Could not find children of node ${node.name}`);
			const next = children.find((child) => child.#pathName === part);
			if (!next) throw new Error(`Could not find child node ${part}`);
			if (expand) node.expanded = true;
			node = next;
		}
		return node as T;
	}

	/** The leaves below this node, depth first in child order; a leaf answers itself. */
	findAllChildren(): ParameterNode[] {
		const leaves: ParameterNode[] = [];
		const visit = (node: ParameterNode) => {
			const children = node.children;
			if (!children || children.length === 0) leaves.push(node);
			else for (const child of children) visit(child);
		};
		visit(this);
		return leaves;
	}
}

export class NumberParameter extends ParameterNode {
	identity: string | null;
	/** The value, and the start of the sweep range; null when the input was emptied. */
	value: number | null;
	end: number | null;
	increment: number | null;
	parametric: boolean;
	readonly default: number;

	#validate = $state.raw<ValidationFunction>(alwaysValid);
	#startVerdict: ValidationResult = $derived.by(() => this.#validate(this.value));
	#endVerdict: ValidationResult = $derived.by(() => this.#validate(this.end));
	/** The bound rule applied to `value` and to `end`; `increment` is never judged. */
	readonly validator: { start: ValidationResult; end: ValidationResult } = $derived({
		start: this.#startVerdict,
		end: this.#endVerdict
	});

	constructor(name: string, identity: string | null, defaultValue = 0, parametric = false) {
		super(name);
		this.identity = $state(identity);
		this.default = defaultValue;
		this.value = $state(defaultValue);
		this.end = $state(defaultValue);
		this.increment = $state(1);
		this.parametric = $state(parametric);
	}

	/** Binds a validation rule; write only. */
	set validationFunction(rule: ValidationFunction) {
		this.#validate = rule;
	}
}

export class BooleanParameter extends ParameterNode {
	identity: string | null;
	value: boolean;
	readonly default: boolean;

	constructor(name: string, identity: string | null = null, defaultValue = false) {
		super(name);
		this.identity = $state(identity);
		this.default = defaultValue;
		this.value = $state(defaultValue);
	}
}

/** One choice of a `SelectParameter`: the text shown and the number stored. */
export class SelectOption {
	readonly text: string;
	readonly value: number;

	constructor(text: string, value: number) {
		this.text = text;
		this.value = value;
	}
}

export class SelectParameter extends ParameterNode {
	identity: string | null;
	/** The `value` of the chosen option; it need not be among the options. */
	value: number;
	readonly options: readonly SelectOption[];
	readonly default: number;

	constructor(name: string, identity: string | null = null, options: readonly SelectOption[] = [], defaultValue = 0) {
		super(name);
		this.identity = $state(identity);
		this.options = options;
		this.default = defaultValue;
		this.value = $state(defaultValue);
	}
}

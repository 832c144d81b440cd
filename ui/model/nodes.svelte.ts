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
	/** The child nodes in display order; null for a leaf and for a group that has none yet. */
	children = $state.raw<ParameterNode[] | null>(null);
	expanded = $state(false);
	padding = $state(false);
	visible = $state(true);

	#disabler = $state.raw<Disabler>(neverDisabled);
	readonly disabled: boolean = $derived.by(() => this.#disabler());

	constructor(name: string, padding = false, expanded = false, visible = true) {
		this.name = name;
		this.padding = padding;
		this.expanded = expanded;
		this.visible = visible;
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
			const next = children.find((child) => cleanName(child.name) === part);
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
	identity = $state<string | null>(null);
	/** The value, and the start of the sweep range; null when the input was emptied. */
	value = $state<number | null>(0);
	end = $state<number | null>(0);
	increment = $state<number | null>(1);
	parametric = $state(false);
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
		this.identity = identity;
		this.default = defaultValue;
		this.value = defaultValue;
		this.end = defaultValue;
		this.parametric = parametric;
	}

	/** Binds a validation rule; write only. */
	set validationFunction(rule: ValidationFunction) {
		this.#validate = rule;
	}
}

export class BooleanParameter extends ParameterNode {
	identity = $state<string | null>(null);
	value = $state(false);
	readonly default: boolean;

	constructor(name: string, identity: string | null = null, defaultValue = false) {
		super(name);
		this.identity = identity;
		this.default = defaultValue;
		this.value = defaultValue;
	}
}

export interface SelectOption {
	text: string;
	value: number;
}

export class SelectParameter extends ParameterNode {
	identity = $state<string | null>(null);
	/** The `value` of the chosen option; it need not be among the options. */
	value = $state(0);
	readonly options: readonly SelectOption[];
	readonly default: number;

	constructor(name: string, identity: string | null = null, options: readonly SelectOption[] = [], defaultValue = 0) {
		super(name);
		this.identity = identity;
		this.options = options;
		this.default = defaultValue;
		this.value = defaultValue;
	}
}

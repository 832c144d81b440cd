// Probe and material presets: the built-in libraries beside the program and the user's own in
// "Veltrano" under the Documents folder, and what "Use" writes into a set-up tree.
import { BaseDirectory, readTextFile } from '$platform/fs';
import { join } from '$platform/path';
import { NumberParameter, numberText, type Project } from '$model';

export const PROBES_FILE = 'probes.json';
export const MATERIALS_FILE = 'materials.json';
export const RESOURCES_FOLDER = 'resources';
export const USER_FOLDER = 'Veltrano';

const DECIMAL = /^[+-]?(?:\d+(?:\.\d*)?|\.\d+)(?:[eE][+-]?\d+)?$/;

/**
 * The strict conversion of a preset field: a number as it is; a text, blanks around it ignored,
 * as a decimal number, 0 when blank; anything else (a unit after the number, another type) NaN.
 */
export function strictNumber(value: unknown): number {
	if (typeof value === 'number') return value;
	if (typeof value !== 'string') return NaN;
	const text = value.trim();
	if (text === '') return 0;
	return DECIMAL.test(text) ? Number(text) : NaN;
}

/** A preset field as a table shows it: texts as they are, numbers in their shortest text. */
export function cellText(value: unknown): string {
	if (value === null || value === undefined) return '';
	if (typeof value === 'number') return numberText(value);
	if (typeof value === 'string') return value;
	if (typeof value === 'object') return JSON.stringify(value);
	return String(value);
}

function isRecord(value: unknown): value is Record<string, unknown> {
	return typeof value === 'object' && value !== null && !Array.isArray(value);
}

// Members of a library entry that would replace a preset's own behaviour (its prototype or its
// methods) are not copied: a file must not be able to break "Use".
function copyMembers(target: object, source: Record<string, unknown>): void {
	for (const [key, value] of Object.entries(source)) {
		if (key === '__proto__' || key === 'constructor') continue;
		if (typeof (target as Record<string, unknown>)[key] === 'function') continue;
		(target as Record<string, unknown>)[key] = value;
	}
}

export class ProbeDimensions {
	x = $state<unknown>('');
	y = $state<unknown>('');
}

/** Writes `n` into the start value of the leaf at `path`, expanding the groups on the way; a value that is no finite number is left out. */
function writeValue(project: Project, path: string, n: number): void {
	const node = project.data.tree.findChildByPattern(path, true);
	if (!(node instanceof NumberParameter) || !Number.isFinite(n)) return;
	node.value = n;
}

export class Probe {
	name = $state<unknown>('Untitled Probe');
	manufacturer = $state<unknown>('');
	manufacturerHref = $state<unknown>('');
	datasheetHref = $state<unknown>('');
	frequency = $state<unknown>('');
	pb = $state<unknown>('');
	angle = $state<unknown>('');
	dimensions = $state<unknown>(new ProbeDimensions());

	apply(project: Project): void {
		const frequency = strictNumber(this.frequency);
		writeValue(project, 'Transmitter:Spectrum:Frequency', frequency);
		writeValue(project, 'Transmitter:Spectrum:Bandwidth', probeBandwidth(this));
		writeValue(project, 'Transmitter:BeamAngles:Angle', strictNumber(this.angle));
		writeValue(project, 'Transmitter:ShapeandElements:X:Length', strictNumber(probeDimension(this, 'x')));
		writeValue(project, 'Transmitter:ShapeandElements:Y:Length', strictNumber(probeDimension(this, 'y')));
	}

	static from(entry: Record<string, unknown>): Probe {
		const probe = new Probe();
		copyMembers(probe, entry);
		return probe;
	}
}

/** The bandwidth in MHz that "Use" writes: pb per cent of the frequency. */
export function probeBandwidth(probe: Probe): number {
	return (strictNumber(probe.pb) / 100) * strictNumber(probe.frequency);
}

/** One of the element lengths; absent when `dimensions` holds no such member. */
export function probeDimension(probe: Probe, axis: 'x' | 'y'): unknown {
	const d = probe.dimensions as Record<string, unknown> | null;
	return typeof d === 'object' && d !== null ? d[axis] : undefined;
}

/** The "Dimensions" cell: x, " x " and y, an absent length showing as nothing. */
export function dimensionsText(probe: Probe): string {
	return `${cellText(probeDimension(probe, 'x'))} x ${cellText(probeDimension(probe, 'y'))}`;
}

export class Material {
	name = $state<unknown>('Untitled Material');
	velocityLong = $state<unknown>('');
	velocityShear = $state<unknown>('');

	apply(project: Project): void {
		writeValue(project, 'Method:Material:MetalProperties:LongitudinalVelocity', strictNumber(this.velocityLong));
		writeValue(project, 'Method:Material:MetalProperties:TransversalVelocity', strictNumber(this.velocityShear));
	}

	static from(entry: Record<string, unknown>): Material {
		const material = new Material();
		copyMembers(material, entry);
		return material;
	}
}

/** The entries of one library file's text; throws on text that is no JSON array. */
export function parseLibrary<T>(text: string, make: (entry: Record<string, unknown>) => T): T[] {
	const data: unknown = JSON.parse(text.startsWith('\uFEFF') ? text.slice(1) : text);
	if (!Array.isArray(data)) throw new Error('the file does not hold a JSON array');
	// An element that is not an object still holds its place in the list, with the start values.
	return data.map((entry) => make(isRecord(entry) ? entry : {}));
}

/** A library: the built-in file's presets first, then the user's, whichever read ends first. */
class Library<T> {
	_presets = $state.raw<T[]>([]);
	#builtIn: T[] = [];
	#user: T[] = [];
	/** Settles when both reads have ended (for tests; the page does not wait). */
	readonly ready: Promise<void>;

	constructor(file: string, make: (entry: Record<string, unknown>) => T) {
		this.ready = this.init(file, make);
	}

	get presets(): T[] {
		return this._presets;
	}

	async init(file: string, make: (entry: Record<string, unknown>) => T): Promise<void> {
		let builtInPath: string;
		let userPath: string;
		try {
			builtInPath = await join(RESOURCES_FOLDER, file);
			userPath = await join(USER_FOLDER, file);
		} catch (e) {
			console.error(`Preset library ${file}: the paths could not be built:`, e);
			return;
		}
		const read = async (path: string, baseDir: BaseDirectory, into: (list: T[]) => void) => {
			try {
				into(parseLibrary(await readTextFile(path, { baseDir }), make));
				this._presets = [...this.#builtIn, ...this.#user];
			} catch (e) {
				// Most users have no library of their own: a note for the diagnostic console, not an error.
				console.warn(`Preset library ${path} was not read:`, e);
			}
		};
		await Promise.all([
			read(builtInPath, BaseDirectory.Resource, (list) => (this.#builtIn = list)),
			read(userPath, BaseDirectory.Document, (list) => (this.#user = list))
		]);
	}
}

export class ProbeLibrary extends Library<Probe> {
	constructor() {
		super(PROBES_FILE, Probe.from);
	}
}

export class MaterialLibrary extends Library<Material> {
	constructor() {
		super(MATERIALS_FILE, Material.from);
	}
}

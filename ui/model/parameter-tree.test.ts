// @vitest-environment jsdom
import { describe, expect, it } from 'vitest';
import fixture from './fixtures/default-tree.json';
import {
	BooleanParameter,
	NumberParameter,
	ParameterNode,
	SelectParameter,
	cleanName
} from './nodes.svelte';
import { ParameterTree, type SerializedTree } from './parameter-tree';

type FixtureRow = [string, string, string, string | null, number | boolean | null, [number, string][] | null];

function kindOf(node: ParameterNode, depth: number): string {
	if (node instanceof NumberParameter) return 'number';
	if (node instanceof SelectParameter) return 'select';
	if (node instanceof BooleanParameter) return 'boolean';
	return depth === 0 ? 'branch' : 'group';
}

/** Every node below the root with its path, depth first in child order. */
function walk(root: ParameterNode): { path: string; depth: number; node: ParameterNode }[] {
	const out: { path: string; depth: number; node: ParameterNode }[] = [];
	const visit = (node: ParameterNode, prefix: string, depth: number) => {
		const path = prefix ? `${prefix}:${cleanName(node.name)}` : cleanName(node.name);
		out.push({ path, depth, node });
		for (const child of node.children ?? []) visit(child, path, depth + 1);
	};
	for (const branch of root.children ?? []) visit(branch, '', 0);
	return out;
}

describe('default tree', () => {
	it('serializes to the hand-checked table, entry by entry in tree order', () => {
		const entries = Object.entries(ParameterTree.serialize(ParameterTree.new()));
		expect(entries).toEqual(fixture.serialized);
		expect(entries).toHaveLength(155);
		expect(entries[0]).toEqual(['Method_Material_Symmetry', '2']);
		expect(entries[63]).toEqual(['Method_TimeWindow_Y', '[0,0,1]']);
		expect(entries[154]).toEqual(['Defect_Surfaces_Integration', '1']);

		// Typed by hand, independently of both tables: entry number (from 1) → key and text.
		const spots: [number, string, string][] = [
			[64, 'Method_TimeWindow_Y', '[0,0,1]'],
			[65, 'Transmitter_ShapeandElements_Type', '-1'],
			[66, 'Transmitter_ShapeandElements_AutoNumElements', 'true'],
			[102, 'Transmitter_DistanceProbeSurface', '[0,0,1]'],
			[103, 'Receiver_ShapeandElements_Type', '-1'],
			[104, 'Receiver_ShapeandElements_AutoNumElements', 'false'],
			[129, 'Receiver_FocusDepth', '[0,0,1]'],
			[130, 'Defect_Specification_Variant', '1']
		];
		for (const [n, key, text] of spots) expect(entries[n - 1]).toEqual([key, text]);
		const map = Object.fromEntries(entries);
		expect(map.Method_Mesh_Size_YStart).toBe('[-20,-20,1]');
		expect(map.Method_Mesh_Size_XEnd).toBe('[60,60,1]');
		expect(map.Method_Calibration_Diameter).toBe('[2.4,2.4,1]');
		expect(map.Method_TimeWindow_Increment).toBe('[0.1,0.1,1]');
		expect(map.Transmitter_Spectrum_Frequency).toBe('[1.25,1.25,1]');
		expect(map.Transmitter_Spectrum_Input_F2).toBe('[-3.5,-3.5,1]');
		expect(map.Receiver_Wedge_Density).toBe('[2.7,2.7,1]');
		expect(map.Defect_Specification_CircularProperties_StressQuotient).toBe('[0.5,0.5,1]');
		expect(map.Defect_Surfaces_Backwall_Enabled).toBe('false');
	});

	it('has every node with its name, kind, code label, default, options and flags', () => {
		const root = ParameterTree.new();
		expect([root.name, root.padding, root.expanded, root.visible]).toEqual(['Root', false, false, false]);
		const nodes = walk(root);
		const actual: FixtureRow[] = nodes.map(({ path, depth, node }) => {
			const leaf = node as NumberParameter | SelectParameter | BooleanParameter;
			const isLeaf = kindOf(node, depth) !== 'branch' && kindOf(node, depth) !== 'group';
			return [
				path,
				kindOf(node, depth),
				node.name,
				isLeaf ? leaf.identity : null,
				isLeaf ? leaf.default : null,
				node instanceof SelectParameter ? node.options.map((o) => [o.value, o.text] as [number, string]) : null
			];
		});
		expect(actual).toEqual(fixture.nodes);

		for (const { depth, node } of nodes) {
			const group = !(node instanceof NumberParameter || node instanceof SelectParameter || node instanceof BooleanParameter);
			expect(node.expanded).toBe(false);
			expect(node.visible).toBe(true);
			expect(node.padding).toBe(group && depth > 0);
			if (group) expect(node.children?.length).toBeGreaterThan(0);
			else expect(node.children).toBeNull();
			if (node instanceof NumberParameter) {
				expect([node.parametric, node.value, node.end, node.increment]).toEqual([true, node.default, node.default, 1]);
				expect(node.validator).toEqual({ start: { valid: true, message: '' }, end: { valid: true, message: '' } });
			}
			if (node instanceof SelectParameter || node instanceof BooleanParameter) expect(node.value).toBe(node.default);
			expect(node.disabled).toBe(false);
		}
	});

	it('is built afresh on every call', () => {
		const a = ParameterTree.new();
		const b = ParameterTree.new();
		const leafA = a.findChildByPattern<NumberParameter>('Method:Mesh:Size:XEnd');
		const leafB = b.findChildByPattern<NumberParameter>('Method:Mesh:Size:XEnd');
		expect(leafA).not.toBe(leafB);
		leafA.value = 99;
		a.expanded = true;
		expect(leafB.value).toBe(60);
		expect(ParameterTree.new().expanded).toBe(false);
		const shared = new Set(walk(a).map((n) => n.node));
		expect(walk(b).some((n) => shared.has(n.node))).toBe(false);
	});
});

describe('serialize and deserialize', () => {
	it.each([
		['sum with a rounding tail', 0.1 + 0.2, '0.30000000000000004'],
		['smallest plain magnitude', 0.000001, '0.000001'],
		['below the plain range', 1.5e-7, '1.5e-7'],
		['at the exponent threshold', 1e21, '1e+21'],
		['just below the threshold', 123456789012345680000, '123456789012345680000'],
		['negative whole', -20, '-20'],
		['negative zero', -0, '0'],
		['smallest subnormal', 5e-324, '5e-324'],
		['largest double', Number.MAX_VALUE, '1.7976931348623157e+308'],
		['many digits', 2 / 3, '0.6666666666666666']
	])('round-trips %s', (_, n, text) => {
		const root = ParameterTree.new();
		const leaf = root.findChildByPattern<NumberParameter>('Defect:Position:X');
		leaf.value = n;
		leaf.end = -n;
		leaf.increment = n;
		const map = ParameterTree.serialize(root);
		const endText = text === '0' ? '0' : text.startsWith('-') ? text.slice(1) : `-${text}`;
		expect(map.Defect_Position_X).toBe(`[${text},${endText},${text}]`);
		const back = ParameterTree.deserialize(map).findChildByPattern<NumberParameter>('Defect:Position:X');
		const normal = (x: number) => (x === 0 ? 0 : x);
		expect([back.value, back.end, back.increment]).toEqual([normal(n), normal(-n), normal(n)]);
		expect(Object.is(back.value, -0)).toBe(false);
	});

	it('gives back a changed tree exactly, and an empty map gives the defaults', () => {
		const root = ParameterTree.new();
		root.findChildByPattern<SelectParameter>('Defect:Specification:Variant').value = 19;
		root.findChildByPattern<BooleanParameter>('Defect:Surfaces:Backwall:Enabled').value = true;
		const xs = root.findChildByPattern<NumberParameter>('Method:Mesh:Size:XStart');
		[xs.value, xs.end, xs.increment] = [10, 20, 5];
		const map = ParameterTree.serialize(root);
		expect(map.Defect_Specification_Variant).toBe('19');
		expect(ParameterTree.serialize(ParameterTree.deserialize(map))).toEqual(map);
		expect(ParameterTree.serialize(ParameterTree.deserialize({}))).toEqual(ParameterTree.serialize(ParameterTree.new()));
	});

	it('keeps a choice value that is not among the options, and TOFD reads back as Tandem', () => {
		const root = ParameterTree.new();
		root.findChildByPattern<SelectParameter>('Method:Calibration:Type').value = 7;
		const probe = root.findChildByPattern<SelectParameter>('Method:UTTechnique:ProbeType');
		probe.value = probe.options.find((o) => o.text === 'TOFD')!.value;
		const map = ParameterTree.serialize(root);
		expect([map.Method_Calibration_Type, map.Method_UTTechnique_ProbeType]).toEqual(['7', '2']);
		const back = ParameterTree.deserialize(map);
		expect(back.findChildByPattern<SelectParameter>('Method:Calibration:Type').value).toBe(7);
		const shown = back.findChildByPattern<SelectParameter>('Method:UTTechnique:ProbeType');
		expect(shown.options.find((o) => o.value === shown.value)?.text).toBe('Tandem');
	});

	it('applies a partial map, ignores a group key and changes nothing else', () => {
		const root = ParameterTree.deserialize({ Method_Mesh_Size_XStart: '[10,20,5]', Method_Material: 'anything' });
		const expected = ParameterTree.serialize(ParameterTree.new());
		expected.Method_Mesh_Size_XStart = '[10,20,5]';
		expect(ParameterTree.serialize(root)).toEqual(expected);
	});

	it.each<[string, unknown, string]>([
		['an unknown last part', { Method_Material_Hardness: '[1,1,1]' }, 'Could not find child node Hardness'],
		['a key below a leaf', { Method_Material_Density_X: '[1,1,1]' }, 'Could not find children of node Density'],
		['display names instead of cleaned ones', { 'Method_Mesh_Size_X - Start': '[1,1,1]' }, 'Could not find child node X - Start'],
		['a group the receiver lacks', { Receiver_Spectrum_Frequency: '[1,1,1]' }, 'Could not find child node Spectrum'],
		['the first bad key of several', { Method_Nope: '1', Defect_Nada: '1' }, 'Could not find child node Nope'],
		['a text that is not JSON', { Method_Mesh_Size_XEnd: '[1,2' }, 'Value of Method_Mesh_Size_XEnd is not valid JSON: [1,2'],
		['a single number for a range', { Method_Mesh_Size_XEnd: '5' }, 'Value of Method_Mesh_Size_XEnd is not an array of three numbers: 5'],
		['a short range', { Method_Mesh_Size_XEnd: '[1,2]' }, 'Value of Method_Mesh_Size_XEnd is not an array of three numbers: [1,2]'],
		['a range holding a text', { Method_Mesh_Size_XEnd: '[1,"2",3]' }, 'Value of Method_Mesh_Size_XEnd is not an array of three numbers: [1,"2",3]'],
		['a range holding null', { Method_Mesh_Size_XEnd: '[null,2,3]' }, 'Value of Method_Mesh_Size_XEnd is not an array of three numbers: [null,2,3]'],
		['a range beyond any double', { Method_Mesh_Size_XEnd: '[1e999,2,3]' }, 'Value of Method_Mesh_Size_XEnd is not an array of three numbers: [1e999,2,3]'],
		['a number for a switch', { Defect_Surfaces_Backwall_Enabled: '1' }, 'Value of Defect_Surfaces_Backwall_Enabled is not true or false: 1'],
		['a switch for a choice', { Defect_Specification_Variant: 'true' }, 'Value of Defect_Specification_Variant is not a number: true'],
		['a value that is no text', { Defect_Specification_Variant: 5 }, 'Value of Defect_Specification_Variant is not a text'],
		['a list instead of a map', ['Method_Material_Symmetry'], 'The set-up data is not a JSON object'],
		['null instead of a map', null, 'The set-up data is not a JSON object']
	])('refuses %s', (_, map, message) => {
		expect(() => ParameterTree.deserialize(map)).toThrow(new Error(message));
	});

	it.each<[string, string, (leaf: NumberParameter) => void, string]>([
		['an empty value', 'Method_Mesh_Size_XStart', (l) => (l.value = null), 'Cannot save Method_Mesh_Size_XStart: its value is empty'],
		['an empty end outside parametric mode', 'Method_Mesh_Size_XEnd', (l) => ((l.parametric = false), (l.end = null)), 'Cannot save Method_Mesh_Size_XEnd: its end is empty'],
		['an empty increment', 'Defect_Position_Y', (l) => (l.increment = null), 'Cannot save Defect_Position_Y: its increment is empty'],
		['a missing preset field', 'Transmitter_Spectrum_Frequency', (l) => (l.value = undefined as unknown as number), 'Cannot save Transmitter_Spectrum_Frequency: its value is empty'],
		['NaN', 'Transmitter_Spectrum_Frequency', (l) => (l.value = NaN), 'Cannot save Transmitter_Spectrum_Frequency: its value is not a finite number'],
		['an infinite end', 'Receiver_FocusDepth', (l) => (l.end = -Infinity), 'Cannot save Receiver_FocusDepth: its end is not a finite number'],
		['a text from a preset', 'Method_Material_Density', (l) => (l.value = '7.8' as unknown as number), 'Cannot save Method_Material_Density: its value is not a finite number']
	])('serialize refuses %s, naming the key', (_, key, spoil, message) => {
		const root = ParameterTree.new();
		spoil(root.findChildByPattern<NumberParameter>(key.replaceAll('_', ':')));
		expect(() => ParameterTree.serialize(root)).toThrow(new Error(message));
	});

	it('serialize refuses a switch or choice value that could not be read back', () => {
		const root = ParameterTree.new();
		root.findChildByPattern<BooleanParameter>('Receiver:Wave:Suppression').value = 'yes' as unknown as boolean;
		expect(() => ParameterTree.serialize(root)).toThrow('Cannot save Receiver_Wave_Suppression: its value is not true or false');
		const other = ParameterTree.new();
		other.findChildByPattern<SelectParameter>('Defect:Surfaces:Integration').value = NaN;
		expect(() => ParameterTree.serialize(other)).toThrow('Cannot save Defect_Surfaces_Integration: its value is not a finite number');
	});

	it('serializes a subtree with its own name leading the keys', () => {
		const tree: SerializedTree = ParameterTree.serialize(ParameterTree.new().findChildByPattern('Defect:Position'));
		expect(tree).toEqual({ Position_X: '[0,0,1]', Position_Y: '[0,0,1]' });
	});
});

describe('findChildByPattern and findAllChildren', () => {
	it.each<[string, string, abstract new (...args: never[]) => ParameterNode, string | null]>([
		['Method:UTTechnique:Transmitter', 'Transmitter', SelectParameter, null],
		['Method:Mesh:Weld:SNRatio:ofSDH', '% of SDH', NumberParameter, 'CALB2A'],
		['Method:Mesh:Weld:ControlVolume:XStart', 'X - Start', NumberParameter, 'HMX1'],
		['Method:Mesh:Size:XStart', 'X - Start', NumberParameter, 'XS'],
		['Transmitter:ShapeandElements:X:Length', 'Length', NumberParameter, 'PA [0]'],
		['Transmitter:Spectrum:Input:HeightatF2AF', 'Height at F2 (AF)', NumberParameter, 'AF'],
		['Transmitter:Position:X', 'X', NumberParameter, 'XSEP'],
		['Receiver:Separation:X', 'X', NumberParameter, 'XSEP [1]'],
		['Defect:Specification:Variant', 'Variant', SelectParameter, 'LDTY'],
		['Defect:Specification:CircularProperties:Variant', 'Variant', SelectParameter, 'LDC'],
		['Defect:Surfaces:Backwall:Enabled', 'Enabled', BooleanParameter, null]
	])('finds %s', (path, name, cls, identity) => {
		const node = ParameterTree.new().findChildByPattern(path);
		expect(node).toBeInstanceOf(cls);
		expect(node.name).toBe(name);
		expect((node as NumberParameter).identity).toBe(identity);
	});

	it('finds a group, and the branch itself', () => {
		const root = ParameterTree.new();
		expect(root.findChildByPattern('Method:Mesh').name).toBe('Mesh');
		expect(root.findChildByPattern('Receiver')).toBe(root.children![2]);
	});

	const flags = (root: ParameterNode) =>
		[root, ...walk(root).map((n) => n.node)].filter((n) => n.expanded).map((n) => n.name);

	it.each<[string, boolean, string | null, string[]]>([
		['Method:Mesh:Size:XStart', true, null, ['Root', 'Method', 'Mesh', 'Size']],
		['Method:Mesh:Size:XStart', false, null, []],
		['Method:Mesh', true, null, ['Root', 'Method']],
		['Receiver:Spectrum:Frequency', true, 'Could not find child node Spectrum', ['Root']],
		['Receiver:Position', false, 'Could not find child node Position', []],
		['Receiver:FluidSpecification', true, 'Could not find child node FluidSpecification', ['Root']],
		['Method:Material:Density:X', true, 'Could not find children of node Density', ['Root', 'Method', 'Material']],
		['method:Material', true, 'Could not find child node method', []],
		['', true, 'Could not find child node ', []],
		['Method::Material', true, 'Could not find child node ', ['Root']]
	])('%s with expand %s', (path, expand, error, expanded) => {
		const root = ParameterTree.new();
		if (error) expect(() => root.findChildByPattern(path, expand)).toThrow(new Error(error));
		else root.findChildByPattern(path, expand);
		expect(flags(root)).toEqual(expanded);
	});

	it('answers the leaves in tree order, or a leaf itself', () => {
		const root = ParameterTree.new();
		const leaves = root.findAllChildren();
		expect(leaves).toHaveLength(155);
		expect(leaves.filter((l) => l instanceof NumberParameter)).toHaveLength(132);
		expect(leaves.filter((l) => l instanceof SelectParameter)).toHaveLength(17);
		expect(leaves.filter((l) => l instanceof BooleanParameter)).toHaveLength(6);
		expect(leaves.map((l) => l.name).slice(0, 3)).toEqual(['Symmetry', 'Density', 'Longitudinal Velocity']);
		expect(leaves.at(-1)?.name).toBe('Integration');
		const leaf = root.findChildByPattern('Receiver:FocusDepth');
		expect(leaf.findAllChildren()).toEqual([leaf]);
		expect(walk(root)).toHaveLength(204);
	});
});

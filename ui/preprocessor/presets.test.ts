import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { NumberParameter, Project, projectStore } from '$model';
import { FakePlatform } from '$platform/fake-platform';
import { removeFakeBridge } from '$platform/testing';
import { activateFreshProject, numberLeaf } from '$rules/testing';
import { Material, MaterialLibrary, Probe, ProbeLibrary, dimensionsText, parseLibrary, probeBandwidth, strictNumber } from './presets.svelte';

const BUILT_IN = '/opt/veltrano/resources/probes.json';
const USER = '/home/user/Documents/Veltrano/probes.json';
const probesText = (...names: string[]) => JSON.stringify(names.map((name) => ({ name })));

beforeEach(() => vi.spyOn(console, 'error').mockImplementation(() => {}));
afterEach(() => removeFakeBridge());

describe('strictNumber', () => {
	it.each([
		[5, 5],
		[2.5, 2.5],
		['5', 5],
		['  2.5 ', 2.5],
		['-1e3', -1000],
		['', 0],
		['   ', 0],
		['5 MHz', NaN],
		['0x10', NaN],
		['1,5', NaN],
		[null, NaN],
		[undefined, NaN],
		[true, NaN],
		[{}, NaN]
	])('%j gives %d', (input, expected) => {
		expect(strictNumber(input)).toBe(expected);
	});
});

describe('reading a library file', () => {
	it('copies members by name onto new presets, keeps start values and drops a leading BOM', () => {
		const [probe, untitled] = parseLibrary(
			'\uFEFF' + JSON.stringify([{ name: 'A', frequency: '5', pb: 50, extra: 1, dimensions: { x: 8, y: 9 } }, {}]),
			Probe.from
		);
		expect(probe.name).toBe('A');
		expect(probe.frequency).toBe('5'); // nothing is converted on reading
		expect((probe as unknown as { extra: number }).extra).toBe(1);
		expect(probe.dimensions).toEqual({ x: 8, y: 9 });
		expect(untitled.name).toBe('Untitled Probe');
		expect(untitled.manufacturer).toBe('');
	});

	it('copies no member that would replace a preset method or its prototype', () => {
		const [probe] = parseLibrary('[{"apply": 1, "__proto__": {"apply": 2}, "constructor": 3, "name": "B"}]', Probe.from);
		expect(probe).toBeInstanceOf(Probe);
		expect(typeof probe.apply).toBe('function');
		expect(probe.name).toBe('B');
	});

	it.each([['{"name": "A"}'], ['not json'], ['']])('refuses %j, which holds no array', (text) => {
		expect(() => parseLibrary(text, Probe.from)).toThrow();
	});

	it('makes a preset with the start values of each element that is not an object, in array order', () => {
		expect(parseLibrary('[1, null, {"name": "M"}, "x", []]', Material.from).map((m) => m.name)).toEqual([
			'Untitled Material',
			'Untitled Material',
			'M',
			'Untitled Material',
			'Untitled Material'
		]);
		const [probe] = parseLibrary('[7]', Probe.from);
		expect([probe.name, probe.frequency, dimensionsText(probe)]).toEqual(['Untitled Probe', '', ' x ']);
	});
});

describe('the Dimensions cell', () => {
	it.each([
		[{ dimensions: { x: 8, y: '9.5' } }, '8 x 9.5'],
		[{ dimensions: { x: 6 } }, '6 x '],
		[{ dimensions: { y: 4 } }, ' x 4'],
		[{}, ' x '],
		[{ dimensions: null }, ' x ']
	])('%j shows %j', (entry, text) => {
		expect(dimensionsText(Probe.from(entry))).toBe(text);
	});
});

describe('a library', () => {
	let fs: FakePlatform;

	it('lists the built-in presets first, whichever read ends first', async () => {
		for (const first of [BUILT_IN, USER]) {
			fs = new FakePlatform({ files: { [BUILT_IN]: probesText('b1', 'b2'), [USER]: probesText('u1') } });
			const held = new Map<number, () => void>();
			fs.hook = (cmd, args) => {
				if (cmd !== 'plugin:fs|read_text_file') return;
				return new Promise<void>((resolve) => held.set(args.baseDir ?? args.options.baseDir, resolve));
			};
			const library = new ProbeLibrary();
			await vi.waitFor(() => expect(held.size).toBe(2));
			held.get(first === BUILT_IN ? 11 : 6)!();
			await vi.waitFor(() => expect(library.presets.length).toBe(first === BUILT_IN ? 2 : 1));
			held.get(first === BUILT_IN ? 6 : 11)!();
			await library.ready;
			expect(library.presets.map((p) => p.name)).toEqual(['b1', 'b2', 'u1']);
		}
	});

	it('reads both files at once, under the resource and the Documents folders', async () => {
		fs = new FakePlatform({ files: { '/opt/veltrano/resources/materials.json': '[{"name": "steel"}]' } });
		const library = new MaterialLibrary();
		await library.ready;
		const reads = fs.bridge.calls.filter((c) => c.cmd === 'plugin:fs|read_text_file').map((c) => c.args);
		expect(reads).toEqual([
			{ path: 'resources/materials.json', options: { baseDir: 11 } },
			{ path: 'Veltrano/materials.json', options: { baseDir: 6 } }
		]);
		expect(library.presets.map((m) => m.name)).toEqual(['steel']);
	});

	it.each([
		['neither file', {}, []],
		["only the user's file", { [USER]: probesText('u1', 'u2') }, ['u1', 'u2']],
		['a broken built-in file', { [BUILT_IN]: '{"name": 1}', [USER]: probesText('u1') }, ['u1']],
		['a broken user file', { [BUILT_IN]: probesText('b1'), [USER]: '[{' }, ['b1']]
	])('with %s lists what the others hold', async (_, files, names) => {
		fs = new FakePlatform({ files });
		const library = new ProbeLibrary();
		await library.ready;
		expect(library.presets.map((p) => p.name)).toEqual(names);
	});

	it('notes an absent file in the console without an error', async () => {
		const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
		fs = new FakePlatform({ files: { [BUILT_IN]: probesText('b1') } });
		await new ProbeLibrary().ready;
		expect(warn.mock.calls.map((c) => c[0])).toEqual(['Preset library Veltrano/probes.json was not read:']);
		expect(vi.mocked(console.error)).not.toHaveBeenCalled();
	});
});

describe('apply', () => {
	beforeEach(() => activateFreshProject());

	it('writes a probe into the start values only and opens the groups on the way', () => {
		const frequency = numberLeaf('Transmitter:Spectrum:Frequency');
		frequency.end = 7;
		frequency.increment = 0.5;
		const probe = Probe.from({ frequency: 5, pb: 50, angle: '60', dimensions: { x: 8, y: '9.5' } });
		expect(probeBandwidth(probe)).toBe(2.5);
		probe.apply(projectStore.active);
		expect([frequency.value, frequency.end, frequency.increment]).toEqual([5, 7, 0.5]);
		expect(numberLeaf('Transmitter:Spectrum:Bandwidth').value).toBe(2.5);
		expect(numberLeaf('Transmitter:BeamAngles:Angle').value).toBe(60);
		expect(numberLeaf('Transmitter:ShapeandElements:X:Length').value).toBe(8);
		expect(numberLeaf('Transmitter:ShapeandElements:Y:Length').value).toBe(9.5);
		const tree = projectStore.active.data.tree;
		for (const path of ['Transmitter', 'Transmitter:Spectrum', 'Transmitter:BeamAngles', 'Transmitter:ShapeandElements', 'Transmitter:ShapeandElements:X', 'Transmitter:ShapeandElements:Y'])
			expect(tree.findChildByPattern(path).expanded, path).toBe(true);
		expect(tree.findChildByPattern('Method').expanded).toBe(false);
	});

	it('leaves out a field that converts to no finite number and writes the rest', () => {
		const probe = Probe.from({ frequency: '5 MHz', pb: 50, angle: 70, dimensions: { x: 6 } });
		probe.apply(projectStore.active);
		expect(numberLeaf('Transmitter:Spectrum:Frequency').value).toBe(1.25);
		expect(numberLeaf('Transmitter:Spectrum:Bandwidth').value).toBe(1);
		expect(numberLeaf('Transmitter:BeamAngles:Angle').value).toBe(70);
		expect(numberLeaf('Transmitter:ShapeandElements:X:Length').value).toBe(6);
		expect(numberLeaf('Transmitter:ShapeandElements:Y:Length').value).toBe(9.5);
		Probe.from({ dimensions: null }).apply(projectStore.active);
		expect(numberLeaf('Transmitter:ShapeandElements:X:Length').value).toBe(6);
	});

	it('writes a material; a missing shear speed becomes 0, which its rule marks', () => {
		Material.from({ name: 'Al', velocityLong: 6320 }).apply(projectStore.active);
		expect(numberLeaf('Method:Material:MetalProperties:LongitudinalVelocity').value).toBe(6320);
		const shear = numberLeaf('Method:Material:MetalProperties:TransversalVelocity');
		expect(shear.value).toBe(0);
		expect(shear.validator.start.valid).toBe(false);
		expect(projectStore.active.data.tree.findChildByPattern('Method:Material:MetalProperties').expanded).toBe(true);
	});

	it('acts on the project it is given', () => {
		const other = new Project();
		Material.from({ velocityLong: 4000, velocityShear: 2000 }).apply(other);
		expect(other.data.tree.findChildByPattern<NumberParameter>('Method:Material:MetalProperties:LongitudinalVelocity').value).toBe(4000);
		expect(numberLeaf('Method:Material:MetalProperties:LongitudinalVelocity').value).toBe(5900);
	});
});

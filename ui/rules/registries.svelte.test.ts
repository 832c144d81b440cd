// @vitest-environment jsdom
import { flushSync } from 'svelte';
import { beforeEach, describe, expect, it } from 'vitest';
import { BooleanParameter, NumberParameter, ParameterNode, ParameterTree, Project, ProjectData, projectStore } from '$model';
import { DisablerRegistry, ValidationRegistry } from './registries';
import { activateFreshProject, allNodes, node, numberLeaf, numberLeafPaths, setValues } from './testing';

const OK = { valid: true, message: '' };
const FREQUENCY_MESSAGE = 'Frequency is restricted from 1 to 12 MHz';

/** Runs `read` in an effect and counts its runs. */
function watch(read: () => unknown): { runs: () => number; stop: () => void } {
	let runs = 0;
	const stop = $effect.root(() => {
		$effect(() => {
			read();
			runs++;
		});
	});
	flushSync();
	return { runs: () => runs, stop };
}

function initializeBoth(): void {
	ValidationRegistry.initialize();
	DisablerRegistry.initialize();
}

/** Verdicts and disabled states of the whole active tree, for comparing bindings. */
function snapshot() {
	return allNodes().map(([path, n]) => [path, n.disabled, n instanceof NumberParameter ? n.validator : null]);
}

beforeEach(() => {
	activateFreshProject(false);
});

describe('before binding', () => {
	it('every number leaf is valid with an empty message and no node is disabled', () => {
		setValues({ 'Transmitter:Spectrum:Frequency': 13, 'Method:Calibration:Diameter': 500 });
		for (const path of numberLeafPaths()) expect(numberLeaf(path).validator).toEqual({ start: OK, end: OK });
		expect(allNodes().filter(([, n]) => n.disabled)).toEqual([]);
	});
});

describe('initialize', () => {
	it('shows a verdict read before the binding under the new rule at its next read', () => {
		const frequency = numberLeaf('Transmitter:Spectrum:Frequency');
		frequency.value = 13;
		const seen = watch(() => frequency.validator.start);
		expect(frequency.validator.start).toEqual(OK);
		initializeBoth();
		flushSync();
		expect(frequency.validator.start).toEqual({ valid: false, message: FREQUENCY_MESSAGE });
		expect(seen.runs()).toBe(2);
		seen.stop();
	});

	it('is idempotent: a second run gives the same state and works nothing out again', () => {
		initializeBoth();
		const once = snapshot();
		const transmitterX = numberLeaf('Transmitter:Position:X');
		const c22 = node('Method:Material:Constants:C22');
		const seen = watch(() => [transmitterX.validator.start, c22.disabled]);
		initializeBoth();
		initializeBoth();
		flushSync();
		expect(snapshot()).toEqual(once);
		expect(seen.runs()).toBe(1);
		seen.stop();
	});

	it('expands nothing on the way', () => {
		initializeBoth();
		expect(allNodes().filter(([, n]) => n.expanded)).toEqual([]);
	});

	it('skips every entry while the project has no tree', () => {
		projectStore.active.data.tree = null as unknown as ParameterNode;
		expect(() => initializeBoth()).not.toThrow();
	});

	it('throws for a path the tree lacks', () => {
		const root = new ParameterNode('Root', false, false, false);
		root.addChild(new ParameterNode('Elsewhere')).addChild(new NumberParameter('X', null));
		projectStore.active = new Project({ data: new ProjectData({ tree: root }) });
		expect(() => ValidationRegistry.initialize()).toThrow('Could not find child node Method');
		expect(() => DisablerRegistry.initialize()).toThrow('Could not find child node Method');
	});

	it('binds validation rules to number leaves only, and enable rules to nodes of any class', () => {
		const tree = projectStore.active.data.tree;
		const spectrum = tree.findChildByPattern('Transmitter:Spectrum');
		// A tree whose frequency is a switch, as a tree of another make might hold it.
		const odd = new BooleanParameter('Frequency');
		spectrum.children = spectrum.children!.map((c) => (c.name === 'Frequency' ? odd : c));
		initializeBoth();
		expect('validator' in odd).toBe(false);
		expect(odd.disabled).toBe(false);
		setValues({ 'Transmitter:Spectrum:Type': 0 });
		expect(odd.disabled).toBe(true);
	});

	it('marks an out-of-range value of an opened set-up at once, without any edit', () => {
		const map = ParameterTree.serialize(ParameterTree.new());
		map.Transmitter_Spectrum_Frequency = '[13,13,1]';
		map.Method_Calibration_Type = '1';
		map.Method_Calibration_Diameter = '[61,61,1]';
		projectStore.active = new Project({ data: new ProjectData({ tree: ParameterTree.deserialize(map) }) });
		initializeBoth();
		expect(numberLeaf('Transmitter:Spectrum:Frequency').validator.start).toEqual({ valid: false, message: FREQUENCY_MESSAGE });
		expect(numberLeaf('Method:Calibration:Diameter').validator.start.valid).toBe(false);
		expect(node('Method:Calibration:Diameter').disabled).toBe(false);
	});
});

describe('working verdicts out again', () => {
	it('a change of the mesh X end reaches exactly the verdicts that read it', () => {
		initializeBoth();
		setValues({ 'Transmitter:Position:X': 25 });
		const readers = [
			'Method:Mesh:Size:XEnd',
			'Method:Mesh:Size:XIncrement',
			'Method:Mesh:Weld:SNRatio:Diameter',
			'Transmitter:Position:X',
			'Receiver:Separation:X',
			'Defect:Position:X'
		];
		const others = ['Method:Mesh:Size:XStart', 'Method:Mesh:Size:YIncrement', 'Transmitter:Position:Y', 'Defect:Position:Y', 'Transmitter:Spectrum:Bandwidth'];
		const watched = new Map([...readers, ...others].map((p) => [p, watch(() => numberLeaf(p).validator.start)]));
		expect(numberLeaf('Transmitter:Position:X').validator.start).toEqual(OK);
		setValues({ 'Method:Mesh:Size:XEnd': 40 });
		flushSync();
		expect(numberLeaf('Transmitter:Position:X').validator.start).toEqual({
			valid: false,
			message: 'Position is restricted to the model size 0 to 40 mm'
		});
		expect(readers.filter((p) => watched.get(p)!.runs() === 2)).toEqual(readers);
		expect(others.filter((p) => watched.get(p)!.runs() !== 1)).toEqual([]);
		for (const w of watched.values()) w.stop();
	});

	it('a disabled leaf keeps its verdict; enabling it shows the verdict again', () => {
		initializeBoth();
		setValues({ 'Method:Calibration:Type': 1, 'Method:Calibration:Diameter': 61 });
		const diameter = numberLeaf('Method:Calibration:Diameter');
		const seen = watch(() => diameter.disabled);
		setValues({ 'Method:Calibration:Type': 0 });
		flushSync();
		expect([diameter.disabled, diameter.validator.start.valid]).toEqual([true, false]);
		setValues({ 'Method:Calibration:Type': 2 });
		flushSync();
		expect([diameter.disabled, diameter.validator.start.valid]).toEqual([false, false]);
		expect(seen.runs()).toBe(3);
		seen.stop();
	});

	it('rules read the tree that is active now, so a replaced tree needs only new bindings', () => {
		initializeBoth();
		const first = numberLeaf('Transmitter:Position:X');
		first.value = 25;
		activateFreshProject();
		setValues({ 'Transmitter:Position:X': 25 });
		const second = numberLeaf('Transmitter:Position:X');
		expect(second).not.toBe(first);
		setValues({ 'Method:Mesh:Size:XEnd': 40 });
		expect(second.validator.start.valid).toBe(false);
	});
});

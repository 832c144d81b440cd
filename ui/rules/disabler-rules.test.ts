import { beforeEach, describe, expect, it } from 'vitest';
import { DISABLER_BINDINGS, DisablerRules } from './disabler-rules';
import { DisablerRegistry } from './registries';
import { activateFreshProject, allNodes, node, numberLeafPaths, setValues } from './testing';

beforeEach(() => {
	activateFreshProject();
});

const disabledPaths = () => allNodes().filter(([, n]) => n.disabled).map(([p]) => p);
const disabledAmong = (paths: string[]) => paths.filter((p) => node(p).disabled);

const TX_TECHNIQUE_LEAVES = [
	'Transmitter:EulerAngles:Phi',
	'Transmitter:EulerAngles:Theta',
	'Transmitter:EulerAngles:Psi',
	'Transmitter:FluidSpecification:DensityRatio',
	'Transmitter:FluidSpecification:FluidWavespeed',
	'Transmitter:FluidSpecification:Damping'
];
const CONSTANTS = ['C11', 'C22', 'C33', 'C12', 'C13', 'C23', 'C44', 'C55', 'C66'].map((c) => `Method:Material:Constants:${c}`);
const EULERS = ['Phi', 'Theta', 'Psi'].map((a) => `Method:Material:Eulers:${a}`);
const WELD_EDITABLE_WITH_REGULAR = [
	...['InputEnergy', 'InitialTemperature', 'HeatEfficiency'].map((l) => `Method:Mesh:Weld:Parameters:${l}`),
	...['B1', 'B2', 'B3', 'T1', 'T2'].map((l) => `Method:Mesh:Weld:Geometry:${l}`),
	...[
		'SpecificHeat',
		'InitialGrainSize',
		'Density',
		'MeltingTemperature',
		'TemperatureDiffusivity',
		'ActivationEnergy',
		'ExponentialGrowthConstant',
		'GrainBoundaryEnergyConstant'
	].map((l) => `Method:Mesh:Weld:Properties:${l}`),
	'Method:Mesh:Weld:SNRatio:Diameter',
	'Method:Mesh:Weld:SNRatio:Depth'
];
const CONTROL_VOLUME = ['XStart', 'XEnd', 'YStart', 'YEnd', 'Depth', 'Thickness', 'GrainSize', 'Initial'].map(
	(l) => `Method:Mesh:Weld:ControlVolume:${l}`
);
const TIME_WINDOW = ['Start', 'End', 'Increment', 'Depth', 'X', 'Y'].map((l) => `Method:TimeWindow:${l}`);
const SPECTRUM_INPUT = ['F1', 'F2', 'F3', 'F4', 'HeightatF2AF', 'HeightatF3BF'].map((l) => `Transmitter:Spectrum:Input:${l}`);
const DEFECT_LEAVES: Record<string, string> = {
	'Position Y': 'Defect:Position:Y',
	Diameter: 'Defect:Specification:Measurement:Diameter',
	'Centre Depth': 'Defect:Specification:Measurement:CentreDepth',
	'Diameter Parallel': 'Defect:Specification:Measurement:DiameterParallel',
	'Diameter Perpendicular': 'Defect:Specification:Measurement:DiameterPerpendicular',
	Height: 'Defect:Specification:Measurement:Height',
	Length: 'Defect:Specification:Measurement:Length',
	Tilt: 'Defect:Specification:Angles:Tilt',
	Skew: 'Defect:Specification:Angles:Skew',
	'Tilt - Crack': 'Defect:Specification:Angles:TiltCrack',
	'Relative Density': 'Defect:Specification:InclusionProperties:RelativeDensity',
	'Longitudinal Wavespeed': 'Defect:Specification:InclusionProperties:LongitudinalWavespeed',
	'Transversal Wavespeed': 'Defect:Specification:InclusionProperties:TransversalWavespeed'
};

const ENABLED_BY_DEFAULT = [
	'Transmitter:Spectrum:Frequency',
	'Defect:Position:Y',
	'Defect:Specification:Measurement:Diameter',
	'Defect:Specification:Measurement:CentreDepth'
];

describe('structure', () => {
	it('binds 82 of 89 rules, each to a number leaf of its own, named after its path', () => {
		expect(Object.keys(DisablerRules)).toHaveLength(89);
		expect(DISABLER_BINDINGS.size).toBe(82);
		expect(DisablerRegistry.rules.size).toBe(82);
		const leaves = numberLeafPaths();
		for (const [path, name] of DISABLER_BINDINGS) {
			expect(leaves).toContain(path);
			expect(name).toBe(path.replaceAll(':', ''));
			expect(DisablerRegistry.rules.get(path)).toBe(DisablerRules[name]);
		}
		expect(leaves.filter((p) => !DISABLER_BINDINGS.has(p))).toHaveLength(50);
	});

	it.each([
		'Method:Mesh:Weld:SNRatio:ofSDH',
		'Transmitter:Spectrum:Bandwidth',
		'Defect:Position:X',
		'Defect:Specification:InclusionProperties:Damping',
		'Receiver:EulerAngles:Phi',
		'Receiver:ShapeandElements:X:Elements',
		'Method:Material:Density',
		'Method:Mesh:Size:XIncrement'
	])('binds no rule to %s', (path) => {
		expect(DISABLER_BINDINGS.has(path)).toBe(false);
	});
});

describe('the default set-up', () => {
	it('disables 78 of the 82 ruled leaves and nothing else', () => {
		const expected = [...DISABLER_BINDINGS.keys()].filter((p) => !ENABLED_BY_DEFAULT.includes(p));
		expect(expected).toHaveLength(78);
		expect(disabledPaths().sort()).toEqual(expected.sort());
	});

	it('disables nothing before the rules are bound', () => {
		activateFreshProject(false);
		expect(disabledPaths()).toEqual([]);
	});
});

// [controlling node, value, the leaves it controls, those of them disabled at that value]
// prettier-ignore
const SWEEPS: [string, unknown, string[], string[]][] = [
	['Method:Material:Symmetry', 2, [...CONSTANTS, ...EULERS], [...CONSTANTS, ...EULERS]],
	['Method:Material:Symmetry', 4, [...CONSTANTS, ...EULERS], ['Method:Material:Constants:C22', 'Method:Material:Constants:C23', 'Method:Material:Constants:C55']],
	['Method:Material:Symmetry', -2, [...CONSTANTS, ...EULERS], []],
	['Method:Material:Symmetry', 3, [...CONSTANTS, ...EULERS], []],
	['Method:UTTechnique:Transmitter', 2, TX_TECHNIQUE_LEAVES, TX_TECHNIQUE_LEAVES],
	['Method:UTTechnique:Transmitter', 4, TX_TECHNIQUE_LEAVES, []],
	['Method:UTTechnique:Transmitter', -2, TX_TECHNIQUE_LEAVES, TX_TECHNIQUE_LEAVES],
	['Method:Calibration:Type', 0, ['Method:Calibration:Diameter', 'Method:Calibration:Depth'], ['Method:Calibration:Diameter', 'Method:Calibration:Depth']],
	['Method:Calibration:Type', 1, ['Method:Calibration:Diameter', 'Method:Calibration:Depth'], []],
	['Method:Calibration:Type', 2, ['Method:Calibration:Diameter', 'Method:Calibration:Depth'], []],
	['Method:Mesh:Weld:Type', 0, [...WELD_EDITABLE_WITH_REGULAR, ...CONTROL_VOLUME], [...WELD_EDITABLE_WITH_REGULAR, ...CONTROL_VOLUME]],
	['Method:Mesh:Weld:Type', 1, [...WELD_EDITABLE_WITH_REGULAR, ...CONTROL_VOLUME], CONTROL_VOLUME],
	['Method:Mesh:Weld:Type', 2, [...WELD_EDITABLE_WITH_REGULAR, ...CONTROL_VOLUME], []],
	['Method:Mesh:Weld:Type', '0', [...WELD_EDITABLE_WITH_REGULAR, ...CONTROL_VOLUME], []],
	['Method:TimeWindow:Type', 1, TIME_WINDOW, TIME_WINDOW],
	['Method:TimeWindow:Type', 2, TIME_WINDOW, []],
	['Method:TimeWindow:Type', 3, TIME_WINDOW, []],
	['Transmitter:ShapeandElements:AutoNumElements', true, ['Transmitter:ShapeandElements:X:Elements', 'Transmitter:ShapeandElements:Y:Elements'], ['Transmitter:ShapeandElements:X:Elements', 'Transmitter:ShapeandElements:Y:Elements']],
	['Transmitter:ShapeandElements:AutoNumElements', false, ['Transmitter:ShapeandElements:X:Elements', 'Transmitter:ShapeandElements:Y:Elements'], []],
	['Transmitter:Spectrum:Type', -1, ['Transmitter:Spectrum:Frequency', ...SPECTRUM_INPUT], SPECTRUM_INPUT],
	['Transmitter:Spectrum:Type', 1, ['Transmitter:Spectrum:Frequency', ...SPECTRUM_INPUT], SPECTRUM_INPUT],
	['Transmitter:Spectrum:Type', 0, ['Transmitter:Spectrum:Frequency', ...SPECTRUM_INPUT], ['Transmitter:Spectrum:Frequency']],
	['Transmitter:Focus:Type', 0, ['Transmitter:Focus:FocalDistance'], ['Transmitter:Focus:FocalDistance']],
	['Transmitter:Focus:Type', 10, ['Transmitter:Focus:FocalDistance'], []],
	['Transmitter:Focus:Type', 20, ['Transmitter:Focus:FocalDistance'], []],
	['Receiver:Focus:Type', 0, ['Receiver:Focus:FocalDistance'], ['Receiver:Focus:FocalDistance']],
	['Receiver:Focus:Type', 10, ['Receiver:Focus:FocalDistance'], []],
	['Receiver:Focus:Type', 20, ['Receiver:Focus:FocalDistance'], []],
	['Defect:Specification:CircularProperties:Variant', 1, ['Defect:Specification:CircularProperties:StressQuotient', 'Defect:Specification:CircularProperties:ContactDiameter'], ['Defect:Specification:CircularProperties:StressQuotient', 'Defect:Specification:CircularProperties:ContactDiameter']],
	['Defect:Specification:CircularProperties:Variant', 2, ['Defect:Specification:CircularProperties:StressQuotient', 'Defect:Specification:CircularProperties:ContactDiameter'], ['Defect:Specification:CircularProperties:StressQuotient', 'Defect:Specification:CircularProperties:ContactDiameter']],
	['Defect:Specification:CircularProperties:Variant', 3, ['Defect:Specification:CircularProperties:StressQuotient', 'Defect:Specification:CircularProperties:ContactDiameter'], []],
	['Defect:Surfaces:Backwall:Enabled', false, ['Defect:Surfaces:Backwall:Depth', 'Defect:Surfaces:Backwall:TiltHorizontal'], ['Defect:Surfaces:Backwall:Depth', 'Defect:Surfaces:Backwall:TiltHorizontal']],
	['Defect:Surfaces:Backwall:Enabled', true, ['Defect:Surfaces:Backwall:Depth', 'Defect:Surfaces:Backwall:TiltHorizontal'], []],
	['Defect:Surfaces:Roughness:Enabled', false, ['Defect:Surfaces:Roughness:RMSHeight', 'Defect:Surfaces:Roughness:CorrelationLength'], ['Defect:Surfaces:Roughness:RMSHeight', 'Defect:Surfaces:Roughness:CorrelationLength']],
	['Defect:Surfaces:Roughness:Enabled', true, ['Defect:Surfaces:Roughness:RMSHeight', 'Defect:Surfaces:Roughness:CorrelationLength'], []],
	['Defect:Surfaces:Roughness:Enabled', 1, ['Defect:Surfaces:Roughness:RMSHeight', 'Defect:Surfaces:Roughness:CorrelationLength'], []],
];

describe('controller sweeps', () => {
	it.each(SWEEPS)('%s = %s', (control, value, leaves, disabled) => {
		const before = disabledPaths();
		setValues({ [control]: value });
		expect(disabledAmong(leaves)).toEqual(disabled);
		// Nothing outside this controller's leaves moves.
		const elsewhere = (paths: string[]) => paths.filter((p) => !leaves.includes(p));
		expect(elsewhere(disabledPaths())).toEqual(elsewhere(before));
	});

	it('keeps the bandwidth and the third S/N ratio leaf editable under every setting of their neighbours', () => {
		for (const type of [-1, 1, 0]) {
			setValues({ 'Transmitter:Spectrum:Type': type });
			expect(node('Transmitter:Spectrum:Bandwidth').disabled).toBe(false);
		}
		for (const type of [0, 1, 2]) {
			setValues({ 'Method:Mesh:Weld:Type': type });
			expect(node('Method:Mesh:Weld:SNRatio:ofSDH').disabled).toBe(false);
		}
	});
});

// The leaves among the thirteen ruled by the defect kind that stay editable, per kind.
// prettier-ignore
const EDITABLE_BY_KIND: [number, string, string[]][] = [
	[1, 'Spherical Cavity', ['Position Y', 'Diameter', 'Centre Depth']],
	[2, 'Elastic Spherical Inclusion', ['Position Y', 'Diameter', 'Centre Depth', 'Relative Density', 'Longitudinal Wavespeed', 'Transversal Wavespeed']],
	[3, 'Circular Crack', ['Position Y', 'Diameter', 'Centre Depth', 'Tilt', 'Skew']],
	[4, 'Spheroidal Cavity', ['Position Y', 'Centre Depth', 'Diameter Parallel', 'Diameter Perpendicular', 'Height', 'Tilt', 'Skew']],
	[5, 'Rectangular Crack', ['Position Y', 'Centre Depth', 'Height', 'Length', 'Tilt - Crack']],
	[7, 'Strip-like Crack', ['Position Y', 'Centre Depth', 'Height', 'Tilt - Crack']],
	[8, 'Side Drilled Hole', ['Diameter', 'Centre Depth']],
	[19, 'Surface Breaking Strip-like Crack', ['Position Y', 'Height', 'Tilt - Crack']],
	[6, 'a kind outside the options', Object.keys(DEFECT_LEAVES)],
];

describe('defect kinds', () => {
	it.each(EDITABLE_BY_KIND)('kind %d (%s) leaves these editable: %j', (kind, _, editable) => {
		setValues({ 'Defect:Specification:Variant': kind });
		const enabled = Object.entries(DEFECT_LEAVES)
			.filter(([, path]) => !node(path).disabled)
			.map(([label]) => label);
		expect(new Set(enabled)).toEqual(new Set(editable));
		for (const path of ['Defect:Position:X', 'Defect:Specification:InclusionProperties:Damping', 'Defect:Specification:CircularProperties:Variant']) {
			expect(node(path).disabled).toBe(false);
		}
	});
});

// [rule, the node it is written for, a setting under which it would disable, one under which not]
// prettier-ignore
const UNBOUND: [string, string, Record<string, unknown>, Record<string, unknown>][] = [
	['MethodUTTechniqueReceiver', 'Method:UTTechnique:Receiver', { 'Method:UTTechnique:ProbeType': 1 }, { 'Method:UTTechnique:ProbeType': 3 }],
	['RecieverEulerAnglesPhi', 'Receiver:EulerAngles:Phi', { 'Method:UTTechnique:Receiver': -2 }, { 'Method:UTTechnique:Receiver': 4 }],
	['RecieverEulerAnglesTheta', 'Receiver:EulerAngles:Theta', { 'Method:UTTechnique:Receiver': 2 }, { 'Method:UTTechnique:Receiver': 4 }],
	['RecieverEulerAnglesPsi', 'Receiver:EulerAngles:Psi', { 'Method:UTTechnique:Receiver': 2 }, { 'Method:UTTechnique:Receiver': 4 }],
	['MethodMeshWeldSNRatioofSDH', 'Method:Mesh:Weld:SNRatio:ofSDH', { 'Method:Mesh:Weld:Type': 0 }, { 'Method:Mesh:Weld:Type': 1 }],
	['ReceiverShapeandElementsXElements', 'Receiver:ShapeandElements:X:Elements', { 'Receiver:ShapeandElements:AutoNumElements': true }, { 'Receiver:ShapeandElements:AutoNumElements': false }],
	['ReceiverShapeandElementsYElements', 'Receiver:ShapeandElements:Y:Elements', { 'Receiver:ShapeandElements:AutoNumElements': true }, { 'Receiver:ShapeandElements:AutoNumElements': false }],
];

describe('the seven unbound rules', () => {
	it.each(UNBOUND)('%s is written for %s but its node stays enabled', (name, path, disabling, enabling) => {
		const rule = DisablerRules[name];
		expect(rule).toBeTypeOf('function');
		expect([...DisablerRegistry.rules.values()]).not.toContain(rule);
		setValues(disabling);
		expect(rule()).toBe(true);
		expect(node(path).disabled).toBe(false);
		setValues(enabling);
		expect(rule()).toBe(false);
		expect(node(path).disabled).toBe(false);
	});

	it('leaves the receiver counts editable with its auto switch on, while the transmitter switch disables its own', () => {
		setValues({ 'Receiver:ShapeandElements:AutoNumElements': true, 'Transmitter:ShapeandElements:AutoNumElements': true });
		expect(disabledAmong(['Receiver:ShapeandElements:X:Elements', 'Receiver:ShapeandElements:Y:Elements'])).toEqual([]);
		expect(disabledAmong(['Transmitter:ShapeandElements:X:Elements', 'Transmitter:ShapeandElements:Y:Elements'])).toHaveLength(2);
	});
});

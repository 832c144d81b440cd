import { beforeEach, describe, expect, it } from 'vitest';
import { ValidationRegistry } from './registries';
import { activateFreshProject, numberLeaf, numberLeafPaths, setValues, verdictFor } from './testing';
import { VALIDATION_BINDINGS, ValidationRules } from './validation-rules';

const OK = { valid: true, message: '' };
const bad = (message: string) => ({ valid: false, message });

beforeEach(() => {
	activateFreshProject();
});

describe('structure', () => {
	it('binds 127 rules to 130 number leaves; only the density and the focus depth go without', () => {
		expect(Object.keys(ValidationRules)).toHaveLength(127);
		expect(VALIDATION_BINDINGS.size).toBe(130);
		expect(ValidationRegistry.rules.size).toBe(130);
		const leaves = numberLeafPaths();
		expect(leaves).toHaveLength(132);
		for (const path of VALIDATION_BINDINGS.keys()) expect(leaves).toContain(path);
		expect(leaves.filter((p) => !VALIDATION_BINDINGS.has(p))).toEqual(['Method:Material:Density', 'Receiver:FocusDepth']);
		expect(new Set(VALIDATION_BINDINGS.values())).toEqual(new Set(Object.keys(ValidationRules)));
	});

	it('names each rule after its path, but for the known exceptions', () => {
		const exceptions: Record<string, string> = {
			'Method:Mesh:Size:XStart': 'MethodMeshSize',
			'Method:Mesh:Size:XEnd': 'MethodMeshSize',
			'Method:Mesh:Size:YStart': 'MethodMeshSize',
			'Method:Mesh:Size:YEnd': 'MethodMeshSize',
			'Method:Mesh:Weld:SNRatio:ofSDH': 'MethodMeshWeldSNRatioPercentOfSDH'
		};
		for (const [path, name] of VALIDATION_BINDINGS) {
			const expected = exceptions[path] ?? path.replaceAll(':', '').replace('ShapeandElements', 'ShapeAndElements');
			expect(name, path).toBe(expected);
		}
		const shapeNames = [...VALIDATION_BINDINGS.values()].filter((n) => n.includes('ShapeAndElements'));
		expect(shapeNames).toHaveLength(12);
	});

	it('has 45 rules that accept every value, and the transmitter couplant is one of them', () => {
		const probes = [-1e300, -1, 0, 1e300, NaN, null];
		const acceptAll = Object.entries(ValidationRules).filter(([, rule]) => probes.every((v) => rule(v).valid));
		expect(acceptAll).toHaveLength(45);
		expect(acceptAll.map(([name]) => name)).toContain('TransmitterCouplant');
		expect(acceptAll.map(([name]) => name)).not.toContain('ReceiverCouplant');
	});

	it('makes a fresh record at every evaluation', () => {
		const rule = ValidationRules.TransmitterSpectrumFrequency;
		expect(rule(5)).not.toBe(rule(5));
		expect(rule(13)).not.toBe(rule(13));
	});
});

// Bounds and messages, typed from the rule list: [path, lower, upper, message].
// prettier-ignore
const RANGES: [string, number, number, string][] = [
	['Method:Material:MetalProperties:LongitudinalVelocity', 213, 12890, 'Longitudinal velocity must be between 213 and 12890 m/s'],
	['Method:Material:MetalProperties:TransversalVelocity', 213, 8880, 'Transversal velocity must be between 213 and 8880 m/s'],
	['Method:Material:MetalProperties:Damping', 0, 1, 'Damping is restricted from 0 to 1 (%)'],
	...['C11', 'C22', 'C33', 'C12', 'C13', 'C23', 'C44', 'C55', 'C66'].map((c): [string, number, number, string] =>
		[`Method:Material:Constants:${c}`, 0, 1220, 'Constants must be between 0 and 1220 GPa']),
	...['Phi', 'Theta', 'Psi'].map((a): [string, number, number, string] =>
		[`Method:Material:Eulers:${a}`, -90, 90, 'Angles are restricted from -90 to +90 degrees']),
	['Method:Calibration:Diameter', 0, 60, 'Diameter is restricted to 60mm or less'],
	...['XStart', 'XEnd', 'YStart', 'YEnd'].map((b): [string, number, number, string] =>
		[`Method:Mesh:Size:${b}`, -120, 120, 'Size is restricted from -120mm to +120mm']),
	['Method:Mesh:Weld:Parameters:InputEnergy', 0, 10000, 'Energy is restricted from 0 to 10000 J'],
	['Method:Mesh:Weld:Parameters:InitialTemperature', 0, 1000, 'Temperature is restricted from 0 to 1000 C'],
	['Method:Mesh:Weld:Parameters:HeatEfficiency', 0, 1, 'Efficiency is restricted from 0 to 1'],
	...['B1', 'B2', 'B3', 'T1', 'T2'].map((g): [string, number, number, string] =>
		[`Method:Mesh:Weld:Geometry:${g}`, 0, 1000, `${g} is restricted from 0 to 1000 mm`]),
	['Method:Mesh:Weld:Properties:SpecificHeat', 0, 10000, 'Specific heat is restricted from 0 to 10000 J/kgK'],
	['Method:Mesh:Weld:Properties:InitialGrainSize', 0, 10000, 'Grain size is restricted from 0 to 10000 mm'],
	['Method:Mesh:Weld:Properties:Density', 0, 10000, 'Density is restricted from 0 to 10000 kg/m3'],
	['Method:Mesh:Weld:Properties:MeltingTemperature', 0, 10000, 'Melting temperature is restricted from 0 to 10000 C'],
	['Method:Mesh:Weld:Properties:TemperatureDiffusivity', 0, 1, 'Temperature diffusivity is restricted from 0 to 1'],
	['Method:Mesh:Weld:Properties:ActivationEnergy', 0, 10000, 'Activation energy is restricted from 0 to 10000 J/mol'],
	['Method:Mesh:Weld:Properties:ExponentialGrowthConstant', 0, 1, 'Exponential growth constant is restricted from 0 to 1'],
	['Method:Mesh:Weld:Properties:GrainBoundaryEnergyConstant', 0, 1, 'Grain boundary energy constant is restricted from 0 to 1'],
	...['XStart', 'XEnd', 'YStart', 'YEnd'].map((b): [string, number, number, string] =>
		[`Method:Mesh:Weld:ControlVolume:${b}`, -120, 120, 'Size is restricted from -120mm to +120mm']),
	['Method:Mesh:Weld:ControlVolume:Depth', 0, 200, 'Depth is restricted from 0 to 200'],
	['Method:Mesh:Weld:ControlVolume:Thickness', 0, 200, 'Thickness is restricted from 0 to 200'],
	['Method:Mesh:Weld:ControlVolume:GrainSize', 0, 200, 'Grain size is restricted from 0 to 200'],
	['Method:Mesh:Weld:ControlVolume:Initial', 0, 200, 'Initial is restricted from 0 to 200'],
	['Method:Mesh:Weld:SNRatio:ofSDH', 0, 100, 'SN ratio is restricted from 0% to 100%'],
	['Method:Mesh:Weld:SNRatio:Depth', 0, 200, 'Depth is restricted from 0 to 200 mm'],
	['Method:TimeWindow:Start', 0, 100, 'Size is restricted from 0 to 100us'],
	['Method:TimeWindow:End', 0, 100, 'Size is restricted from 0 to 100us'],
	['Method:TimeWindow:Increment', 0, 1, 'Increment is restricted from 0 to 1 steps'],
	['Method:TimeWindow:Depth', 0, 200, 'Depth is restricted from 0 to 200'],
	['Method:TimeWindow:X', -120, 120, 'Size is restricted from -120mm to +120mm'],
	['Method:TimeWindow:Y', -120, 120, 'Size is restricted from -120mm to +120mm'],
	['Transmitter:Spectrum:Frequency', 1, 12, 'Frequency is restricted from 1 to 12 MHz'],
	...['F1', 'F2', 'F3', 'F4'].map((f): [string, number, number, string] =>
		[`Transmitter:Spectrum:Input:${f}`, 1, 12, 'Frequency range is restricted from 1 to 12 MHz']),
	['Transmitter:Spectrum:Input:HeightatF2AF', 0, 100, 'Height is restricted from 0 to 100%'],
	['Transmitter:Spectrum:Input:HeightatF3BF', 0, 100, 'Height is restricted from 0 to 100%'],
	...['Transmitter', 'Receiver'].flatMap((probe) => ['Phi', 'Theta', 'Psi'].map((a): [string, number, number, string] =>
		[`${probe}:EulerAngles:${a}`, -180, 180, `${a} is restricted from -180 to 180 degrees`])),
	['Receiver:Couplant', 0, 1, 'Couplant is restricted from 0 to 1 (0% - 100%)'],
	['Defect:Specification:Angles:Tilt', -180, 180, 'Tilt is restricted from -180 to 180 degrees'],
	['Defect:Specification:Angles:Skew', -180, 180, 'Skew is restricted from -180 to 180 degrees'],
	['Defect:Specification:Angles:TiltCrack', -90, 90, 'Tilt is restricted from -90 to 90 degrees'],
	['Defect:Specification:InclusionProperties:LongitudinalWavespeed', 213, 12890, 'Longitudinal wavespeed is restricted from 213 to 12890 m/s'],
	['Defect:Specification:InclusionProperties:TransversalWavespeed', 0, 12890, 'Transversal wavespeed is restricted from 0 to 12890 m/s'],
	['Defect:Specification:InclusionProperties:Damping', 0, 1, 'Damping is restricted from 0 to 1 (0% - 100%)'],
	['Defect:Specification:CircularProperties:StressQuotient', 0, 1, 'Stress Quotient is restricted from 0 to 1 (0% - 100%)'],
	['Defect:Surfaces:Backwall:TiltHorizontal', -90, 90, 'Tilt is restricted from -90 to 90 degrees'],
];

describe('fixed ranges', () => {
	it('covers the 71 range rules', () => {
		expect(new Set(RANGES.map(([path]) => VALIDATION_BINDINGS.get(path))).size).toBe(71);
	});

	it.each(RANGES)('%s accepts %d to %d, both included, and says "%s" outside', (path, lower, upper, message) => {
		for (const v of [lower, upper, (lower + upper) / 2]) expect(verdictFor(path, v), `${v}`).toEqual(OK);
		for (const v of [lower - 0.001, upper + 0.001, -Infinity, Infinity, NaN]) {
			expect(verdictFor(path, v), `${v}`).toEqual(bad(message));
		}
		// An emptied input compares as 0.
		expect(verdictFor(path, null)).toEqual(lower <= 0 && upper >= 0 ? OK : bad(message));
		// The end value is judged by the same rule.
		const leaf = numberLeaf(path);
		leaf.value = lower;
		leaf.end = upper + 1;
		expect(leaf.validator).toEqual({ start: OK, end: bad(message) });
	});

	// The worked examples, value by value.
	it.each([
		['Method:Material:MetalProperties:LongitudinalVelocity', 213, true],
		['Method:Material:MetalProperties:LongitudinalVelocity', 12890, true],
		['Method:Material:MetalProperties:LongitudinalVelocity', 212.5, false],
		['Method:Material:MetalProperties:LongitudinalVelocity', 12891, false],
		['Method:Material:MetalProperties:TransversalVelocity', 8880, true],
		['Method:Material:MetalProperties:TransversalVelocity', 8881, false],
		['Method:Material:Eulers:Theta', -90, true],
		['Method:Material:Eulers:Theta', 90, true],
		['Method:Material:Eulers:Theta', 91, false],
		['Transmitter:EulerAngles:Psi', 181, false],
		['Transmitter:Spectrum:Frequency', 1, true],
		['Transmitter:Spectrum:Frequency', 12, true],
		['Transmitter:Spectrum:Frequency', null, false],
		['Method:Material:Constants:C11', null, true],
		['Method:Calibration:Diameter', null, true]
	])('%s at %s is valid: %s', (path, value, isValid) => {
		expect(verdictFor(path, value).valid).toBe(isValid);
	});

	it('leaves the unruled density and focus depth valid for every value', () => {
		for (const path of ['Method:Material:Density', 'Receiver:FocusDepth']) {
			for (const v of [-1e9, 0, 1e9, NaN, null]) expect(verdictFor(path, v)).toEqual(OK);
		}
	});
});

const INCREMENT_NEGATIVE = 'Increment is negative, XStart must be greater than XEnd';
const INCREMENT_POSITIVE = 'Increment is positive, XStart must be less than XEnd';
const ZERO = 'Increment cannot be zero';
const BANDWIDTH_RANGE = 'Bandwidth is restricted from 0.5 to 12 MHz';
const BANDWIDTH_ABOVE =
	'Bandwidth is higher than frequency, please change the bandwidth so it is lower than the frequency. Running the simulation with this configuration will result in a calculation error.';

// [case, other values set first, judged path, judged value, message ('' for valid)]
// prettier-ignore
const CROSS_CASES: [string, Record<string, unknown>, string, number | null, string][] = [
	// Mesh increments over X (default mesh X 0 to 60) and Y
	['forward X, step 2', {}, 'Method:Mesh:Size:XIncrement', 2, ''],
	['forward X, step -2', {}, 'Method:Mesh:Size:XIncrement', -2, INCREMENT_NEGATIVE],
	['forward X, step 0', {}, 'Method:Mesh:Size:XIncrement', 0, ZERO],
	['forward X, emptied step', {}, 'Method:Mesh:Size:XIncrement', null, ''],
	['backward X, step 2', { 'Method:Mesh:Size:XStart': 60, 'Method:Mesh:Size:XEnd': 0 }, 'Method:Mesh:Size:XIncrement', 2, INCREMENT_POSITIVE],
	['backward X, step -2', { 'Method:Mesh:Size:XStart': 60, 'Method:Mesh:Size:XEnd': 0 }, 'Method:Mesh:Size:XIncrement', -2, ''],
	['equal X, step -1', { 'Method:Mesh:Size:XStart': 30, 'Method:Mesh:Size:XEnd': 30 }, 'Method:Mesh:Size:XIncrement', -1, INCREMENT_NEGATIVE],
	['equal X, step 1', { 'Method:Mesh:Size:XStart': 30, 'Method:Mesh:Size:XEnd': 30 }, 'Method:Mesh:Size:XIncrement', 1, INCREMENT_POSITIVE],
	['equal X, step 0', { 'Method:Mesh:Size:XStart': 30, 'Method:Mesh:Size:XEnd': 30 }, 'Method:Mesh:Size:XIncrement', 0, ZERO],
	['equal X, emptied step', { 'Method:Mesh:Size:XStart': 30, 'Method:Mesh:Size:XEnd': 30 }, 'Method:Mesh:Size:XIncrement', null, ''],
	['X mesh with an emptied end', { 'Method:Mesh:Size:XEnd': null }, 'Method:Mesh:Size:XIncrement', 2, INCREMENT_POSITIVE],
	['forward Y, step 2', {}, 'Method:Mesh:Size:YIncrement', 2, ''],
	['forward Y, step -2', {}, 'Method:Mesh:Size:YIncrement', -2, 'Increment is negative, YStart must be greater than YEnd'],
	['backward Y, step 2', { 'Method:Mesh:Size:YStart': 20, 'Method:Mesh:Size:YEnd': -20 }, 'Method:Mesh:Size:YIncrement', 2, 'Increment is positive, YStart must be less than YEnd'],
	['forward Y, step 0', {}, 'Method:Mesh:Size:YIncrement', 0, ZERO],
	// S/N ratio diameter against the mesh (default 60 x 40)
	['S/N diameter 40', {}, 'Method:Mesh:Weld:SNRatio:Diameter', 40, ''],
	['S/N diameter 41', {}, 'Method:Mesh:Weld:SNRatio:Diameter', 41, 'Diameter is restricted to model size 60 x 40 mm'],
	['S/N diameter -1', {}, 'Method:Mesh:Weld:SNRatio:Diameter', -1, 'Diameter can not be negative'],
	['S/N diameter 0', {}, 'Method:Mesh:Weld:SNRatio:Diameter', 0, ''],
	['S/N diameter on a backward fractional mesh', { 'Method:Mesh:Size:XStart': 10.5, 'Method:Mesh:Size:XEnd': -10, 'Method:Mesh:Size:YStart': 5, 'Method:Mesh:Size:YEnd': -25 }, 'Method:Mesh:Weld:SNRatio:Diameter', 21, 'Diameter is restricted to model size 20.5 x 30 mm'],
	// Bandwidth against the frequency's start value (default 1.25)
	['bandwidth equal to the frequency', {}, 'Transmitter:Spectrum:Bandwidth', 1.25, ''],
	['bandwidth above the frequency', {}, 'Transmitter:Spectrum:Bandwidth', 1.3, BANDWIDTH_ABOVE],
	['bandwidth below the range', {}, 'Transmitter:Spectrum:Bandwidth', 0.4, BANDWIDTH_RANGE],
	['bandwidth 0.5', {}, 'Transmitter:Spectrum:Bandwidth', 0.5, ''],
	['bandwidth above the range and the frequency', { 'Transmitter:Spectrum:Frequency': 20 }, 'Transmitter:Spectrum:Bandwidth', 12.5, BANDWIDTH_RANGE],
	['bandwidth 12 with frequency 12', { 'Transmitter:Spectrum:Frequency': 12 }, 'Transmitter:Spectrum:Bandwidth', 12, ''],
	['bandwidth with an emptied frequency', { 'Transmitter:Spectrum:Frequency': null }, 'Transmitter:Spectrum:Bandwidth', 1, BANDWIDTH_ABOVE],
	['emptied bandwidth', {}, 'Transmitter:Spectrum:Bandwidth', null, BANDWIDTH_RANGE],
	// Positions and separations: a band centred on 0 as wide as the mesh
	['transmitter X 30 on 0..60', {}, 'Transmitter:Position:X', 30, ''],
	['transmitter X -30 on 0..60', {}, 'Transmitter:Position:X', -30, ''],
	['transmitter X 31 on 0..60', {}, 'Transmitter:Position:X', 31, 'Position is restricted to the model size 0 to 60 mm'],
	['transmitter X 31 on the shifted mesh -10..50', { 'Method:Mesh:Size:XStart': -10, 'Method:Mesh:Size:XEnd': 50 }, 'Transmitter:Position:X', 31, 'Position is restricted to the model size -10 to 50 mm'],
	['transmitter X -30 on the shifted mesh -10..50', { 'Method:Mesh:Size:XStart': -10, 'Method:Mesh:Size:XEnd': 50 }, 'Transmitter:Position:X', -30, ''],
	['transmitter X 30 on the shifted mesh -10..50', { 'Method:Mesh:Size:XStart': -10, 'Method:Mesh:Size:XEnd': 50 }, 'Transmitter:Position:X', 30, ''],
	['transmitter Y 21 on -20..20', {}, 'Transmitter:Position:Y', 21, 'Position is restricted to the model size -20 to 20 mm'],
	['transmitter Y -20 on -20..20', {}, 'Transmitter:Position:Y', -20, ''],
	['transmitter X on an emptied mesh start', { 'Method:Mesh:Size:XStart': null }, 'Transmitter:Position:X', 31, 'Position is restricted to the model size 0 to 60 mm'],
	['receiver X -31 on 0..60', {}, 'Receiver:Separation:X', -31, 'Separation is restricted to the model size 0 to 60 mm'],
	['receiver X 30 on 0..60', {}, 'Receiver:Separation:X', 30, ''],
	['receiver Y 20.5 on the shifted mesh 0.5..40.5', { 'Method:Mesh:Size:YStart': 0.5, 'Method:Mesh:Size:YEnd': 40.5 }, 'Receiver:Separation:Y', 20.5, 'Separation is restricted to the model size 0.5 to 40.5 mm'],
	['receiver Y -20 on the shifted mesh 0.5..40.5', { 'Method:Mesh:Size:YStart': 0.5, 'Method:Mesh:Size:YEnd': 40.5 }, 'Receiver:Separation:Y', -20, ''],
	// The defect lies inside the mesh, either way round
	['defect X 0 on 0..60', {}, 'Defect:Position:X', 0, ''],
	['defect X 60 on 0..60', {}, 'Defect:Position:X', 60, ''],
	['defect X -1 on 0..60', {}, 'Defect:Position:X', -1, 'Position is restricted to the model size 0 to 60 mm'],
	['defect X 61 on 0..60', {}, 'Defect:Position:X', 61, 'Position is restricted to the model size 0 to 60 mm'],
	['defect X 45 on the shifted mesh -10..50', { 'Method:Mesh:Size:XStart': -10, 'Method:Mesh:Size:XEnd': 50 }, 'Defect:Position:X', 45, ''],
	['defect X -11 on the shifted mesh -10..50', { 'Method:Mesh:Size:XStart': -10, 'Method:Mesh:Size:XEnd': 50 }, 'Defect:Position:X', -11, 'Position is restricted to the model size -10 to 50 mm'],
	['defect Y 0 on backward 20..-20', { 'Method:Mesh:Size:YStart': 20, 'Method:Mesh:Size:YEnd': -20 }, 'Defect:Position:Y', 0, ''],
	['defect Y 20 on backward 20..-20', { 'Method:Mesh:Size:YStart': 20, 'Method:Mesh:Size:YEnd': -20 }, 'Defect:Position:Y', 20, ''],
	['defect Y -20 on backward 20..-20', { 'Method:Mesh:Size:YStart': 20, 'Method:Mesh:Size:YEnd': -20 }, 'Defect:Position:Y', -20, ''],
	['defect Y 21 on backward 20..-20', { 'Method:Mesh:Size:YStart': 20, 'Method:Mesh:Size:YEnd': -20 }, 'Defect:Position:Y', 21, 'Position is restricted to the model size 20 to -20 mm'],
	['defect Y -21 on backward 20..-20', { 'Method:Mesh:Size:YStart': 20, 'Method:Mesh:Size:YEnd': -20 }, 'Defect:Position:Y', -21, 'Position is restricted to the model size 20 to -20 mm'],
	['emptied defect X on 0..60', {}, 'Defect:Position:X', null, ''],
	['emptied defect X on 10..60', { 'Method:Mesh:Size:XStart': 10 }, 'Defect:Position:X', null, 'Position is restricted to the model size 10 to 60 mm'],
	// Calibration depth: bounded by the backwall while it is on, else by 200 mm
	['depth 6 under a backwall at 5', { 'Defect:Surfaces:Backwall:Enabled': true, 'Defect:Surfaces:Backwall:Depth': 5 }, 'Method:Calibration:Depth', 6, 'Depth is restricted to backwall depth'],
	['depth 5 under a backwall at 5', { 'Defect:Surfaces:Backwall:Enabled': true, 'Defect:Surfaces:Backwall:Depth': 5 }, 'Method:Calibration:Depth', 5, ''],
	['depth -1 under a backwall', { 'Defect:Surfaces:Backwall:Enabled': true }, 'Method:Calibration:Depth', -1, 'Depth is restricted to backwall depth'],
	['depth 201 under a backwall at 300', { 'Defect:Surfaces:Backwall:Enabled': true, 'Defect:Surfaces:Backwall:Depth': 300 }, 'Method:Calibration:Depth', 201, ''],
	['depth 6, backwall at 5 but off', { 'Defect:Surfaces:Backwall:Depth': 5 }, 'Method:Calibration:Depth', 6, ''],
	['depth 201 without a backwall', {}, 'Method:Calibration:Depth', 201, 'Depth is restricted to 200 mm'],
	['depth 200 without a backwall', {}, 'Method:Calibration:Depth', 200, ''],
	['depth -0.5 without a backwall', {}, 'Method:Calibration:Depth', -0.5, 'Depth is restricted to 200 mm'],
	['emptied depth under a backwall', { 'Defect:Surfaces:Backwall:Enabled': true }, 'Method:Calibration:Depth', null, ''],
];

describe('rules that read other nodes', () => {
	it.each(CROSS_CASES)('%s', (_, others, path, value, message) => {
		setValues(others);
		expect(verdictFor(path, value)).toEqual(message ? bad(message) : OK);
	});

	it('reads only the start value of the other nodes, also when judging an end value', () => {
		const bandwidth = numberLeaf('Transmitter:Spectrum:Bandwidth');
		numberLeaf('Transmitter:Spectrum:Frequency').end = 12;
		bandwidth.value = 1;
		bandwidth.end = 2;
		expect(bandwidth.validator).toEqual({ start: OK, end: bad(BANDWIDTH_ABOVE) });

		numberLeaf('Method:Mesh:Size:XEnd').end = 10;
		expect(verdictFor('Transmitter:Position:X', 25)).toEqual(OK);
	});

	it('answers the new mesh at once when a bound changes', () => {
		expect(verdictFor('Transmitter:Position:X', 25)).toEqual(OK);
		setValues({ 'Method:Mesh:Size:XEnd': 40 });
		expect(numberLeaf('Transmitter:Position:X').validator.start).toEqual(bad('Position is restricted to the model size 0 to 40 mm'));
	});
});

describe('values that are not finite numbers', () => {
	// Every range and cross-node rule calls them invalid, with its own message.
	it.each([
		['Method:Mesh:Size:XIncrement', NaN, ZERO],
		['Method:Mesh:Size:XIncrement', Infinity, ZERO],
		['Method:Mesh:Size:XIncrement', -Infinity, INCREMENT_NEGATIVE],
		['Method:Mesh:Weld:SNRatio:Diameter', NaN, 'Diameter is restricted to model size 60 x 40 mm'],
		['Method:Mesh:Weld:SNRatio:Diameter', -Infinity, 'Diameter can not be negative'],
		['Transmitter:Spectrum:Bandwidth', NaN, BANDWIDTH_RANGE],
		['Transmitter:Position:X', NaN, 'Position is restricted to the model size 0 to 60 mm'],
		['Receiver:Separation:Y', NaN, 'Separation is restricted to the model size -20 to 20 mm'],
		['Defect:Position:X', NaN, 'Position is restricted to the model size 0 to 60 mm'],
		['Method:Calibration:Depth', NaN, 'Depth is restricted to 200 mm'],
		['Transmitter:Spectrum:Frequency', NaN, 'Frequency is restricted from 1 to 12 MHz']
	])('%s at %s', (path, value, message) => {
		expect(verdictFor(path, value)).toEqual(bad(message));
	});

	it('calls a NaN calibration depth invalid under a backwall too', () => {
		setValues({ 'Defect:Surfaces:Backwall:Enabled': true });
		expect(verdictFor('Method:Calibration:Depth', NaN)).toEqual(bad('Depth is restricted to backwall depth'));
	});

	it('calls a text that slipped into a value invalid rather than comparing it', () => {
		expect(ValidationRules.TransmitterSpectrumFrequency('5' as unknown as number)).toEqual(bad('Frequency is restricted from 1 to 12 MHz'));
		expect(ValidationRules.MethodMeshSizeXIncrement('2' as unknown as number)).toEqual(bad(ZERO));
	});
});

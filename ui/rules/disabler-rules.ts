// Every enable rule as one table: the leaf it switches off, its controlling node and the test on
// that node's value. A bound rule's name is its leaf's path without the colons. Seven more rules
// are written but bound to no node; they are kept, unbound, with the names they carry.
import type { Disabler } from '$model';
import { activeValue } from './verdict';

type Test = (value: unknown) => boolean;

/** The controlling choice equals one of `values`; a value outside the options disables nothing. */
const oneOf =
	(...values: number[]): Test =>
	(value) =>
		values.some((v) => v === value);
const on: Test = (value) => value === true;
const off: Test = (value) => value === false;

const SYMMETRY = 'Method:Material:Symmetry';
const TX_TECHNIQUE = 'Method:UTTechnique:Transmitter';
const CALIBRATION = 'Method:Calibration:Type';
const WELD = 'Method:Mesh:Weld:Type';
const TIME_WINDOW = 'Method:TimeWindow:Type';
const TX_AUTO_ELEMENTS = 'Transmitter:ShapeandElements:AutoNumElements';
const SPECTRUM = 'Transmitter:Spectrum:Type';
const TX_FOCUS = 'Transmitter:Focus:Type';
const RX_FOCUS = 'Receiver:Focus:Type';
const VARIANT = 'Defect:Specification:Variant';
const CIRCULAR = 'Defect:Specification:CircularProperties:Variant';
const BACKWALL = 'Defect:Surfaces:Backwall:Enabled';
const ROUGHNESS = 'Defect:Surfaces:Roughness:Enabled';

type Row = readonly [leaf: string, control: string, test: Test];

// prettier-ignore
const BOUND: readonly Row[] = [
	// Symmetry: 2 Isotropic, 4 Transversaly Isotropic, -2 Orthotropic
	['Method:Material:Constants:C11', SYMMETRY, oneOf(2)],
	['Method:Material:Constants:C22', SYMMETRY, oneOf(2, 4)],
	['Method:Material:Constants:C33', SYMMETRY, oneOf(2)],
	['Method:Material:Constants:C12', SYMMETRY, oneOf(2)],
	['Method:Material:Constants:C13', SYMMETRY, oneOf(2)],
	['Method:Material:Constants:C23', SYMMETRY, oneOf(2, 4)],
	['Method:Material:Constants:C44', SYMMETRY, oneOf(2)],
	['Method:Material:Constants:C55', SYMMETRY, oneOf(2, 4)],
	['Method:Material:Constants:C66', SYMMETRY, oneOf(2)],
	['Method:Material:Eulers:Phi', SYMMETRY, oneOf(2)],
	['Method:Material:Eulers:Theta', SYMMETRY, oneOf(2)],
	['Method:Material:Eulers:Psi', SYMMETRY, oneOf(2)],
	// Transmitter technique: 2 Contact, 4 Immersion, -2 Phased Array
	['Transmitter:EulerAngles:Phi', TX_TECHNIQUE, oneOf(-2, 2)],
	['Transmitter:EulerAngles:Theta', TX_TECHNIQUE, oneOf(-2, 2)],
	['Transmitter:EulerAngles:Psi', TX_TECHNIQUE, oneOf(-2, 2)],
	['Transmitter:FluidSpecification:DensityRatio', TX_TECHNIQUE, oneOf(-2, 2)],
	['Transmitter:FluidSpecification:FluidWavespeed', TX_TECHNIQUE, oneOf(-2, 2)],
	['Transmitter:FluidSpecification:Damping', TX_TECHNIQUE, oneOf(-2, 2)],
	// Calibration: 0 None, 1 Side-drilled Hole, 2 Flat-bottomed Hole
	['Method:Calibration:Diameter', CALIBRATION, oneOf(0)],
	['Method:Calibration:Depth', CALIBRATION, oneOf(0)],
	// Weld: 0 None, 1 Regular Weld, 2 Control Volume
	['Method:Mesh:Weld:Parameters:InputEnergy', WELD, oneOf(0)],
	['Method:Mesh:Weld:Parameters:InitialTemperature', WELD, oneOf(0)],
	['Method:Mesh:Weld:Parameters:HeatEfficiency', WELD, oneOf(0)],
	['Method:Mesh:Weld:Geometry:B1', WELD, oneOf(0)],
	['Method:Mesh:Weld:Geometry:B2', WELD, oneOf(0)],
	['Method:Mesh:Weld:Geometry:B3', WELD, oneOf(0)],
	['Method:Mesh:Weld:Geometry:T1', WELD, oneOf(0)],
	['Method:Mesh:Weld:Geometry:T2', WELD, oneOf(0)],
	['Method:Mesh:Weld:Properties:SpecificHeat', WELD, oneOf(0)],
	['Method:Mesh:Weld:Properties:InitialGrainSize', WELD, oneOf(0)],
	['Method:Mesh:Weld:Properties:Density', WELD, oneOf(0)],
	['Method:Mesh:Weld:Properties:MeltingTemperature', WELD, oneOf(0)],
	['Method:Mesh:Weld:Properties:TemperatureDiffusivity', WELD, oneOf(0)],
	['Method:Mesh:Weld:Properties:ActivationEnergy', WELD, oneOf(0)],
	['Method:Mesh:Weld:Properties:ExponentialGrowthConstant', WELD, oneOf(0)],
	['Method:Mesh:Weld:Properties:GrainBoundaryEnergyConstant', WELD, oneOf(0)],
	['Method:Mesh:Weld:SNRatio:Diameter', WELD, oneOf(0)],
	['Method:Mesh:Weld:SNRatio:Depth', WELD, oneOf(0)],
	['Method:Mesh:Weld:ControlVolume:XStart', WELD, oneOf(0, 1)],
	['Method:Mesh:Weld:ControlVolume:XEnd', WELD, oneOf(0, 1)],
	['Method:Mesh:Weld:ControlVolume:YStart', WELD, oneOf(0, 1)],
	['Method:Mesh:Weld:ControlVolume:YEnd', WELD, oneOf(0, 1)],
	['Method:Mesh:Weld:ControlVolume:Depth', WELD, oneOf(0, 1)],
	['Method:Mesh:Weld:ControlVolume:Thickness', WELD, oneOf(0, 1)],
	['Method:Mesh:Weld:ControlVolume:GrainSize', WELD, oneOf(0, 1)],
	['Method:Mesh:Weld:ControlVolume:Initial', WELD, oneOf(0, 1)],
	// Time window: 1 Automatic, 2 All Positions, 3 Specific Diffraction Point
	['Method:TimeWindow:Start', TIME_WINDOW, oneOf(1)],
	['Method:TimeWindow:End', TIME_WINDOW, oneOf(1)],
	['Method:TimeWindow:Increment', TIME_WINDOW, oneOf(1)],
	['Method:TimeWindow:Depth', TIME_WINDOW, oneOf(1)],
	['Method:TimeWindow:X', TIME_WINDOW, oneOf(1)],
	['Method:TimeWindow:Y', TIME_WINDOW, oneOf(1)],
	// The transmitter's element counts are worked out while its auto switch is on
	['Transmitter:ShapeandElements:X:Elements', TX_AUTO_ELEMENTS, on],
	['Transmitter:ShapeandElements:Y:Elements', TX_AUTO_ELEMENTS, on],
	// Spectrum: -1 Cosine Square, 1 Monochromatic, 0 Input Spectrum
	['Transmitter:Spectrum:Frequency', SPECTRUM, oneOf(0)],
	['Transmitter:Spectrum:Input:F1', SPECTRUM, oneOf(-1, 1)],
	['Transmitter:Spectrum:Input:F2', SPECTRUM, oneOf(-1, 1)],
	['Transmitter:Spectrum:Input:F3', SPECTRUM, oneOf(-1, 1)],
	['Transmitter:Spectrum:Input:F4', SPECTRUM, oneOf(-1, 1)],
	['Transmitter:Spectrum:Input:HeightatF2AF', SPECTRUM, oneOf(-1, 1)],
	['Transmitter:Spectrum:Input:HeightatF3BF', SPECTRUM, oneOf(-1, 1)],
	// Focus: 0 Unfocused, 10 Line Focused, 20 Point Focused
	['Transmitter:Focus:FocalDistance', TX_FOCUS, oneOf(0)],
	['Receiver:Focus:FocalDistance', RX_FOCUS, oneOf(0)],
	// Defect kind: 1 Spherical Cavity, 2 Elastic Spherical Inclusion, 3 Circular Crack, 4 Spheroidal
	// Cavity, 5 Rectangular Crack, 7 Strip-like Crack, 8 Side Drilled Hole, 19 Surface Breaking
	// Strip-like Crack
	['Defect:Position:Y', VARIANT, oneOf(8)],
	['Defect:Specification:Measurement:Diameter', VARIANT, oneOf(4, 5, 7, 19)],
	['Defect:Specification:Measurement:CentreDepth', VARIANT, oneOf(19)],
	['Defect:Specification:Measurement:DiameterParallel', VARIANT, oneOf(1, 2, 3, 5, 7, 8, 19)],
	['Defect:Specification:Measurement:DiameterPerpendicular', VARIANT, oneOf(1, 2, 3, 5, 7, 8, 19)],
	['Defect:Specification:Measurement:Height', VARIANT, oneOf(1, 2, 3, 8)],
	['Defect:Specification:Measurement:Length', VARIANT, oneOf(1, 2, 3, 4, 7, 8, 19)],
	['Defect:Specification:Angles:Tilt', VARIANT, oneOf(1, 2, 5, 7, 8, 19)],
	['Defect:Specification:Angles:Skew', VARIANT, oneOf(1, 2, 5, 7, 8, 19)],
	['Defect:Specification:Angles:TiltCrack', VARIANT, oneOf(1, 2, 3, 4, 8)],
	['Defect:Specification:InclusionProperties:RelativeDensity', VARIANT, oneOf(1, 3, 4, 5, 7, 8, 19)],
	['Defect:Specification:InclusionProperties:LongitudinalWavespeed', VARIANT, oneOf(1, 3, 4, 5, 7, 8, 19)],
	['Defect:Specification:InclusionProperties:TransversalWavespeed', VARIANT, oneOf(1, 3, 4, 5, 7, 8, 19)],
	// Circular crack: 1 Open, 2 Fluid Filled, 3 Partly Closed
	['Defect:Specification:CircularProperties:StressQuotient', CIRCULAR, oneOf(1, 2)],
	['Defect:Specification:CircularProperties:ContactDiameter', CIRCULAR, oneOf(1, 2)],
	// Surfaces near the defect
	['Defect:Surfaces:Backwall:Depth', BACKWALL, off],
	['Defect:Surfaces:Backwall:TiltHorizontal', BACKWALL, off],
	['Defect:Surfaces:Roughness:RMSHeight', ROUGHNESS, off],
	['Defect:Surfaces:Roughness:CorrelationLength', ROUGHNESS, off],
];

type UnboundRow = readonly [name: string, control: string, test: Test];

// Written for "Method:UTTechnique:Receiver", the receiver's Euler angles, "Method:Mesh:Weld:SNRatio:ofSDH"
// and the receiver's element counts; bound to none of them, so those nodes stay enabled.
// prettier-ignore
const UNBOUND: readonly UnboundRow[] = [
	['MethodUTTechniqueReceiver', 'Method:UTTechnique:ProbeType', oneOf(1)],
	['RecieverEulerAnglesPhi', 'Method:UTTechnique:Receiver', oneOf(-2, 2)],
	['RecieverEulerAnglesTheta', 'Method:UTTechnique:Receiver', oneOf(-2, 2)],
	['RecieverEulerAnglesPsi', 'Method:UTTechnique:Receiver', oneOf(-2, 2)],
	['MethodMeshWeldSNRatioofSDH', WELD, oneOf(0)],
	['ReceiverShapeandElementsXElements', 'Receiver:ShapeandElements:AutoNumElements', on],
	['ReceiverShapeandElementsYElements', 'Receiver:ShapeandElements:AutoNumElements', on],
];

const rule =
	(control: string, test: Test): Disabler =>
	() =>
		test(activeValue(control));

/** Every enable rule by name, the bound ones first in table order, then the seven unbound ones. */
export const DisablerRules: Readonly<Record<string, Disabler>> = Object.freeze(
	Object.fromEntries([
		...BOUND.map(([leaf, control, test]) => [leaf.replaceAll(':', ''), rule(control, test)] as const),
		...UNBOUND.map(([name, control, test]) => [name, rule(control, test)] as const)
	])
);

/** Parameter path → name of the enable rule bound there, in table order. */
export const DISABLER_BINDINGS: ReadonlyMap<string, string> = new Map(
	BOUND.map(([leaf]) => [leaf, leaf.replaceAll(':', '')] as const)
);

// Every validation rule, with the parameter paths it is bound to, as one table in tree order.
// Fixed ranges and accept-all rules are data; the rules that also read other nodes are a few small
// factories below. A value that is not a finite number fails every range and cross-node rule with
// that rule's message: a NaN would otherwise slip through every comparison as valid.
import { numberText, type ValidationFunction } from '$model';
import { activeNumber, activeValue, invalid, judged, valid } from './verdict';

/** Valid from `lower` to `upper`, both included; the one message serves both sides. */
function range(lower: number, upper: number, message: string): ValidationFunction {
	return (value) => {
		const v = judged(value);
		return Number.isFinite(v) && v >= lower && v <= upper ? valid() : invalid(message);
	};
}

const acceptAll: ValidationFunction = () => valid();

const BACKWALL_ENABLED = 'Defect:Surfaces:Backwall:Enabled';
const BACKWALL_DEPTH = 'Defect:Surfaces:Backwall:Depth';
const FREQUENCY = 'Transmitter:Spectrum:Frequency';
const meshStart = (axis: Axis) => `Method:Mesh:Size:${axis}Start`;
const meshEnd = (axis: Axis) => `Method:Mesh:Size:${axis}End`;

type Axis = 'X' | 'Y';

/** Bounded by the backwall's depth while the backwall is on, else by 200 mm. */
function calibrationDepth(): ValidationFunction {
	return (value) => {
		const v = judged(value);
		if (activeValue(BACKWALL_ENABLED) === true) {
			const message = 'Depth is restricted to backwall depth';
			return !Number.isFinite(v) || v < 0 || v > activeNumber(BACKWALL_DEPTH) ? invalid(message) : valid();
		}
		return !Number.isFinite(v) || v < 0 || v > 200 ? invalid('Depth is restricted to 200 mm') : valid();
	};
}

/** The mesh step must point from the axis's start to its end and cannot be zero. */
function meshIncrement(axis: Axis): ValidationFunction {
	const zero = 'Increment cannot be zero';
	return (value) => {
		const v = judged(value);
		const s = activeNumber(meshStart(axis));
		const e = activeNumber(meshEnd(axis));
		if (v < 0 && s <= e) return invalid(`Increment is negative, ${axis}Start must be greater than ${axis}End`);
		if (v > 0 && s >= e) return invalid(`Increment is positive, ${axis}Start must be less than ${axis}End`);
		// The exact zero test: an emptied input is not zero here and passes. NaN, which has no
		// direction to check, fails here too.
		if (value === 0 || !Number.isFinite(v)) return invalid(zero);
		return valid();
	};
}

/** The S/N ratio hole must fit in the mesh both ways and cannot be negative. */
function snRatioDiameter(): ValidationFunction {
	return (value) => {
		const n = Math.abs(activeNumber(meshEnd('X')) - activeNumber(meshStart('X')));
		const o = Math.abs(activeNumber(meshEnd('Y')) - activeNumber(meshStart('Y')));
		const tooLarge = `Diameter is restricted to model size ${numberText(n)} x ${numberText(o)} mm`;
		const v = judged(value);
		if (v > n || v > o) return invalid(tooLarge);
		if (v < 0) return invalid('Diameter can not be negative');
		if (!Number.isFinite(v)) return invalid(tooLarge);
		return valid();
	};
}

/** Within 0.5 to 12 MHz and not above the frequency's start value. */
function bandwidth(): ValidationFunction {
	return (value) => {
		const v = judged(value);
		if (!Number.isFinite(v) || v < 0.5 || v > 12) return invalid('Bandwidth is restricted from 0.5 to 12 MHz');
		if (v > activeNumber(FREQUENCY)) {
			return invalid(
				'Bandwidth is higher than frequency, please change the bandwidth so it is lower than the frequency. ' +
					'Running the simulation with this configuration will result in a calculation error.'
			);
		}
		return valid();
	};
}

/**
 * A band centred on 0 as wide as the mesh along `axis`, wherever the mesh lies; the message names
 * the mesh's own bounds. `what` is "Position" or "Separation".
 */
function centredBand(axis: Axis, what: string): ValidationFunction {
	return (value) => {
		const s = activeNumber(meshStart(axis));
		const e = activeNumber(meshEnd(axis));
		const half = Math.abs(e - s) / 2;
		const v = judged(value);
		if (!Number.isFinite(v) || v > half || v < -half) {
			return invalid(`${what} is restricted to the model size ${numberText(s)} to ${numberText(e)} mm`);
		}
		return valid();
	};
}

/** Inside the mesh along `axis`, bounds included, whichever way the mesh runs. */
function withinMesh(axis: Axis): ValidationFunction {
	return (value) => {
		const s = activeNumber(meshStart(axis));
		const e = activeNumber(meshEnd(axis));
		const v = judged(value);
		const outside = !Number.isFinite(v) || (s > e ? v > s || v < e : v > e || v < s);
		return outside ? invalid(`Position is restricted to the model size ${numberText(s)} to ${numberText(e)} mm`) : valid();
	};
}

const CONSTANTS = 'Constants must be between 0 and 1220 GPa';
const MATERIAL_ANGLES = 'Angles are restricted from -90 to +90 degrees';
const MESH_SIZE = 'Size is restricted from -120mm to +120mm';
const TIME = 'Size is restricted from 0 to 100us';
const FREQUENCY_RANGE = 'Frequency range is restricted from 1 to 12 MHz';
const HEIGHT = 'Height is restricted from 0 to 100%';
const TILT_90 = 'Tilt is restricted from -90 to 90 degrees';

type Row = readonly [name: string, paths: string | readonly string[], rule: ValidationFunction];

// prettier-ignore
const VALIDATION_TABLE: readonly Row[] = [
	// Method: test block material
	['MethodMaterialMetalPropertiesLongitudinalVelocity', 'Method:Material:MetalProperties:LongitudinalVelocity', range(213, 12890, 'Longitudinal velocity must be between 213 and 12890 m/s')],
	['MethodMaterialMetalPropertiesTransversalVelocity', 'Method:Material:MetalProperties:TransversalVelocity', range(213, 8880, 'Transversal velocity must be between 213 and 8880 m/s')],
	['MethodMaterialMetalPropertiesDamping', 'Method:Material:MetalProperties:Damping', range(0, 1, 'Damping is restricted from 0 to 1 (%)')],
	['MethodMaterialConstantsC11', 'Method:Material:Constants:C11', range(0, 1220, CONSTANTS)],
	['MethodMaterialConstantsC22', 'Method:Material:Constants:C22', range(0, 1220, CONSTANTS)],
	['MethodMaterialConstantsC33', 'Method:Material:Constants:C33', range(0, 1220, CONSTANTS)],
	['MethodMaterialConstantsC12', 'Method:Material:Constants:C12', range(0, 1220, CONSTANTS)],
	['MethodMaterialConstantsC13', 'Method:Material:Constants:C13', range(0, 1220, CONSTANTS)],
	['MethodMaterialConstantsC23', 'Method:Material:Constants:C23', range(0, 1220, CONSTANTS)],
	['MethodMaterialConstantsC44', 'Method:Material:Constants:C44', range(0, 1220, CONSTANTS)],
	['MethodMaterialConstantsC55', 'Method:Material:Constants:C55', range(0, 1220, CONSTANTS)],
	['MethodMaterialConstantsC66', 'Method:Material:Constants:C66', range(0, 1220, CONSTANTS)],
	['MethodMaterialEulersPhi', 'Method:Material:Eulers:Phi', range(-90, 90, MATERIAL_ANGLES)],
	['MethodMaterialEulersTheta', 'Method:Material:Eulers:Theta', range(-90, 90, MATERIAL_ANGLES)],
	['MethodMaterialEulersPsi', 'Method:Material:Eulers:Psi', range(-90, 90, MATERIAL_ANGLES)],
	// Method: calibration
	['MethodCalibrationDiameter', 'Method:Calibration:Diameter', range(0, 60, 'Diameter is restricted to 60mm or less')],
	['MethodCalibrationDepth', 'Method:Calibration:Depth', calibrationDepth()],
	// Method: scan mesh
	['MethodMeshSize', ['Method:Mesh:Size:XStart', 'Method:Mesh:Size:XEnd', 'Method:Mesh:Size:YStart', 'Method:Mesh:Size:YEnd'], range(-120, 120, MESH_SIZE)],
	['MethodMeshSizeXIncrement', 'Method:Mesh:Size:XIncrement', meshIncrement('X')],
	['MethodMeshSizeYIncrement', 'Method:Mesh:Size:YIncrement', meshIncrement('Y')],
	// Method: weld
	['MethodMeshWeldParametersInputEnergy', 'Method:Mesh:Weld:Parameters:InputEnergy', range(0, 10000, 'Energy is restricted from 0 to 10000 J')],
	['MethodMeshWeldParametersInitialTemperature', 'Method:Mesh:Weld:Parameters:InitialTemperature', range(0, 1000, 'Temperature is restricted from 0 to 1000 C')],
	['MethodMeshWeldParametersHeatEfficiency', 'Method:Mesh:Weld:Parameters:HeatEfficiency', range(0, 1, 'Efficiency is restricted from 0 to 1')],
	['MethodMeshWeldGeometryB1', 'Method:Mesh:Weld:Geometry:B1', range(0, 1000, 'B1 is restricted from 0 to 1000 mm')],
	['MethodMeshWeldGeometryB2', 'Method:Mesh:Weld:Geometry:B2', range(0, 1000, 'B2 is restricted from 0 to 1000 mm')],
	['MethodMeshWeldGeometryB3', 'Method:Mesh:Weld:Geometry:B3', range(0, 1000, 'B3 is restricted from 0 to 1000 mm')],
	['MethodMeshWeldGeometryT1', 'Method:Mesh:Weld:Geometry:T1', range(0, 1000, 'T1 is restricted from 0 to 1000 mm')],
	['MethodMeshWeldGeometryT2', 'Method:Mesh:Weld:Geometry:T2', range(0, 1000, 'T2 is restricted from 0 to 1000 mm')],
	['MethodMeshWeldPropertiesSpecificHeat', 'Method:Mesh:Weld:Properties:SpecificHeat', range(0, 10000, 'Specific heat is restricted from 0 to 10000 J/kgK')],
	['MethodMeshWeldPropertiesInitialGrainSize', 'Method:Mesh:Weld:Properties:InitialGrainSize', range(0, 10000, 'Grain size is restricted from 0 to 10000 mm')],
	['MethodMeshWeldPropertiesDensity', 'Method:Mesh:Weld:Properties:Density', range(0, 10000, 'Density is restricted from 0 to 10000 kg/m3')],
	['MethodMeshWeldPropertiesMeltingTemperature', 'Method:Mesh:Weld:Properties:MeltingTemperature', range(0, 10000, 'Melting temperature is restricted from 0 to 10000 C')],
	['MethodMeshWeldPropertiesTemperatureDiffusivity', 'Method:Mesh:Weld:Properties:TemperatureDiffusivity', range(0, 1, 'Temperature diffusivity is restricted from 0 to 1')],
	['MethodMeshWeldPropertiesActivationEnergy', 'Method:Mesh:Weld:Properties:ActivationEnergy', range(0, 10000, 'Activation energy is restricted from 0 to 10000 J/mol')],
	['MethodMeshWeldPropertiesExponentialGrowthConstant', 'Method:Mesh:Weld:Properties:ExponentialGrowthConstant', range(0, 1, 'Exponential growth constant is restricted from 0 to 1')],
	['MethodMeshWeldPropertiesGrainBoundaryEnergyConstant', 'Method:Mesh:Weld:Properties:GrainBoundaryEnergyConstant', range(0, 1, 'Grain boundary energy constant is restricted from 0 to 1')],
	['MethodMeshWeldControlVolumeXStart', 'Method:Mesh:Weld:ControlVolume:XStart', range(-120, 120, MESH_SIZE)],
	['MethodMeshWeldControlVolumeXEnd', 'Method:Mesh:Weld:ControlVolume:XEnd', range(-120, 120, MESH_SIZE)],
	['MethodMeshWeldControlVolumeYStart', 'Method:Mesh:Weld:ControlVolume:YStart', range(-120, 120, MESH_SIZE)],
	['MethodMeshWeldControlVolumeYEnd', 'Method:Mesh:Weld:ControlVolume:YEnd', range(-120, 120, MESH_SIZE)],
	['MethodMeshWeldControlVolumeDepth', 'Method:Mesh:Weld:ControlVolume:Depth', range(0, 200, 'Depth is restricted from 0 to 200')],
	['MethodMeshWeldControlVolumeThickness', 'Method:Mesh:Weld:ControlVolume:Thickness', range(0, 200, 'Thickness is restricted from 0 to 200')],
	['MethodMeshWeldControlVolumeGrainSize', 'Method:Mesh:Weld:ControlVolume:GrainSize', range(0, 200, 'Grain size is restricted from 0 to 200')],
	['MethodMeshWeldControlVolumeInitial', 'Method:Mesh:Weld:ControlVolume:Initial', range(0, 200, 'Initial is restricted from 0 to 200')],
	['MethodMeshWeldSNRatioPercentOfSDH', 'Method:Mesh:Weld:SNRatio:ofSDH', range(0, 100, 'SN ratio is restricted from 0% to 100%')],
	['MethodMeshWeldSNRatioDiameter', 'Method:Mesh:Weld:SNRatio:Diameter', snRatioDiameter()],
	['MethodMeshWeldSNRatioDepth', 'Method:Mesh:Weld:SNRatio:Depth', range(0, 200, 'Depth is restricted from 0 to 200 mm')],
	// Method: time window
	['MethodTimeWindowStart', 'Method:TimeWindow:Start', range(0, 100, TIME)],
	['MethodTimeWindowEnd', 'Method:TimeWindow:End', range(0, 100, TIME)],
	['MethodTimeWindowIncrement', 'Method:TimeWindow:Increment', range(0, 1, 'Increment is restricted from 0 to 1 steps')],
	['MethodTimeWindowDepth', 'Method:TimeWindow:Depth', range(0, 200, 'Depth is restricted from 0 to 200')],
	['MethodTimeWindowX', 'Method:TimeWindow:X', range(-120, 120, MESH_SIZE)],
	['MethodTimeWindowY', 'Method:TimeWindow:Y', range(-120, 120, MESH_SIZE)],

	// Transmitter
	['TransmitterShapeAndElementsXLength', 'Transmitter:ShapeandElements:X:Length', acceptAll],
	['TransmitterShapeAndElementsXElements', 'Transmitter:ShapeandElements:X:Elements', acceptAll],
	['TransmitterShapeAndElementsXGap', 'Transmitter:ShapeandElements:X:Gap', acceptAll],
	['TransmitterShapeAndElementsYLength', 'Transmitter:ShapeandElements:Y:Length', acceptAll],
	['TransmitterShapeAndElementsYElements', 'Transmitter:ShapeandElements:Y:Elements', acceptAll],
	['TransmitterShapeAndElementsYGap', 'Transmitter:ShapeandElements:Y:Gap', acceptAll],
	['TransmitterSpectrumFrequency', 'Transmitter:Spectrum:Frequency', range(1, 12, 'Frequency is restricted from 1 to 12 MHz')],
	['TransmitterSpectrumBandwidth', 'Transmitter:Spectrum:Bandwidth', bandwidth()],
	['TransmitterSpectrumInputF1', 'Transmitter:Spectrum:Input:F1', range(1, 12, FREQUENCY_RANGE)],
	['TransmitterSpectrumInputF2', 'Transmitter:Spectrum:Input:F2', range(1, 12, FREQUENCY_RANGE)],
	['TransmitterSpectrumInputF3', 'Transmitter:Spectrum:Input:F3', range(1, 12, FREQUENCY_RANGE)],
	['TransmitterSpectrumInputF4', 'Transmitter:Spectrum:Input:F4', range(1, 12, FREQUENCY_RANGE)],
	['TransmitterSpectrumInputHeightatF2AF', 'Transmitter:Spectrum:Input:HeightatF2AF', range(0, 100, HEIGHT)],
	['TransmitterSpectrumInputHeightatF3BF', 'Transmitter:Spectrum:Input:HeightatF3BF', range(0, 100, HEIGHT)],
	['TransmitterFocusFocalDistance', 'Transmitter:Focus:FocalDistance', acceptAll],
	['TransmitterPositionX', 'Transmitter:Position:X', centredBand('X', 'Position')],
	['TransmitterPositionY', 'Transmitter:Position:Y', centredBand('Y', 'Position')],
	['TransmitterBeamAnglesAngle', 'Transmitter:BeamAngles:Angle', acceptAll],
	['TransmitterBeamAnglesSkewAngle', 'Transmitter:BeamAngles:SkewAngle', acceptAll],
	['TransmitterWedgeLongitudinalWavespeed', 'Transmitter:Wedge:LongitudinalWavespeed', acceptAll],
	['TransmitterWedgeTransversalWavespeed', 'Transmitter:Wedge:TransversalWavespeed', acceptAll],
	['TransmitterWedgeDensity', 'Transmitter:Wedge:Density', acceptAll],
	['TransmitterWedgeAngle', 'Transmitter:Wedge:Angle', acceptAll],
	['TransmitterWedgeWidth', 'Transmitter:Wedge:Width', acceptAll],
	['TransmitterEulerAnglesPhi', 'Transmitter:EulerAngles:Phi', range(-180, 180, 'Phi is restricted from -180 to 180 degrees')],
	['TransmitterEulerAnglesTheta', 'Transmitter:EulerAngles:Theta', range(-180, 180, 'Theta is restricted from -180 to 180 degrees')],
	['TransmitterEulerAnglesPsi', 'Transmitter:EulerAngles:Psi', range(-180, 180, 'Psi is restricted from -180 to 180 degrees')],
	['TransmitterFluidSpecificationDensityRatio', 'Transmitter:FluidSpecification:DensityRatio', acceptAll],
	['TransmitterFluidSpecificationFluidWavespeed', 'Transmitter:FluidSpecification:FluidWavespeed', acceptAll],
	['TransmitterFluidSpecificationDamping', 'Transmitter:FluidSpecification:Damping', acceptAll],
	['TransmitterCouplant', 'Transmitter:Couplant', acceptAll],
	['TransmitterDistanceProbeSurface', 'Transmitter:DistanceProbeSurface', acceptAll],

	// Receiver
	['ReceiverShapeAndElementsXLength', 'Receiver:ShapeandElements:X:Length', acceptAll],
	['ReceiverShapeAndElementsXElements', 'Receiver:ShapeandElements:X:Elements', acceptAll],
	['ReceiverShapeAndElementsXGap', 'Receiver:ShapeandElements:X:Gap', acceptAll],
	['ReceiverShapeAndElementsYLength', 'Receiver:ShapeandElements:Y:Length', acceptAll],
	['ReceiverShapeAndElementsYElements', 'Receiver:ShapeandElements:Y:Elements', acceptAll],
	['ReceiverShapeAndElementsYGap', 'Receiver:ShapeandElements:Y:Gap', acceptAll],
	['ReceiverFocusFocalDistance', 'Receiver:Focus:FocalDistance', acceptAll],
	['ReceiverSeparationX', 'Receiver:Separation:X', centredBand('X', 'Separation')],
	['ReceiverSeparationY', 'Receiver:Separation:Y', centredBand('Y', 'Separation')],
	['ReceiverBeamAnglesAngle', 'Receiver:BeamAngles:Angle', acceptAll],
	['ReceiverBeamAnglesSkewAngle', 'Receiver:BeamAngles:SkewAngle', acceptAll],
	['ReceiverWedgeLongitudinalWavespeed', 'Receiver:Wedge:LongitudinalWavespeed', acceptAll],
	['ReceiverWedgeTransversalWavespeed', 'Receiver:Wedge:TransversalWavespeed', acceptAll],
	['ReceiverWedgeDensity', 'Receiver:Wedge:Density', acceptAll],
	['ReceiverWedgeAngle', 'Receiver:Wedge:Angle', acceptAll],
	['ReceiverWedgeWidth', 'Receiver:Wedge:Width', acceptAll],
	['ReceiverEulerAnglesPhi', 'Receiver:EulerAngles:Phi', range(-180, 180, 'Phi is restricted from -180 to 180 degrees')],
	['ReceiverEulerAnglesTheta', 'Receiver:EulerAngles:Theta', range(-180, 180, 'Theta is restricted from -180 to 180 degrees')],
	['ReceiverEulerAnglesPsi', 'Receiver:EulerAngles:Psi', range(-180, 180, 'Psi is restricted from -180 to 180 degrees')],
	['ReceiverCouplant', 'Receiver:Couplant', range(0, 1, 'Couplant is restricted from 0 to 1 (0% - 100%)')],
	['ReceiverDistanceProbeSurface', 'Receiver:DistanceProbeSurface', acceptAll],

	// Defect
	['DefectSpecificationMeasurementDiameter', 'Defect:Specification:Measurement:Diameter', acceptAll],
	['DefectSpecificationMeasurementCentreDepth', 'Defect:Specification:Measurement:CentreDepth', acceptAll],
	['DefectSpecificationMeasurementDiameterParallel', 'Defect:Specification:Measurement:DiameterParallel', acceptAll],
	['DefectSpecificationMeasurementDiameterPerpendicular', 'Defect:Specification:Measurement:DiameterPerpendicular', acceptAll],
	['DefectSpecificationMeasurementLength', 'Defect:Specification:Measurement:Length', acceptAll],
	['DefectSpecificationMeasurementHeight', 'Defect:Specification:Measurement:Height', acceptAll],
	['DefectSpecificationAnglesTilt', 'Defect:Specification:Angles:Tilt', range(-180, 180, 'Tilt is restricted from -180 to 180 degrees')],
	['DefectSpecificationAnglesSkew', 'Defect:Specification:Angles:Skew', range(-180, 180, 'Skew is restricted from -180 to 180 degrees')],
	['DefectSpecificationAnglesTiltCrack', 'Defect:Specification:Angles:TiltCrack', range(-90, 90, TILT_90)],
	['DefectSpecificationInclusionPropertiesRelativeDensity', 'Defect:Specification:InclusionProperties:RelativeDensity', acceptAll],
	['DefectSpecificationInclusionPropertiesLongitudinalWavespeed', 'Defect:Specification:InclusionProperties:LongitudinalWavespeed', range(213, 12890, 'Longitudinal wavespeed is restricted from 213 to 12890 m/s')],
	['DefectSpecificationInclusionPropertiesTransversalWavespeed', 'Defect:Specification:InclusionProperties:TransversalWavespeed', range(0, 12890, 'Transversal wavespeed is restricted from 0 to 12890 m/s')],
	['DefectSpecificationInclusionPropertiesDamping', 'Defect:Specification:InclusionProperties:Damping', range(0, 1, 'Damping is restricted from 0 to 1 (0% - 100%)')],
	['DefectSpecificationCircularPropertiesStressQuotient', 'Defect:Specification:CircularProperties:StressQuotient', range(0, 1, 'Stress Quotient is restricted from 0 to 1 (0% - 100%)')],
	['DefectSpecificationCircularPropertiesContactDiameter', 'Defect:Specification:CircularProperties:ContactDiameter', acceptAll],
	['DefectPositionX', 'Defect:Position:X', withinMesh('X')],
	['DefectPositionY', 'Defect:Position:Y', withinMesh('Y')],
	['DefectSurfacesBackwallDepth', 'Defect:Surfaces:Backwall:Depth', acceptAll],
	['DefectSurfacesBackwallTiltHorizontal', 'Defect:Surfaces:Backwall:TiltHorizontal', range(-90, 90, TILT_90)],
	['DefectSurfacesRoughnessRMSHeight', 'Defect:Surfaces:Roughness:RMSHeight', acceptAll],
	['DefectSurfacesRoughnessCorrelationLength', 'Defect:Surfaces:Roughness:CorrelationLength', acceptAll],
];

/** Every validation rule by name. */
export const ValidationRules: Readonly<Record<string, ValidationFunction>> = Object.freeze(
	Object.fromEntries(VALIDATION_TABLE.map(([name, , rule]) => [name, rule]))
);

/** Parameter path → name of the rule bound there, in table order. */
export const VALIDATION_BINDINGS: ReadonlyMap<string, string> = new Map(
	VALIDATION_TABLE.flatMap(([name, paths]) => (typeof paths === 'string' ? [paths] : paths).map((path) => [path, name] as const))
);

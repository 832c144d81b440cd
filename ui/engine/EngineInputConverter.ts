// Turns a serialized set-up into the engine's codes. Reads nothing but the given map and the
// active project's accuracy; no value is range-checked here (the rules only advise).
import type { SerializedTree } from './project';
import { projectStore } from './project';
import type { EngineParameters, Pair } from './EngineParameters';

const TX = 'Transmitter_';
const RX = 'Receiver_';
// Options of the technique choices; 2 is contact.
const IMMERSION = 4;
const PHASED_ARRAY = -2;

/** Reads entries of a serialized tree by key; every bad entry is reported by its key. */
class TreeReader {
	constructor(private readonly tree: SerializedTree) {}

	private parse(key: string): unknown {
		const text = this.tree[key];
		if (typeof text !== 'string') throw new Error(`Cannot read ${key}: the entry is missing`);
		try {
			return JSON.parse(text);
		} catch (e) {
			throw new Error(`Cannot read ${key}: ${e instanceof Error ? e.message : String(e)}`);
		}
	}

	/** The start value of a number leaf: element 0 of [value, end, increment]. */
	start(key: string): number {
		const v = this.parse(key);
		if (!Array.isArray(v) || typeof v[0] !== 'number') throw new Error(`Cannot read ${key}: not a number range`);
		return v[0];
	}

	/** The option number of a choice leaf. */
	choice(key: string): number {
		const v = this.parse(key);
		if (typeof v !== 'number') throw new Error(`Cannot read ${key}: not a choice value`);
		return v;
	}

	/** The state of a switch leaf. */
	flag(key: string): boolean {
		const v = this.parse(key);
		if (typeof v !== 'boolean') throw new Error(`Cannot read ${key}: not a switch value`);
		return v;
	}

	/** The start values of a probe leaf, transmitter first; speeds are scaled m/s to km/s. */
	pair(suffix: string, scale = 1): Pair {
		return [this.start(TX + suffix) / scale, this.start(RX + suffix) / scale];
	}
}

type Row = [keyof EngineParameters, (r: TreeReader, p: Partial<EngineParameters>) => unknown];

const start = (key: string) => (r: TreeReader) => r.start(key);
const speed = (key: string) => (r: TreeReader) => r.start(key) / 1000;
const choice = (key: string) => (r: TreeReader) => r.choice(key);
const pair = (suffix: string, scale = 1) => (r: TreeReader) => r.pair(suffix, scale);
const probes = (f: (r: TreeReader, probe: string) => number) => (r: TreeReader): Pair => [f(r, TX), f(r, RX)];

/** The surface offset added to the defect variant: first matching rule wins. */
function surfaceOffset(variant: number, backwall: boolean, roughness: boolean): number {
	const crack = variant === 5 || variant === 7;
	if (backwall && roughness && crack) return 30;
	if (!backwall && roughness && crack) return 20;
	if (backwall && variant >= 1 && variant <= 7) return 10;
	return 0;
}

/** The leaf that gives DA for a defect code. */
function daKey(ldty: number): string {
	if ([7, 17, 19, 27, 37].includes(ldty)) return 'Defect_Specification_Measurement_Height';
	if (ldty === 4 || ldty === 14) return 'Defect_Specification_Measurement_DiameterParallel';
	return 'Defect_Specification_Measurement_Diameter';
}

// The fields in the order `convert` fills them.
const ROWS: Row[] = [
	['LS', choice('Method_UTTechnique_ProbeType')],
	['LP', (r) => EngineInputConverter.calculateLP(r.choice(TX + 'Spectrum_Type'))],
	['XS', start('Method_Mesh_Size_XStart')],
	['XE', start('Method_Mesh_Size_XEnd')],
	['XI', start('Method_Mesh_Size_XIncrement')],
	['YS', start('Method_Mesh_Size_YStart')],
	['YE', start('Method_Mesh_Size_YEnd')],
	['YI', start('Method_Mesh_Size_YIncrement')],
	['CP', speed('Method_Material_MetalProperties_LongitudinalVelocity')],
	['CS', speed('Method_Material_MetalProperties_TransversalVelocity')],
	['DBA', start('Method_Material_MetalProperties_Damping')],
	['NFR', choice(TX + 'Spectrum_Type')],
	['FREQ', start(TX + 'Spectrum_Frequency')],
	['BANDW', start(TX + 'Spectrum_Bandwidth')],
	['F1', start(TX + 'Spectrum_Input_F1')],
	['F2', start(TX + 'Spectrum_Input_F2')],
	['F3', start(TX + 'Spectrum_Input_F3')],
	['F4', start(TX + 'Spectrum_Input_F4')],
	['AF', start(TX + 'Spectrum_Input_HeightatF2AF')],
	['BF', start(TX + 'Spectrum_Input_HeightatF3BF')],
	['LTTY', choice('Method_TimeWindow_Type')],
	['TS', start('Method_TimeWindow_Start')],
	['TE', start('Method_TimeWindow_End')],
	['TI', start('Method_TimeWindow_Increment')],
	['XD', start('Method_TimeWindow_X')],
	['YD', start('Method_TimeWindow_Y')],
	['ZD', start('Method_TimeWindow_Depth')],
	[
		'IMODE',
		probes((r, p) =>
			EngineInputConverter.techniqueIMODE(
				r.choice(p === TX ? 'Method_UTTechnique_Transmitter' : 'Method_UTTechnique_Receiver'),
				p === RX,
				r.choice(p + 'Focus_Type'),
				r.choice(p + 'Wave_Type')
			)
		)
	],
	[
		'ISHA',
		probes((r, p) =>
			EngineInputConverter.calculateISHA(r.flag(p + 'ShapeandElements_AutoNumElements'), r.choice(p + 'ShapeandElements_Type'))
		)
	],
	['INSTY', probes((r, p) => (r.flag(p + 'Wave_Suppression') ? 1 : 0))],
	['COUP', pair('Couplant')],
	['PGA', pair('BeamAngles_Angle')],
	['PSI', probes((r, p) => r.start(p + 'BeamAngles_SkewAngle') + 180)],
	['PA', pair('ShapeandElements_X_Length')],
	['PB', pair('ShapeandElements_Y_Length')],
	['NAWX', pair('ShapeandElements_X_Elements')],
	['NAWY', pair('ShapeandElements_Y_Elements')],
	['GAPX', pair('ShapeandElements_X_Gap')],
	['GAPY', pair('ShapeandElements_Y_Gap')],
	['RHOW', pair('Wedge_Density')],
	['CPW', pair('Wedge_LongitudinalWavespeed', 1000)],
	['CSW', pair('Wedge_TransversalWavespeed', 1000)],
	['PCW', pair('Wedge_Width')],
	['GW', pair('Wedge_Angle')],
	['FOC', pair('Focus_FocalDistance')],
	['XSEP', (r) => r.start(TX + 'Position_X') + r.start(RX + 'Separation_X')],
	['YSEP', (r) => r.start(TX + 'Position_Y') + r.start(RX + 'Separation_Y')],
	['PD', pair('DistanceProbeSurface')],
	['RF', start(TX + 'FluidSpecification_DensityRatio')],
	['CF', speed(TX + 'FluidSpecification_FluidWavespeed')],
	['FPHI', pair('EulerAngles_Phi')],
	['FTHE', pair('EulerAngles_Theta')],
	['FPSI', pair('EulerAngles_Psi')],
	['DBF', start(TX + 'FluidSpecification_Damping')],
	[
		'LDTY',
		(r) => {
			const variant = r.choice('Defect_Specification_Variant');
			const backwall = r.flag('Defect_Surfaces_Backwall_Enabled');
			const roughness = r.flag('Defect_Surfaces_Roughness_Enabled');
			return variant + surfaceOffset(variant, backwall, roughness);
		}
	],
	['DZ', start('Defect_Specification_Measurement_CentreDepth')],
	['DA', (r, p) => r.start(daKey(p.LDTY as number))],
	['DB', start('Defect_Specification_Measurement_DiameterPerpendicular')],
	['A', start('Defect_Specification_Measurement_Length')],
	['B', start('Defect_Specification_Measurement_Height')],
	['DRR', start('Defect_Specification_InclusionProperties_RelativeDensity')],
	['CPI', speed('Defect_Specification_InclusionProperties_LongitudinalWavespeed')],
	['CSI', speed('Defect_Specification_InclusionProperties_TransversalWavespeed')],
	['DBI', start('Defect_Specification_InclusionProperties_Damping')],
	['ETHA', start('Defect_Specification_Angles_Tilt')],
	['PHI', start('Defect_Specification_Angles_Skew')],
	['LDC', choice('Defect_Specification_CircularProperties_Variant')],
	['DC', start('Defect_Specification_CircularProperties_StressQuotient')],
	['DAC', start('Defect_Specification_CircularProperties_ContactDiameter')],
	['PS', start('Defect_Specification_Angles_TiltCrack')],
	['ET', start('Defect_Surfaces_Backwall_TiltHorizontal')],
	['BZ', start('Defect_Surfaces_Backwall_Depth')],
	['EPSI', start('Defect_Surfaces_Roughness_RMSHeight')],
	['LZ', start('Defect_Surfaces_Roughness_CorrelationLength')],
	['LCTY', choice('Method_Calibration_Type')],
	['CA', start('Method_Calibration_Diameter')],
	['CZ', start('Method_Calibration_Depth')],
	['IA', () => parseInt(String(projectStore.active?.data.preprocessor.accuracy), 10)],
	['XDEF', start('Defect_Position_X')],
	['YDEF', start('Defect_Position_Y')],
	['WELD', (r) => EngineInputConverter.getWeldName(r.choice('Method_Mesh_Weld_Type'))],
	['B1', start('Method_Mesh_Weld_Geometry_B1')],
	['B2', start('Method_Mesh_Weld_Geometry_B2')],
	['B3', start('Method_Mesh_Weld_Geometry_B3')],
	['T1', start('Method_Mesh_Weld_Geometry_T1')],
	['T2', start('Method_Mesh_Weld_Geometry_T2')],
	['CALB2A', start('Method_Mesh_Weld_SNRatio_ofSDH')],
	['CALB2D', start('Method_Mesh_Weld_SNRatio_Diameter')],
	['CALB2Z', start('Method_Mesh_Weld_SNRatio_Depth')],
	['LQ', start('Method_Mesh_Weld_Parameters_InputEnergy')],
	['T0', start('Method_Mesh_Weld_Parameters_InitialTemperature')],
	['NN', start('Method_Mesh_Weld_Parameters_HeatEfficiency')],
	['CC', start('Method_Mesh_Weld_Properties_SpecificHeat')],
	['D0', start('Method_Mesh_Weld_Properties_InitialGrainSize')],
	['RA', start('Method_Mesh_Weld_Properties_Density')],
	['TMP', start('Method_Mesh_Weld_Properties_MeltingTemperature')],
	['KK', start('Method_Mesh_Weld_Properties_TemperatureDiffusivity')],
	['Q', start('Method_Mesh_Weld_Properties_ActivationEnergy')],
	['AA', start('Method_Mesh_Weld_Properties_ExponentialGrowthConstant')],
	['K0', start('Method_Mesh_Weld_Properties_GrainBoundaryEnergyConstant')],
	['HMT0', start('Method_Mesh_Weld_ControlVolume_Depth')],
	['HMT1', start('Method_Mesh_Weld_ControlVolume_Thickness')],
	['HMX1', start('Method_Mesh_Weld_ControlVolume_XStart')],
	['HMX2', start('Method_Mesh_Weld_ControlVolume_XEnd')],
	['HMY1', start('Method_Mesh_Weld_ControlVolume_YStart')],
	['HMY2', start('Method_Mesh_Weld_ControlVolume_YEnd')],
	['HMD0', start('Method_Mesh_Weld_ControlVolume_GrainSize')],
	['HMD1', start('Method_Mesh_Weld_ControlVolume_Initial')],
	// The dead elements are not part of the set-up; the engine gets "none".
	['DET', () => false],
	['DER', () => false],
	['DEIXYT', () => []],
	['DEIXYR', () => []],
	['NDE', () => [0, 0]]
];

export class EngineInputConverter {
	private constructor() {}

	/** A fresh record of the set-up's engine codes; throws, naming the key, on a missing or bad entry. */
	static convert(tree: SerializedTree): EngineParameters {
		const reader = new TreeReader(tree);
		const record: Partial<EngineParameters> = {};
		for (const [code, read] of ROWS) (record as Record<string, unknown>)[code] = read(reader, record);
		return record as EngineParameters;
	}

	static calculateLP(spectrumType: number): number {
		if (spectrumType === 1) return 3;
		if (spectrumType === 0 || spectrumType === -1) return 1;
		return 0;
	}

	/** Tens digit tells the focus, units digit the wave. */
	static calculateIMODE(focusType: number, waveType: number): number {
		return waveType > 0 ? waveType + focusType : waveType - focusType;
	}

	/**
	 * The probe's IMODE with its technique folded in, so that the engine input takes the layout of
	 * that technique: contact keeps focus plus wave; immersion has no wave digit (the sound enters
	 * through the fluid), 4 or 24 for a transmitter, which knows only unfocused and focused, and
	 * the focus plus 4 for a receiver; a phased array is the contact code negated.
	 */
	static techniqueIMODE(technique: number, receiver: boolean, focusType: number, waveType: number): number {
		if (technique === IMMERSION) return receiver ? focusType + 4 : focusType === 0 ? 4 : 24;
		if (technique === PHASED_ARRAY) return EngineInputConverter.calculateIMODE(focusType, -waveType);
		return EngineInputConverter.calculateIMODE(focusType, waveType);
	}

	/** Positive shape type: the engine picks the element numbers itself. */
	static calculateISHA(autoElements: boolean, shapeType: number): number {
		return autoElements ? -shapeType : shapeType;
	}

	static getWeldName(weldType: number): string {
		if (weldType === 1) return 'Welding_Parameters';
		if (weldType === 2) return 'Hard_Measurement';
		return 'No Weld Specified';
	}
}

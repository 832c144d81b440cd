import { beforeEach, describe, expect, it } from 'vitest';
import { EngineInputConverter } from './EngineInputConverter';
import type { SerializedTree } from './project';
import { resetProject, setAccuracy, tree } from './testing';

const convert = EngineInputConverter.convert;

beforeEach(() => {
	resetProject();
	setAccuracy('1');
});

describe('EngineInputConverter.convert', () => {
	it('converts the default set-up to the golden record, fields in fill order', () => {
		const expected = {
			LS: 1, LP: 1, XS: 0, XE: 60, XI: 2, YS: -20, YE: 20, YI: 2, CP: 5.9, CS: 3.23, DBA: 0, NFR: -1,
			FREQ: 1.25, BANDW: 1, F1: 0, F2: -3.5, F3: 4.75, F4: 6.5, AF: 100, BF: 100, LTTY: 1, TS: 0, TE: 50,
			TI: 0.1, XD: 0, YD: 0, ZD: 0, IMODE: [1, 1], ISHA: [1, -1], INSTY: [0, 0], COUP: [0, 0],
			PGA: [45, 45], PSI: [180, 180], PA: [9.5, 9.5], PB: [9.5, 9.5], NAWX: [16, 16], NAWY: [16, 16],
			GAPX: [0, 0], GAPY: [0, 0], RHOW: [2.7, 2.7], CPW: [6.32, 6.32], CSW: [3.13, 3.13], PCW: [2, 2],
			GW: [49, 49], FOC: [0, 0], XSEP: 0, YSEP: 0, PD: [0, 0], RF: 0, CF: 0, FPHI: [0, 0], FTHE: [0, 0],
			FPSI: [0, 0], DBF: 0, LDTY: 1, DZ: 30, DA: 5, DB: 10, A: 5, B: 5, DRR: 0, CPI: 0, CSI: 0, DBI: 0,
			ETHA: 0, PHI: 0, LDC: 1, DC: 0.5, DAC: 0, PS: 0, ET: 0, BZ: 5, EPSI: 0, LZ: 0, LCTY: 0, CA: 2.4,
			CZ: 30, IA: 1, XDEF: 0, YDEF: 0, WELD: 'No Weld Specified', B1: 10, B2: 3, B3: 6, T1: 10, T2: 4,
			CALB2A: 0, CALB2D: 0, CALB2Z: 0, LQ: 0, T0: 0, NN: 0, CC: 0, D0: 0, RA: 0, TMP: 0, KK: 0, Q: 0,
			AA: 0, K0: 0, HMT0: 0, HMT1: 0, HMX1: 0, HMX2: 0, HMY1: 0, HMY2: 0, HMD0: 0, HMD1: 0,
			DET: false, DER: false, DEIXYT: [], DEIXYR: [], NDE: [0, 0]
		};
		const record = convert(tree());
		expect(record).toStrictEqual(expected);
		expect(Object.keys(record)).toEqual(Object.keys(expected));
		expect(Object.keys(record)).toHaveLength(113);
	});

	// variant, backwall, roughness -> LDTY and the leaf DA comes from
	it.each([
		['spherical cavity', 1, false, false, 1, 'Diameter'],
		['spherical cavity, both', 1, true, true, 11, 'Diameter'],
		['inclusion, roughness', 2, false, true, 2, 'Diameter'],
		['inclusion, backwall', 2, true, false, 12, 'Diameter'],
		['circular crack, backwall', 3, true, false, 13, 'Diameter'],
		['spheroidal cavity', 4, false, false, 4, 'DiameterParallel'],
		['spheroidal cavity, backwall', 4, true, true, 14, 'DiameterParallel'],
		['rectangular crack', 5, false, false, 5, 'Diameter'],
		['rectangular crack, backwall', 5, true, false, 15, 'Diameter'],
		['rectangular crack, roughness', 5, false, true, 25, 'Diameter'],
		['rectangular crack, both', 5, true, true, 35, 'Diameter'],
		['strip crack', 7, false, false, 7, 'Height'],
		['strip crack, backwall', 7, true, false, 17, 'Height'],
		['strip crack, roughness', 7, false, true, 27, 'Height'],
		['strip crack, both', 7, true, true, 37, 'Height'],
		['side-drilled hole, both', 8, true, true, 8, 'Diameter'],
		['surface strip crack, backwall', 19, true, false, 19, 'Height'],
		['surface strip crack, both', 19, true, true, 19, 'Height']
	])('%s', (_label, variant, backwall, roughness, ldty, daLeaf) => {
		const r = convert(
			tree({
				Defect_Specification_Variant: variant,
				Defect_Surfaces_Backwall_Enabled: backwall,
				Defect_Surfaces_Roughness_Enabled: roughness,
				Defect_Specification_Measurement_Diameter: 1.5,
				Defect_Specification_Measurement_DiameterParallel: 2.5,
				Defect_Specification_Measurement_Height: 3.5
			})
		);
		expect(r.LDTY).toBe(ldty);
		expect(r.DA).toBe({ Diameter: 1.5, DiameterParallel: 2.5, Height: 3.5 }[daLeaf]);
		expect(r.B).toBe(3.5);
	});

	it('takes LDC from the circular variant whatever the defect and the backwall', () => {
		const partly = { Defect_Specification_CircularProperties_Variant: 3, Defect_Specification_Variant: 3 };
		expect(convert(tree(partly))).toMatchObject({ LDTY: 3, LDC: 3 });
		expect(convert(tree({ ...partly, Defect_Surfaces_Backwall_Enabled: true }))).toMatchObject({ LDTY: 13, LDC: 3 });
		expect(convert(tree({ ...partly, Defect_Specification_Variant: 5 }))).toMatchObject({ LDC: 3 });
	});

	it.each([
		['point-focused longitudinal transmitter', { Transmitter_Focus_Type: 20, Transmitter_Wave_Type: 3 }, 'IMODE', [23, 1]],
		['line-focused horizontal receiver', { Receiver_Focus_Type: 10, Receiver_Wave_Type: 1 }, 'IMODE', [1, 11]],
		['vertical polarisation, unfocused', { Transmitter_Wave_Type: 2 }, 'IMODE', [2, 1]],
		['elliptic receiver, auto on', { Receiver_ShapeandElements_Type: -2, Receiver_ShapeandElements_AutoNumElements: true }, 'ISHA', [1, 2]],
		['elliptic receiver, auto off', { Receiver_ShapeandElements_Type: -2 }, 'ISHA', [1, -2]],
		['rectangular transmitter, auto off', { Transmitter_ShapeandElements_AutoNumElements: false }, 'ISHA', [-1, -1]],
		['suppression on', { Receiver_Wave_Suppression: true }, 'INSTY', [0, 1]],
		['glued couplant', { Transmitter_Couplant: 1 }, 'COUP', [1, 0]],
		['skews -180 and 90', { Transmitter_BeamAngles_SkewAngle: -180, Receiver_BeamAngles_SkewAngle: 90 }, 'PSI', [0, 270]],
		['wedge speeds in km/s', { Transmitter_Wedge_LongitudinalWavespeed: 5900, Receiver_Wedge_TransversalWavespeed: 3230 }, 'CPW', [5.9, 6.32]],
		['receiver wedge transversal speed', { Receiver_Wedge_TransversalWavespeed: 3230 }, 'CSW', [3.13, 3.23]]
	])('probe rule: %s', (_label, changes, code, expected) => {
		expect(convert(tree(changes))[code as 'IMODE']).toEqual(expected);
	});

	it.each<[string, Record<string, number>, [number, number]]>([
		['contact probes keep focus plus wave', { Method_UTTechnique_Transmitter: 2, Transmitter_Focus_Type: 20, Transmitter_Wave_Type: 3 }, [23, 1]],
		['unfocused immersion transmitter', { Method_UTTechnique_Transmitter: 4, Transmitter_Wave_Type: 3 }, [4, 1]],
		['point-focused immersion transmitter', { Method_UTTechnique_Transmitter: 4, Transmitter_Focus_Type: 20 }, [24, 1]],
		['line-focused immersion transmitter', { Method_UTTechnique_Transmitter: 4, Transmitter_Focus_Type: 10 }, [24, 1]],
		['immersion receivers by focus', { Method_UTTechnique_Receiver: 4, Receiver_Focus_Type: 10, Receiver_Wave_Type: 2 }, [1, 14]],
		['unfocused immersion receiver', { Method_UTTechnique_Receiver: 4 }, [1, 4]],
		['point-focused array transmitter', { Method_UTTechnique_Transmitter: -2, Transmitter_Focus_Type: 20, Transmitter_Wave_Type: 3 }, [-23, 1]],
		['unfocused array receiver', { Method_UTTechnique_Receiver: -2, Receiver_Wave_Type: 2 }, [1, -2]]
	])('folds the technique into IMODE: %s', (_label, changes, imode) => {
		expect(convert(tree(changes)).IMODE).toEqual(imode);
	});

	it('adds the receiver separation to the transmitter position', () => {
		const r = convert(tree({ Transmitter_Position_X: 10, Receiver_Separation_X: 25, Transmitter_Position_Y: -3, Receiver_Separation_Y: 1.5 }));
		expect([r.XSEP, r.YSEP]).toEqual([35, -1.5]);
	});

	it('divides wave speeds by 1000 and uses only the start of a range', () => {
		const t = tree({ Defect_Specification_InclusionProperties_LongitudinalWavespeed: 5900, Transmitter_FluidSpecification_FluidWavespeed: 1480 });
		t.Method_Mesh_Size_XStart = '[10,20,5]';
		const r = convert(t);
		expect([r.CPI, r.CF, r.XS]).toEqual([5.9, 1.48, 10]);
	});

	it.each([
		[0, 'No Weld Specified'],
		[1, 'Welding_Parameters'],
		[2, 'Hard_Measurement'],
		[7, 'No Weld Specified']
	])('weld type %s gives %s', (type, name) => {
		expect(convert(tree({ Method_Mesh_Weld_Type: type })).WELD).toBe(name);
	});

	it('ignores the leaves that do not reach the engine', () => {
		const unread = {
			Method_Material_Symmetry: -2, Method_Material_Density: 7.8, Method_Material_Constants_C11: 1,
			Method_Material_Constants_C66: 2, Method_Material_Eulers_Phi: 3, Method_Material_Eulers_Psi: 4,
			Receiver_FocusDepth: 9,
			Defect_Surfaces_Integration: 2
		};
		expect(convert(tree(unread))).toStrictEqual(convert(tree()));
	});

	it('reads the accuracy of the active project at each call', () => {
		setAccuracy('4');
		expect(convert(tree()).IA).toBe(4);
		setAccuracy('2');
		expect(convert(tree()).IA).toBe(2);
	});

	it.each([
		['missing entry', (t: SerializedTree) => delete t.Method_Mesh_Size_XEnd, /Method_Mesh_Size_XEnd/],
		['not JSON', (t: SerializedTree) => (t.Transmitter_Spectrum_Type = '[1,'), /Transmitter_Spectrum_Type/],
		['switch that is no boolean', (t: SerializedTree) => (t.Defect_Surfaces_Backwall_Enabled = '1'), /Defect_Surfaces_Backwall_Enabled/],
		['number leaf that is no range', (t: SerializedTree) => (t.Defect_Position_X = '"x"'), /Defect_Position_X/]
	])('throws on a bad entry (%s), naming its key', (_label, spoil, message) => {
		const t = tree();
		spoil(t);
		expect(() => convert(t)).toThrow(message);
	});
});

describe('EngineInputConverter helpers', () => {
	it.each([
		[1, 3],
		[0, 1],
		[-1, 1],
		[2, 0]
	])('calculateLP(%s) = %s', (type, lp) => expect(EngineInputConverter.calculateLP(type)).toBe(lp));

	it('calculateIMODE subtracts the focus for a wave type of 0 or less', () => {
		expect(EngineInputConverter.calculateIMODE(20, 3)).toBe(23);
		expect(EngineInputConverter.calculateIMODE(10, -2)).toBe(-12);
		expect(EngineInputConverter.calculateIMODE(10, 0)).toBe(-10);
	});
});

import { beforeEach, describe, expect, it } from 'vitest';
import { FakePlatform } from '$platform/fake-platform';
import { EngineInputConverter } from './EngineInputConverter';
import { EngineInputWriter } from './EngineInputWriter';
import type { EngineParameters } from './EngineParameters';
import { resetProject, setAccuracy, tree } from './testing';

const DEFAULT_FILE = `Korast
 1   Mode
 11   UT Technique (LSTY)
 0 , 60 , 2   X Start, X End, X Increment (XS, XE, XI)
 -20 , 20 , 2   Y Start, Y End, Y Increment (YS, YE, YI)
 5.9 , 3.23   Longitudinal Wavespeed & Transversal Wavespeed (CP, CS)
 -1   Spectrum (NFR)
 1.25 , 1   Frequency & Bandwidth (FREQ, BANDW)
 1   Time Window Type (LTTY)
 1 , 0 , 0   Focus, Suppression and Coupling (IMODE, INSTY, COUP)
 45 , 180   Probe Angle and Skew (PGA, PSI)
 1 , 9.5 , 9.5   Probe Type, Length in X, and Y Direction (ISHA, PA, PB)
 1 , 30   Defect Type and Centre Depth (LDTY, DZ)
 5   Defect Diameter (DA)
 0   Calibration Type (LCTY)
 1   Accuracy Index (IACC)
 0 , 0   X/Y Position of the Defect (XDEF, YDEF)
 No Weld Specified
`;

// Separate probes, input spectrum, diffraction-point time window, point-focused transmitter,
// line-focused receiver, partly closed circular crack, side-drilled hole, regular weld, accuracy 3.
const SEPARATE_FILE = `Korast
 1   Mode
 31   UT Technique (LSTY)
 0 , 60 , 2   X Start, X End, X Increment (XS, XE, XI)
 -20 , 20 , 2   Y Start, Y End, Y Increment (YS, YE, YI)
 5.9 , 3.23   Longitudinal Wavespeed & Transversal Wavespeed (CP, CS)
 0   Spectrum (NFR)
 0 , -3.5 , 4.75 , 6.5   Frequencies (F1, F2, F3, F4)
 100 , 100   Height of F2 and F3 (AF, BF)
 3   Time Window Type (LTTY)
 0 , 0 , 0   Time Window: X Depth, Y Depth, Depth of Diffraction (XD, YD, ZD)
 0 , 0.1   Time Window: Start and Increment (TS, TI)
 21 , 0 , 0   Focus, Suppression and Coupling (IMODE, INSTY, COUP)
 45 , 180   Probe Angle and Skew (PGA, PSI)
 1 , 9.5 , 9.5   Probe Type, Length in X, and Y Direction (ISHA, PA, PB)
 0   Focus (FOC)
 11 , 0 , 0   Focus, Suppression and Coupling for Receiver (IMODE, INSTY, COUP)
 45 , 180 , 
 -1 , 9.5 ,  , 9.5
 16 , 16
 0
 0 , 0
 3 , 30   Defect Type and Centre Depth (LDTY, DZ)
 5 , 0 , 0   Defect Diameter, Euler Angles Phi and Theta (DA, ETHA, PHI)
 3   Circular variant (LDC)
 0.5 , 0   Stress Quotient, Contact Diameter (DC, DAC)
 1   Calibration Type (LCTY)
 2.4 , 30   Calibration Diameter and Depth (CA, CZ)
 3   Accuracy Index (IACC)
 0 , 0   X/Y Position of the Defect (XDEF, YDEF)
 Welding_Parameters
 10 , 3 , 6
 10 , 4
 0 , 0 , 0
 0 , 0 , 0
 0 , 0 , 0 , 0
 0 , 0 , 0 , 0
`;

beforeEach(() => {
	resetProject();
	setAccuracy('1');
});

function record(changes: Partial<EngineParameters> = {}): EngineParameters {
	return { ...EngineInputConverter.convert(tree()), ...changes };
}

/** The value lines of the file (header left out). */
function lines(changes: Partial<EngineParameters>): string[] {
	return EngineInputWriter.text(record(changes)).split('\n').slice(2, -1);
}

describe('EngineInputWriter.save', () => {
	it('writes the default set-up byte for byte, in one request below Documents', async () => {
		const { bridge } = new FakePlatform({ dirs: ['/w/simulations/Plate/r1'] });
		await EngineInputWriter.save('/w/simulations/Plate/r1/qliondat', record());
		expect(bridge.calls).toEqual([
			{
				cmd: 'plugin:fs|write_text_file',
				args: { path: '/w/simulations/Plate/r1/qliondat', contents: DEFAULT_FILE, options: { baseDir: 6 } }
			}
		]);
	});

	it('writes separate probes with the receiver quirks byte for byte', () => {
		setAccuracy('3');
		const t = tree({
			Method_UTTechnique_ProbeType: 3,
			Transmitter_Spectrum_Type: 0,
			Method_TimeWindow_Type: 3,
			Transmitter_Focus_Type: 20,
			Receiver_Focus_Type: 10,
			Defect_Specification_Variant: 3,
			Defect_Specification_CircularProperties_Variant: 3,
			Method_Calibration_Type: 1,
			Method_Mesh_Weld_Type: 1
		});
		expect(EngineInputWriter.text(EngineInputConverter.convert(t))).toBe(SEPARATE_FILE);
	});

	it('fails with the platform error text and writes nothing else', async () => {
		const { bridge } = new FakePlatform();
		await expect(EngineInputWriter.save('/missing/qliondat', record())).rejects.toBe('failed to write /missing/qliondat: No such file or directory');
		expect(bridge.calls).toHaveLength(1);
	});

	it('writes numbers as their shortest text', () => {
		const text = lines({ XS: 0.30000000000000004, XE: 1e-7, XI: 1e21, YS: -0 });
		expect(text[1]).toBe(' 0.30000000000000004 , 1e-7 , 1e+21   X Start, X End, X Increment (XS, XE, XI)');
		expect(text[2]).toMatch(/^ 0 , 20 , 2 /);
	});
});

const C = {
	dba: 'Dampening (DBA)',
	freq: 'Frequency & Bandwidth (FREQ, BANDW)',
	fs: 'Frequencies (F1, F2, F3, F4)',
	heights: 'Height of F2 and F3 (AF, BF)',
	ltty: 'Time Window Type (LTTY)',
	tste: 'Time Window: Start, End, and Increment (TS, TE, TI)',
	diffr: 'Time Window: X Depth, Y Depth, Depth of Diffraction (XD, YD, ZD)',
	tsti: 'Time Window: Start and Increment (TS, TI)',
	nawx: 'Probe Separation (NAWX, NAWY)',
	foc: 'Focus (FOC)',
	rx: 'Focus, Suppression and Coupling for Receiver (IMODE, INSTY, COUP)',
	defect: 'Defect Type and Centre Depth (LDTY, DZ)',
	da: 'Defect Diameter (DA)',
	incl: 'Defect Diameter, Relative Density, Inclusion Longitudinal and Inclusion Transversal Wavespeed (DA, DRR, CPI, CSI)',
	dbi: 'Inclusion Dampening (DBI)',
	circ: 'Defect Diameter, Euler Angles Phi and Theta (DA, ETHA, PHI)',
	ldc: 'Circular variant (LDC)',
	dcdac: 'Stress Quotient, Contact Diameter (DC, DAC)',
	spheroid: 'Defect Diameter, Defect Height, Euler Angles Phi and Theta (DA, DB, ETHA, PHI)',
	rect: 'Defect Length, Defect Height, Tilt of Crack (A, B, PS)',
	strip: 'Defect Diameter, Tilt of Crack (DA, PS)',
	rectBw: 'Defect Length, Defect Height, Tilt of Crack, Tilt from Horizontal (A, B, PS, ET)',
	stripBw: 'Defect Diameter, Tilt of Crack, Tilt from Horizontal (DA, PS, ET)',
	bz: 'Backwall Depth (BZ)',
	rough: 'RMS Height, Roughness Corr Length (PSI, LZ)',
	lcty: 'Calibration Type (LCTY)',
	cal: 'Calibration Diameter and Depth (CA, CZ)'
} as const;
type Mark = keyof typeof C;

/** Marks of the optional commented lines present, in file order. */
function marks(text: string[]): Mark[] {
	const byComment = new Map<string, Mark>(Object.entries(C).map(([k, v]) => [v, k as Mark]));
	return text.flatMap((l) => {
		const m = byComment.get(l.split('   ').slice(1).join('   '));
		return m ? [m] : [];
	});
}

const BASE: Mark[] = ['freq', 'ltty', 'defect', 'da', 'lcty'];

describe('EngineInputWriter rows per condition', () => {
	it.each<[string, Partial<EngineParameters>, Mark[]]>([
		['default', {}, BASE],
		['negative longitudinal velocity', { CP: -5.9 }, ['dba', ...BASE]],
		['monochromatic', { NFR: 1 }, ['freq', 'defect', 'da', 'lcty']],
		['input spectrum', { NFR: 0 }, ['fs', 'heights', 'ltty', 'defect', 'da', 'lcty']],
		['spectrum type 2', { NFR: 2 }, ['fs', 'heights', 'ltty', 'defect', 'da', 'lcty']],
		['probe type 0 has no time window', { LS: 0 }, ['freq', 'defect', 'da', 'lcty']],
		['all positions', { LTTY: 2 }, ['freq', 'ltty', 'tste', 'defect', 'da', 'lcty']],
		['diffraction point', { LTTY: 3 }, ['freq', 'ltty', 'diffr', 'tsti', 'defect', 'da', 'lcty']],
		['transmitter elements', { ISHA: [-1, -1] }, ['freq', 'ltty', 'nawx', 'defect', 'da', 'lcty']],
		['focused transmitter', { IMODE: [11, 1] }, ['freq', 'ltty', 'foc', 'defect', 'da', 'lcty']],
		['spherical cavity, backwall', { LDTY: 11 }, ['freq', 'ltty', 'defect', 'da', 'bz', 'lcty']],
		['inclusion', { LDTY: 2 }, ['freq', 'ltty', 'defect', 'incl', 'lcty']],
		['inclusion, backwall, damped', { LDTY: 12, CPI: -1 }, ['freq', 'ltty', 'defect', 'incl', 'dbi', 'bz', 'lcty']],
		['crack with damped inclusion speed', { LDTY: 5, CPI: -1 }, ['freq', 'ltty', 'defect', 'dbi', 'rect', 'lcty']],
		['circular crack open', { LDTY: 3, LDC: 1 }, ['freq', 'ltty', 'defect', 'circ', 'ldc', 'lcty']],
		['circular crack partly closed, backwall', { LDTY: 13, LDC: 3 }, ['freq', 'ltty', 'defect', 'circ', 'ldc', 'dcdac', 'bz', 'lcty']],
		['spheroidal cavity', { LDTY: 4 }, ['freq', 'ltty', 'defect', 'spheroid', 'lcty']],
		['spheroidal cavity, backwall', { LDTY: 14 }, ['freq', 'ltty', 'defect', 'spheroid', 'bz', 'lcty']],
		['rectangular crack', { LDTY: 5 }, ['freq', 'ltty', 'defect', 'rect', 'lcty']],
		['rectangular crack, backwall', { LDTY: 15 }, ['freq', 'ltty', 'defect', 'rectBw', 'bz', 'lcty']],
		['rectangular crack, roughness', { LDTY: 25 }, ['freq', 'ltty', 'defect', 'rect', 'lcty']],
		['rectangular crack, both', { LDTY: 35 }, ['freq', 'ltty', 'defect', 'rectBw', 'rough', 'lcty']],
		['strip crack', { LDTY: 7 }, ['freq', 'ltty', 'defect', 'strip', 'lcty']],
		['strip crack, backwall', { LDTY: 17 }, ['freq', 'ltty', 'defect', 'stripBw', 'bz', 'lcty']],
		['strip crack, roughness', { LDTY: 27 }, ['freq', 'ltty', 'defect', 'strip', 'rough', 'lcty']],
		['strip crack, both', { LDTY: 37 }, ['freq', 'ltty', 'defect', 'stripBw', 'bz', 'rough', 'lcty']],
		['side-drilled hole', { LDTY: 8 }, ['freq', 'ltty', 'defect', 'da', 'lcty']],
		['surface strip crack', { LDTY: 19 }, ['freq', 'ltty', 'defect', 'stripBw', 'lcty']],
		['calibration, side-drilled hole', { LCTY: 1 }, [...BASE, 'cal']],
		['calibration, flat-bottomed hole', { LCTY: 2 }, [...BASE, 'cal']]
	])('%s', (_label, changes, expected) => {
		expect(marks(lines(changes))).toEqual(expected);
	});

	it('writes no receiver lines for pulse echo, whatever the receiver holds', () => {
		const text = lines({ LS: 1, IMODE: [1, 21], ISHA: [1, -2], XSEP: 7 });
		expect(text.some((l) => l.includes('Receiver'))).toBe(false);
		expect(text).toHaveLength(16);
	});

	it.each<[string, Partial<EngineParameters>, string[]]>([
		['tandem, defaults', { LS: 2 }, [' 1 , 0 , 0   ' + C.rx, ' 45 , 180 , ', ' -1 , 9.5 ,  , 9.5', ' 16 , 16', ' 0 , 0']],
		['auto elements, focused', { LS: 3, ISHA: [1, 2], IMODE: [1, 23], FOC: [0, 12.5], XSEP: 35, YSEP: -1 },
			[' 23 , 0 , 0   ' + C.rx, ' 45 , 180 , ', ' 2 , 9.5 ,  , 9.5', ' 12.5', ' 35 , -1']]
	])('receiver block: %s', (_label, changes, expected) => {
		const text = lines(changes);
		const at = text.findIndex((l) => l.endsWith(C.rx));
		expect(text.slice(at, at + expected.length)).toEqual(expected);
		expect(text[at + expected.length]).toMatch(/\(LDTY, DZ\)$/);
	});

	it.each<[string, number, string[]]>([
		['none', 0, [' No Weld Specified']],
		['regular weld', 1, [' Welding_Parameters', ' 10 , 3 , 6', ' 10 , 4', ' 7 , 8 , 9', ' 0 , 0 , 0', ' 0 , 0 , 0 , 0', ' 0 , 0 , 0 , 0']],
		['control volume', 2, [' Hard_Measurement', ' 1 , 2', ' 3 , 4 , 5 , 6', ' 7 , 8 , 9', ' 10 , 11']]
	])('weld lines end the file: %s', (_label, type, expected) => {
		const weld = EngineInputConverter.getWeldName(type);
		const text = lines({ WELD: weld, CALB2A: 7, CALB2D: 8, CALB2Z: 9, HMT0: 1, HMT1: 2, HMX1: 3, HMX2: 4, HMY1: 5, HMY2: 6, HMD0: 10, HMD1: 11 });
		expect(text.slice(text.indexOf(' ' + weld))).toEqual(expected);
	});
});

describe('EngineInputWriter probe techniques', () => {
	const TX = 'Focus, Suppression and Coupling (IMODE, INSTY, COUP)';
	/** The lines from the first that ends with `first` up to the defect line. */
	const block = (text: string[], first: string) => {
		const at = text.findIndex((l) => l.endsWith(first));
		return text.slice(at, text.findIndex((l) => l.endsWith('(LDTY, DZ)')));
	};

	it('writes an immersion transmitter of a converted set-up with its own lines', () => {
		const t = tree({
			Method_UTTechnique_Transmitter: 4,
			Transmitter_Focus_Type: 20,
			Transmitter_DistanceProbeSurface: 20,
			Transmitter_FluidSpecification_DensityRatio: 0.13,
			Transmitter_FluidSpecification_FluidWavespeed: 1480,
			Transmitter_Focus_FocalDistance: 30
		});
		const text = EngineInputWriter.text(EngineInputConverter.convert(t)).split('\n');
		expect(block(text, '(IMODE, ISHA, COUP)')).toEqual([
			' 24 , 1 , 0   Focus, Shape and Coupling (IMODE, ISHA, COUP)',
			' 20 , 9.5 , 9.5   Height, Shape X, Shape Y (PD, PA, PB)',
			' 0.13 , 1.48   Immersion Density and Wavespeed (RF, CF)',
			' 0 , 0 , 0   Immersion Euler Angles, Phi, Theta and Psi (FPHI, FTHE, FPSI)',
			' 30   Focus (FOC)'
		]);
	});

	it.each<[string, Partial<EngineParameters>, string[]]>([
		['unfocused, element numbers, damped fluid', { IMODE: [4, 1], ISHA: [-2, 1], CF: -1.48, DBF: 0.5, PD: [15, 0] }, [
			' 4 , -2 , 0   Focus, Shape and Coupling (IMODE, ISHA, COUP)',
			' 16 , 16   Probe Separation (NAWX, NAWY)',
			' 15 , 9.5 , 9.5   Height, Shape X, Shape Y (PD, PA, PB)',
			' 0 , -1.48   Immersion Density and Wavespeed (RF, CF)',
			' 0 , 0 , 0   Immersion Euler Angles, Phi, Theta and Psi (FPHI, FTHE, FPSI)',
			' 0.5'
		]],
		['array with elements and a wedge, focused', { IMODE: [-11, 1], ISHA: [-1, 1] }, [
			' -11 , 0 , 0   ' + TX,
			' 45 , 180   Probe Angle and Skew (PGA, PSI)',
			' -1 , 9.5 , 9.5   Probe Type, Length in X, and Y Direction (ISHA, PA, PB)',
			' 16 , 16   Probe Separation (NAWX, NAWY)',
			' 0 , 0 , 2.7   Gap of X, Y and Density (GAPX, GAPY, RHOW)',
			' 6.32 , 3.13   Wedge Longitudinal and Transversal (CPW, CSW)',
			' 2 , 49   Wedge Width and Gradient (PCW, GW)',
			' 0   Focus (FOC)'
		]],
		['array without a wedge', { IMODE: [-3, 1], ISHA: [-1, 1], RHOW: [0, 2.7] }, [
			' -3 , 0 , 0   ' + TX,
			' 45 , 180   Probe Angle and Skew (PGA, PSI)',
			' -1 , 9.5 , 9.5   Probe Type, Length in X, and Y Direction (ISHA, PA, PB)',
			' 16 , 16   Probe Separation (NAWX, NAWY)',
			' 0 , 0 , 0   Gap of X, Y and Density (GAPX, GAPY, RHOW)'
		]],
		['array with automatic elements has no gap line', { IMODE: [-1, 1], ISHA: [1, 1] }, [
			' -1 , 0 , 0   ' + TX,
			' 45 , 180   Probe Angle and Skew (PGA, PSI)',
			' 1 , 9.5 , 9.5   Probe Type, Length in X, and Y Direction (ISHA, PA, PB)'
		]]
	])('transmitter: %s', (_label, changes, expected) => {
		const text = lines(changes);
		const at = text.findIndex((l) => l.startsWith(expected[0]));
		expect(block(text, text[at].split('   ')[1])).toEqual(expected);
	});

	const RX = 'Focus, Suppression and Coupling for Receiver (IMODE, INSTY, COUP)';
	it.each<[string, Partial<EngineParameters>, string[]]>([
		['immersion, point focused', { LS: 3, IMODE: [1, 24], PD: [0, 12], FOC: [0, 25], XSEP: 35 }, [
			' 24 , 0 , 0   ' + RX, ' 12 , 9.5 , 9.5', ' 0 , 0 , 0', ' 25', ' 35 , 0'
		]],
		['immersion, line focused, has no focus line', { LS: 2, IMODE: [1, 14] }, [' 14 , 0 , 0   ' + RX, ' 0 , 9.5 , 9.5', ' 0 , 0 , 0', ' 0 , 0']],
		['array with elements and a wedge', { LS: 3, IMODE: [1, -12] }, [
			' -12 , 0 , 0   ' + RX, ' 45 , 180 , ', ' -1 , 9.5 ,  , 9.5', ' 16 , 16', ' 0 , 0 , 2.7', ' 6.32 , 3.13', ' 2 , 49', ' 0', ' 0 , 0'
		]],
		['array transmitter of a broadband pulse also receives', { LS: 3, LP: 1, IMODE: [-21, 1], ISHA: [-1, 1], NAWX: [8, 16], FOC: [40, 0], XSEP: 35 }, [
			' 1 , 0 , 0   ' + RX, ' 45 , 180 , ', ' 1 , 9.5 ,  , 9.5', ' 8 , 16', ' 0 , 0 , 2.7', ' 6.32 , 3.13', ' 2 , 49', ' 40', ' 0 , 0'
		]],
		['array transmitter of a tone burst keeps the receiver its own', { LS: 3, LP: 3, IMODE: [-1, 1], ISHA: [-1, -1], XSEP: 35 }, [
			' 1 , 0 , 0   ' + RX, ' 45 , 180 , ', ' -1 , 9.5 ,  , 9.5', ' 16 , 16', ' 35 , 0'
		]]
	])('receiver: %s', (_label, changes, expected) => {
		expect(block(lines(changes), RX)).toEqual(expected);
	});
});

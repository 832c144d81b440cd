// Writes the engine input file "qliondat" in the engine's own reading order. Which lines appear
// depends on values written before them; separators and comments are the engine's format.
import { BaseDirectory, writeTextFile } from '$platform/fs';
import type { EngineParameters } from './EngineParameters';
import { numberText } from '$model';

type Value = number | string;
type Line = [Value[], string?];

/** One blank, the values joined by " , ", then three blanks and the comment where there is one. */
function valueLine(values: Value[], comment?: string): string {
	const text = ' ' + values.map((v) => (typeof v === 'number' ? numberText(v) : v)).join(' , ');
	return comment === undefined ? text : `${text}   ${comment}`;
}

const oneOf = (v: number, ...codes: number[]) => codes.includes(v);

/** The value lines in file order; each entry is present only when its condition holds. */
function valueLines(p: EngineParameters): Line[] {
	const lines: Line[] = [];
	const add = (when: boolean, values: Value[], comment?: string) => {
		if (when) lines.push([values, comment]);
	};
	const tx = 0;
	const rx = 1;
	const receiver = p.LS >= 2;
	const timeWindow = p.NFR !== 1 && p.LS !== 0;
	const weldParameters = p.WELD === 'Welding_Parameters';
	const hardMeasurement = p.WELD === 'Hard_Measurement';

	add(true, [10 * p.LS + p.LP], 'UT Technique (LSTY)');
	add(true, [p.XS, p.XE, p.XI], 'X Start, X End, X Increment (XS, XE, XI)');
	add(true, [p.YS, p.YE, p.YI], 'Y Start, Y End, Y Increment (YS, YE, YI)');
	add(true, [p.CP, p.CS], 'Longitudinal Wavespeed & Transversal Wavespeed (CP, CS)');
	add(p.CP < 0, [p.DBA], 'Dampening (DBA)');
	add(true, [p.NFR], 'Spectrum (NFR)');
	const bandSpectrum = p.NFR < 0 || p.NFR === 1;
	add(bandSpectrum, [p.FREQ, p.BANDW], 'Frequency & Bandwidth (FREQ, BANDW)');
	add(!bandSpectrum, [p.F1, p.F2, p.F3, p.F4], 'Frequencies (F1, F2, F3, F4)');
	add(!bandSpectrum, [p.AF, p.BF], 'Height of F2 and F3 (AF, BF)');
	add(timeWindow, [p.LTTY], 'Time Window Type (LTTY)');
	add(timeWindow && p.LTTY === 2, [p.TS, p.TE, p.TI], 'Time Window: Start, End, and Increment (TS, TE, TI)');
	add(timeWindow && p.LTTY === 3, [p.XD, p.YD, p.ZD], 'Time Window: X Depth, Y Depth, Depth of Diffraction (XD, YD, ZD)');
	add(timeWindow && p.LTTY === 3, [p.TS, p.TI], 'Time Window: Start and Increment (TS, TI)');

	// Transmitter. An immersion probe (IMODE 4 or 24) has its own lines; an array probe (negative
	// IMODE) is written as it is and read by its magnitude afterwards, with its element gaps and
	// wedge after its element numbers.
	const txMode = Math.abs(p.IMODE[tx]);
	const txArray = p.IMODE[tx] < 0;
	if (oneOf(p.IMODE[tx], 4, 24)) {
		add(true, [p.IMODE[tx], p.ISHA[tx], p.COUP[tx]], 'Focus, Shape and Coupling (IMODE, ISHA, COUP)');
		add(p.ISHA[tx] < 0, [p.NAWX[tx], p.NAWY[tx]], 'Probe Separation (NAWX, NAWY)');
		add(true, [p.PD[tx], p.PA[tx], p.PB[tx]], 'Height, Shape X, Shape Y (PD, PA, PB)');
		add(true, [p.RF, p.CF], 'Immersion Density and Wavespeed (RF, CF)');
		add(true, [p.FPHI[tx], p.FTHE[tx], p.FPSI[tx]], 'Immersion Euler Angles, Phi, Theta and Psi (FPHI, FTHE, FPSI)');
		add(p.CF < 0, [p.DBF]);
		add(p.IMODE[tx] > 10, [p.FOC[tx]], 'Focus (FOC)');
	} else {
		add(true, [p.IMODE[tx], p.INSTY[tx], p.COUP[tx]], 'Focus, Suppression and Coupling (IMODE, INSTY, COUP)');
		add(true, [p.PGA[tx], p.PSI[tx]], 'Probe Angle and Skew (PGA, PSI)');
		add(true, [p.ISHA[tx], p.PA[tx], p.PB[tx]], 'Probe Type, Length in X, and Y Direction (ISHA, PA, PB)');
		add(p.ISHA[tx] < 0, [p.NAWX[tx], p.NAWY[tx]], 'Probe Separation (NAWX, NAWY)');
		add(txArray && p.ISHA[tx] < 0, [p.GAPX[tx], p.GAPY[tx], p.RHOW[tx]], 'Gap of X, Y and Density (GAPX, GAPY, RHOW)');
		add(txArray && p.ISHA[tx] < 0 && p.RHOW[tx] > 0, [p.CPW[tx], p.CSW[tx]], 'Wedge Longitudinal and Transversal (CPW, CSW)');
		add(txArray && p.ISHA[tx] < 0 && p.RHOW[tx] > 0, [p.PCW[tx], p.GW[tx]], 'Wedge Width and Gradient (PCW, GW)');
		add(txMode > 10, [p.FOC[tx]], 'Focus (FOC)');
	}

	// The receiver's lines carry no comments; the engine reads the trailing separator of the
	// angle line and the empty value of the shape line as they stand.
	add(receiver, [p.IMODE[rx], p.INSTY[rx], p.COUP[rx]], 'Focus, Suppression and Coupling for Receiver (IMODE, INSTY, COUP)');
	const rxMode = Math.abs(p.IMODE[rx]);
	if (receiver && rxMode % 10 === 4) {
		// Immersion: the suppression value stands where the shape would.
		add(p.INSTY[rx] < 0, [p.NAWX[rx], p.NAWY[rx]]);
		add(true, [p.PD[rx], p.PA[rx], p.PB[rx]]);
		add(true, [p.FPHI[rx], p.FTHE[rx], p.FPSI[rx]]);
		add(rxMode === 24, [p.FOC[rx]]);
		add(true, [p.XSEP, p.YSEP]);
	} else if (receiver) {
		add(true, [p.PGA[rx], p.PSI[rx], '']);
		add(true, [p.ISHA[rx], p.PA[rx], '', p.PB[rx]]);
		// An array transmitter of a broadband pulse (LP 1) also receives: its own elements are
		// written, and the receiver sits at no offset.
		const shared = txArray && p.LP === 1;
		const e = shared ? tx : rx;
		const elements = shared ? p.ISHA[tx] < 0 : p.ISHA[rx] < 0;
		add(elements, [p.NAWX[e], p.NAWY[e]]);
		const gaps = elements && (shared || p.IMODE[rx] < 0);
		add(gaps, [p.GAPX[e], p.GAPY[e], p.RHOW[e]]);
		add(gaps && p.RHOW[e] > 0, [p.CPW[e], p.CSW[e]]);
		add(gaps && p.RHOW[e] > 0, [p.PCW[e], p.GW[e]]);
		add((shared ? txMode : rxMode) > 10, [p.FOC[e]]);
		add(true, shared ? [0, 0] : [p.XSEP, p.YSEP]);
	}

	const d = p.LDTY;
	add(true, [d, p.DZ], 'Defect Type and Centre Depth (LDTY, DZ)');
	add(oneOf(d, 1, 11), [p.DA], 'Defect Diameter (DA)');
	add(oneOf(d, 2, 12), [p.DA, p.DRR, p.CPI, p.CSI], 'Defect Diameter, Relative Density, Inclusion Longitudinal and Inclusion Transversal Wavespeed (DA, DRR, CPI, CSI)');
	add(p.CPI < 0, [p.DBI], 'Inclusion Dampening (DBI)');
	add(oneOf(d, 3, 13), [p.DA, p.ETHA, p.PHI], 'Defect Diameter, Euler Angles Phi and Theta (DA, ETHA, PHI)');
	add(oneOf(d, 3, 13), [p.LDC], 'Circular variant (LDC)');
	add(oneOf(d, 3, 13) && p.LDC === 3, [p.DC, p.DAC], 'Stress Quotient, Contact Diameter (DC, DAC)');
	add(oneOf(d, 4, 14), [p.DA, p.DB, p.ETHA, p.PHI], 'Defect Diameter, Defect Height, Euler Angles Phi and Theta (DA, DB, ETHA, PHI)');
	add(oneOf(d, 5, 25), [p.A, p.B, p.PS], 'Defect Length, Defect Height, Tilt of Crack (A, B, PS)');
	add(oneOf(d, 7, 27), [p.DA, p.PS], 'Defect Diameter, Tilt of Crack (DA, PS)');
	add(d === 8, [p.DA], 'Defect Diameter (DA)');
	add(oneOf(d, 15, 35), [p.A, p.B, p.PS, p.ET], 'Defect Length, Defect Height, Tilt of Crack, Tilt from Horizontal (A, B, PS, ET)');
	add(oneOf(d, 17, 19, 37), [p.DA, p.PS, p.ET], 'Defect Diameter, Tilt of Crack, Tilt from Horizontal (DA, PS, ET)');
	add((d >= 11 && d <= 17) || d === 37, [p.BZ], 'Backwall Depth (BZ)');
	// The engine's own comment names EPSI "PSI".
	add(d >= 27, [p.EPSI, p.LZ], 'RMS Height, Roughness Corr Length (PSI, LZ)');

	add(true, [p.LCTY], 'Calibration Type (LCTY)');
	add(oneOf(p.LCTY, 1, 2), [p.CA, p.CZ], 'Calibration Diameter and Depth (CA, CZ)');
	add(true, [p.IA], 'Accuracy Index (IACC)');
	add(true, [p.XDEF, p.YDEF], 'X/Y Position of the Defect (XDEF, YDEF)');

	add(true, [p.WELD]);
	add(weldParameters, [p.B1, p.B2, p.B3]);
	add(weldParameters, [p.T1, p.T2]);
	add(weldParameters, [p.CALB2A, p.CALB2D, p.CALB2Z]);
	add(weldParameters, [p.LQ, p.T0, p.NN]);
	add(weldParameters, [p.CC, p.D0, p.RA, p.TMP]);
	add(weldParameters, [p.KK, p.Q, p.AA, p.K0]);
	add(hardMeasurement, [p.HMT0, p.HMT1]);
	add(hardMeasurement, [p.HMX1, p.HMX2, p.HMY1, p.HMY2]);
	add(hardMeasurement, [p.CALB2A, p.CALB2D, p.CALB2Z]);
	add(hardMeasurement, [p.HMD0, p.HMD1]);
	return lines;
}

export class EngineInputWriter {
	private constructor() {}

	/** The whole file text: header, value lines, a line feed after every line. */
	static text(params: EngineParameters): string {
		const lines = ['Korast', ' 1   Mode', ...valueLines(params).map(([values, comment]) => valueLine(values, comment))];
		return lines.map((l) => l + '\n').join('');
	}

	/** Writes the input file at `path` (absolute) in one request; fails with the platform's error. */
	static async save(path: string, params: EngineParameters): Promise<void> {
		await writeTextFile(path, EngineInputWriter.text(params), { baseDir: BaseDirectory.Document });
	}
}

// The conversions the plots share: rectification, decibels, the sample axis, the cursor's start
// position and its steps. Plain functions of numbers; callers pass the shared records they read.
import type { PlotMetadata } from './metadata';

export type Rectification = 'Unrectified' | 'Fullwave' | 'HalfwavePos' | 'HalfwaveNeg';

export type AmplitudeUnit = 'dB' | 'Percentage';
export type SampleUnit = 'Time' | 'Distance';
export type LengthUnit = 'Half' | 'Full';
export type WaveUnit = 'Shear' | 'Longitudinal';
export type PathUnit = 'Soundpath' | 'True';

/** The five two-state units one plot instance holds. */
export interface PlotUnits {
	u1: AmplitudeUnit;
	u2: SampleUnit;
	length: LengthUnit;
	wave: WaveUnit;
	path: PathUnit;
}

export const SIGNAL_UNITS: PlotUnits = { u1: 'Percentage', u2: 'Distance', length: 'Half', wave: 'Shear', path: 'Soundpath' };
export const SECTION_UNITS: PlotUnits = { u1: 'dB', u2: 'Time', length: 'Half', wave: 'Shear', path: 'Soundpath' };

export function rectify(v: number, rectification: string): number {
	switch (rectification) {
		case 'Fullwave':
			return Math.abs(v);
		case 'HalfwavePos':
			return v >= 0 ? v : 0;
		case 'HalfwaveNeg':
			return v < 0 ? -v : 0;
		default:
			return v;
	}
}

/** The level of v in dB to one decimal; exactly 0 reads -80. */
export function toDecibels(v: number): number {
	if (v === 0) return -80;
	return Number((20 * Math.log10(Math.abs(v))).toFixed(1));
}

/** Microseconds. */
export function sampleToTime(i: number, m: PlotMetadata): number {
	return m.timegate.start + i * m.timegate.increment;
}

/** Millimetres. */
export function sampleToDistance(wave: string, path: string, i: number, m: PlotMetadata): number {
	const c = wave === 'Shear' ? m.wavespeeds.shear : m.wavespeeds.compressional;
	let g = 1;
	if (path === 'True') {
		const degrees = m.trueAngle ?? m.waveAngle ?? 90;
		g = Math.sin(Math.abs((degrees * Math.PI) / 180));
	}
	return sampleToTime(i, m) * c * g;
}

export interface SamplePosition {
	value: number;
	unit: 'μs' | 'mm';
}

/**
 * The sample of a full A-scan of n samples that kept sample i stands for, the A-scan reduced to t
 * kept samples. The reduction keeps the first and the last sample and one from each of t - 2
 * buckets of (n - 2) / (t - 2) samples between them (the host's bucket arithmetic, repeated
 * here). Which sample of its bucket it kept is not handed over, so a bucket's kept sample stands
 * at the middle of the bucket: never more than half a bucket from where it was taken. Without a
 * reduction (t of 0 or 1, or n and above) kept sample i is sample i.
 */
export function keptSampleNumber(i: number, n: number, t: number): number {
	if (!(t >= 2 && t < n) || i <= 0) return i;
	if (i >= t - 1) return n - 1;
	const every = (n - 2) / (t - 2);
	const first = Math.floor((i - 1) * every) + 1;
	const end = Math.min(Math.floor(i * every) + 1, n - 1);
	return (first + end - 1) / 2;
}

/**
 * Where kept sample i lies on a plot's sample axis; f is the downsampling factor of the load that
 * produced the data, and m.samples the length of the full A-scans it reduced.
 */
export function samplePosition(i: number, units: PlotUnits, f: number, m: PlotMetadata): SamplePosition {
	const sample = keptSampleNumber(i, m.samples, keptSamples(m.samples, f));
	let value = units.u2 === 'Time' ? sampleToTime(sample, m) : sampleToDistance(units.wave, units.path, sample, m);
	if (units.length === 'Half') value /= 2;
	return { value, unit: units.u2 === 'Time' ? 'μs' : 'mm' };
}

/**
 * The largest multiple of |increment| not above the middle of the axis; null when the increment
 * is 0 (or any bound is not a number), where there is no such multiple.
 */
export function gridMidpoint(start: number, end: number, increment: number): number | null {
	const step = Math.abs(increment);
	const m = start + (end - start) / 2;
	if (!(step > 0) || !Number.isFinite(m)) return null;
	const r = m % step; // the sign of m, as a floating-point remainder has
	return r >= 0 ? m - r : m - r - step;
}

/**
 * Kept samples per A-scan for a load with factor f; with fewer samples than f the loader keeps
 * every sample, as it does without downsampling.
 */
export function keptSamples(samples: number, f: number): number {
	const kept = f > 1 ? Math.floor(samples / f) : samples;
	return kept === 0 ? samples : kept;
}

/** The start of the sample cursor after a load. */
export function sampleMidpoint(samples: number, f: number): number {
	return Math.floor(samples / f / 2);
}

export type AxisStep = 'back' | 'on';

/**
 * One increment back towards the start or on towards the end of a scan axis, never past either
 * end; an increment of 0 (or a cursor that reads as no number) leaves the coordinate unchanged.
 */
export function stepAxis(c: number, direction: AxisStep, start: number, end: number, increment: number): number {
	if (increment === 0 || !Number.isFinite(c) || !Number.isFinite(increment)) return c;
	if (increment > 0) {
		return direction === 'back' ? Math.max(c - increment, start) : Math.min(c + increment, end);
	}
	return direction === 'back' ? Math.min(c - increment, start) : Math.max(c + increment, end);
}

/** The signal plot's left and right keys over k kept samples; nothing to step through when k is 0. */
export function stepSample(z: number, direction: AxisStep, k: number): number {
	if (!Number.isFinite(z) || k <= 0) return z;
	return direction === 'back' ? Math.max(0, z - 1) : Math.min(k - 1, z + 1);
}

/** The first point with the largest value ("find zero"); "0", "0" when there is none. */
export function findZero(top: readonly (readonly [number, number, number | null])[]): { x: string; y: string } {
	let best: readonly [number, number, number | null] | null = null;
	for (const point of top) {
		const v = point[2];
		if (typeof v !== 'number' || Number.isNaN(v)) continue;
		if (best === null || v > (best[2] as number)) best = point;
	}
	return best === null ? { x: '0', y: '0' } : { x: String(best[0]), y: String(best[1]) };
}

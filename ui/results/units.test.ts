import { describe, expect, it } from 'vitest';
import keptBuckets from './kept-buckets.json';
import { plotMetadata, startMetadata } from './metadata';
import {
	findZero,
	gridMidpoint,
	keptSampleNumber,
	keptSamples,
	rectify,
	sampleMidpoint,
	samplePosition,
	sampleToDistance,
	sampleToTime,
	stepAxis,
	stepSample,
	toDecibels,
	type PlotUnits
} from './units';

const meta = (over: Record<string, unknown> = {}) =>
	plotMetadata({
		...startMetadata(),
		wavespeeds: { compressional: 5.9, shear: 3.2 },
		timegate: { start: 1, end: 10, increment: 0.5 },
		...over
	});

describe('amplitude conversions', () => {
	it.each([
		['Fullwave', -0.5, 0.5],
		['HalfwavePos', -0.5, 0],
		['HalfwaveNeg', -0.5, 0.5],
		['Unrectified', -0.5, -0.5],
		['Fullwave', 0.5, 0.5],
		['HalfwavePos', 0.5, 0.5],
		['HalfwaveNeg', 0.5, 0],
		['Unrectified', 0.5, 0.5],
		['something else', -0.5, -0.5]
	])('rectify %s of %d is %d', (r, v, want) => {
		expect(rectify(v, r)).toBe(want);
	});

	it.each([
		[0, -80],
		[0.5, -6],
		[-1, 0],
		[0.00001, -100],
		[0.456, -6.8],
		[0.0001, -80]
	])('toDecibels(%d) = %d', (v, want) => {
		expect(toDecibels(v)).toBe(want);
	});
});

describe('sample axis', () => {
	const units = (over: Partial<PlotUnits> = {}): PlotUnits => ({
		u1: 'dB',
		u2: 'Distance',
		length: 'Full',
		wave: 'Shear',
		path: 'Soundpath',
		...over
	});

	it('turns a sample into time and distance', () => {
		const m = meta();
		expect(sampleToTime(4, m)).toBe(3);
		expect(sampleToDistance('Shear', 'Soundpath', 4, m)).toBeCloseTo(9.6);
		expect(sampleToDistance('Longitudinal', 'Soundpath', 4, m)).toBeCloseTo(17.7);
	});

	it.each([
		['no angle at all: 90 degrees', {}, 1],
		['the wave properties angle of -30 degrees', { probe: { ...startMetadata().probe, waveProperties: { angle: -30 } } }, 0.5],
		['a true angle of 0 before the wave angle', { probe: { ...startMetadata().probe, trueAngle: 0, waveProperties: { angle: 45 } } }, 0]
	])('the true path factor with %s', (_name, over, factor) => {
		const m = meta(over);
		expect(sampleToDistance('Shear', 'True', 4, m)).toBeCloseTo(9.6 * factor);
	});

	it.each(keptBuckets.cases)(
		'places the kept samples of $samples-sample A-scans at factor $factor: the ends on the ends, the others amid their buckets',
		({ samples, factor, kept, buckets }) => {
			const m = meta({ samples });
			const at = (i: number) => samplePosition(i, units({ u2: 'Time' }), factor, m);
			expect(keptSamples(samples, factor)).toBe(kept);
			expect(at(0)).toEqual({ value: sampleToTime(0, m), unit: 'μs' });
			expect(at(kept - 1)).toEqual({ value: sampleToTime(samples - 1, m), unit: 'μs' });
			buckets.forEach(([first, last], b) => {
				const place = keptSampleNumber(b + 1, samples, kept);
				expect(place, `bucket ${b}`).toBe((first + last) / 2);
				// wherever in its bucket the sample was taken from, it is at most half a bucket away
				for (const k of [first, last]) expect(Math.abs(place - k)).toBeLessThanOrEqual((last - first + 1) / 2);
				expect(at(b + 1).value).toBeCloseTo(sampleToTime(place, m));
			});
		}
	);

	it('places kept samples where nothing was reduced at their own index, and halves times and distances alike', () => {
		const m = meta({ samples: 2000 });
		// fewer samples than the factor: every sample kept
		expect(samplePosition(3, units({ u2: 'Time' }), 20, meta({ samples: 19 }))).toEqual({ value: sampleToTime(3, m), unit: 'μs' });
		// kept sample 3 at factor 20 stands amid its bucket, samples 41 to 61
		expect(samplePosition(3, units({ u2: 'Time', length: 'Half' }), 20, m).value).toBeCloseTo(sampleToTime(51, m) / 2);
		expect(samplePosition(3, units({ length: 'Half' }), 1, m)).toEqual({ value: sampleToDistance('Shear', 'Soundpath', 3, m) / 2, unit: 'mm' });
		// wave and path have no effect on time
		expect(samplePosition(3, units({ u2: 'Time', wave: 'Longitudinal', path: 'True' }), 1, m)).toEqual(samplePosition(3, units({ u2: 'Time' }), 1, m));
	});

	it('reads a metadata record without members as the start record', () => {
		const m = plotMetadata({});
		expect(m).toEqual(plotMetadata(startMetadata()));
		expect(samplePosition(5, units(), 1, m)).toEqual({ value: 0, unit: 'mm' });
		expect(plotMetadata(undefined).samples).toBe(0);
	});
});

describe('cursor start and steps', () => {
	it.each([
		[0, 60, 2, 30],
		[-30, 30, 1, 0],
		[0, 60, 4, 28],
		[-20, 20, 2, 0],
		[-6, 0, 4, -4], // middle -3: the multiple below it, not -6
		[10, -10, -2, 0],
		[0, 60, -4, 28],
		[0, 60, 0, null]
	])('gridMidpoint(%d, %d, %d) = %s', (s, e, d, want) => {
		expect(gridMidpoint(s, e, d)).toBe(want);
	});

	it('puts the sample cursor in the middle of the kept samples', () => {
		expect(sampleMidpoint(4001, 20)).toBe(100);
		expect(sampleMidpoint(4001, 1)).toBe(2000);
		expect(keptSamples(2000, 20)).toBe(100);
		expect(keptSamples(2000, 1)).toBe(2000);
	});

	it.each([
		[2000, 20, 100],
		[2000, 1, 2000],
		[39, 20, 1],
		[19, 20, 19], // fewer samples than the factor: the loader keeps every one
		[1, 30, 1],
		[0, 20, 0]
	])('keeps %d samples at factor %d as %d', (samples, f, want) => {
		expect(keptSamples(samples, f)).toBe(want);
		if (want > 1) expect(stepSample(0, 'on', keptSamples(samples, f))).toBe(1);
	});

	it.each([
		['back inside', 10, 'back', 0, 60, 2, 8],
		['back at the start', 0, 'back', 0, 60, 2, 0],
		['on at the end', 60, 'on', 0, 60, 2, 60],
		['on past the end', 59, 'on', 0, 60, 2, 60],
		['negative increment on from 0', 0, 'on', 10, -10, -2, -2],
		['negative increment back at the start', 10, 'back', 10, -10, -2, 10],
		['negative increment on at the end', -10, 'on', 10, -10, -2, -10],
		['no increment', 30, 'on', 0, 60, 0, 30]
	] as const)('stepAxis: %s', (_name, c, dir, s, e, d, want) => {
		expect(stepAxis(c, dir, s, e, d)).toBe(want);
	});

	it('steps the sample cursor within the kept samples', () => {
		expect(stepSample(0, 'back', 100)).toBe(0);
		expect(stepSample(5, 'back', 100)).toBe(4);
		expect(stepSample(99, 'on', 100)).toBe(99);
		expect(stepSample(1998, 'on', 2000)).toBe(1999);
		expect(stepSample(1999, 'on', 2000)).toBe(1999);
		expect(stepSample(0, 'on', 0)).toBe(0); // nothing loaded
	});

	it('finds the first of the largest top values', () => {
		expect(findZero([[0, 0, -3], [2, 0, 0], [4, 0, -1], [6, 0, 0]])).toEqual({ x: '2', y: '0' });
		expect(findZero([[0, -2, -30], [2, -2, null as unknown as number]])).toEqual({ x: '0', y: '-2' });
		expect(findZero([])).toEqual({ x: '0', y: '0' });
	});
});

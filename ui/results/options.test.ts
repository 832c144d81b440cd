import { describe, expect, it } from 'vitest';
import { ColorScales } from './catalogue';
import { cellAt } from './heat-image';
import { plotMetadata, startMetadata } from './metadata';
import type { SlicePoint } from './state.svelte';
import {
	TOOLTIP_STYLE,
	heatParts,
	lastXLabelAlign,
	leftInset,
	sectionCells,
	sectionOption,
	sectionPicture,
	sectionRange,
	signalMarkers,
	signalOption,
	signalParts,
	signalTooltip,
	topCells,
	topOption,
	topPicture,
	topTooltip,
	type SectionInput
} from './options';
import { SECTION_UNITS, SIGNAL_UNITS } from './units';

const meta = plotMetadata({ ...startMetadata(), amplitude: 2, timegate: { start: 0, end: 10, increment: 0.5 }, wavespeeds: { compressional: 5.9, shear: 3.2 } });
const scale = [...ColorScales.ultravision];

describe('signal option', () => {
	const signal = [0.4, -1, 2].map((y, x) => ({ x, y }));
	const build = (over = {}) => signalOption({ signal, meta, rectification: 'Fullwave', z: '1', units: SIGNAL_UNITS, factor: 1, ...over });

	it('plots the rectified fraction of the amplitude over the sample texts, with the marker at z', () => {
		const o = build();
		expect(o.xAxis.data).toEqual(['0', '1', '2']);
		expect(o.series[0].data).toEqual([0.2, 0.5, 1]);
		expect(o.series[0].showSymbol).toBe(false);
		expect(o.series[0].markLine.data).toEqual([{ xAxis: 1 }]);
		expect(o.grid).toEqual({ top: 10, left: 40, right: 5, bottom: 25 });
		expect(o.tooltip.extraCssText).toBe(TOOLTIP_STYLE);
	});

	it('draws no marker without a category of that text, nor on an empty trace', () => {
		expect(build({ z: '7' }).series[0].markLine.data).toEqual([]);
		expect(build({ z: '1.0' }).series[0].markLine.data).toEqual([]);
		expect(build({ signal: [] }).series[0].markLine.data).toEqual([]);
	});

	it('splits into the trace and a marker layer with the same plot area and categories; the layer alone marks z', () => {
		const whole = build();
		const { line, marks } = signalParts(whole);
		const { markLine: _marker, ...trace } = whole.series[0];
		expect(line.series).toEqual([trace]);
		expect([line.xAxis, line.yAxis, line.grid, line.tooltip]).toEqual([whole.xAxis, whole.yAxis, whole.grid, whole.tooltip]);
		expect(marks.grid).toEqual(whole.grid);
		expect(marks.xAxis).toEqual({ type: 'category', data: ['0', '1', '2'], show: false });
		expect(marks.yAxis).toEqual({ type: 'value', min: 0, max: 1, show: false });
		expect(marks.series[0].markLine).toEqual(whole.series[0].markLine);
		// the lines of a cursor move: the same as the whole description's, at every text
		for (const z of ['0', '2', '7', '1.0'])
			expect(signalMarkers(signal, z).series[0].markLine).toEqual(build({ z }).series[0].markLine);
		expect(signalMarkers([], '0').series[0].markLine.data).toEqual([]);
		expect(signalMarkers(signal, '1').series[0].id).toBe(marks.series[0].id);
	});

	it.each([
		['Percentage', 'Fullwave', 0],
		['Percentage', 'Unrectified', -1],
		['dB', 'HalfwavePos', 0.0001],
		['dB', 'Unrectified', -1]
	] as const)('the low bound in %s with %s is %d', (u1, rectification, low) => {
		const o = build({ units: { ...SIGNAL_UNITS, u1 }, rectification });
		expect(o.yAxis.min).toBe(low);
		expect(o.yAxis.max).toBe(1);
	});

	it('labels the axes by unit', () => {
		const dB = build({ units: { ...SIGNAL_UNITS, u1: 'dB' } });
		expect(dB.yAxis.axisLabel.formatter(0.0001)).toBe('-80');
		expect(dB.yAxis.axisLabel.formatter(1)).toBe('0');
		expect(dB.yAxis.axisLabel.formatter(-1)).toBe('0');
		expect(build().yAxis.axisLabel.formatter(1)).toBe('1.0');
		// Distance, half path, shear: sample 4 at 2 µs is 6.4 mm / 2; at factor 20 a 2000-sample
		// A-scan's kept sample 4 stands amid its bucket, samples 62 to 81: 71.5 at 35.75 µs
		expect(build().xAxis.axisLabel.formatter('4')).toBe('3.2');
		expect(build({ factor: 20, meta: { ...meta, samples: 2000 } }).xAxis.axisLabel.formatter('4')).toBe('57.2');
		expect(build({ units: { ...SIGNAL_UNITS, u2: 'Time' } }).xAxis.axisLabel.formatter('4')).toBe('1.0');
	});

	it.each([
		['Percentage', 0.456, '46 %'],
		['dB', 0.456, '-7 dB'],
		['Percentage', 1, '100 %'],
		['Percentage', -0.004, '0 %']
	] as const)('tooltip in %s for %d reads %s', (u1, value, text) => {
		expect(signalTooltip(4, value, { units: { ...SIGNAL_UNITS, u1 }, factor: 1, meta })).toBe(`3.2 mm<br>${text}`);
	});
});

describe('section option', () => {
	const slice: [number, number, number][] = [
		[-10, 0, 2],
		[-10, 1, -0.9],
		[0, 0, 0],
		[0, 1, 1]
	];
	const input = (over: Partial<SectionInput> = {}, rect = 'Fullwave', u1: 'dB' | 'Percentage' = 'dB'): SectionInput => ({
		data: sectionCells(slice, 2, rect, u1),
		meta,
		rectification: rect,
		colorscale: scale,
		column: '0',
		z: '1',
		units: { ...SECTION_UNITS, u1 },
		factor: 1,
		front: false,
		...over
	});

	it('builds cells of texts, categories in order of first appearance and both markers', () => {
		const o = sectionOption(input());
		expect(o.xAxis.data).toEqual(['-10', '0']);
		expect(o.yAxis.data).toEqual(['0', '1']);
		expect(o.yAxis.inverse).toBe(true);
		expect(cellAt(input().data, 0, 0)).toEqual(['-10', '0', 0]);
		expect(o.series[0]).toMatchObject({ id: 'cells', type: 'custom', data: [[0, 0]] });
		expect(o.series[1].markLine.data).toEqual([{ xAxis: 1 }, { yAxis: 1 }]);
		expect(sectionPicture(input())).toMatchObject({ colours: scale, topFirst: true });
	});

	it('leaves out a marker whose cursor text has no category, and both on an empty list', () => {
		expect(sectionOption(input({ column: '5' })).series[1].markLine.data).toEqual([{ yAxis: 1 }]);
		const empty = sectionOption(input({ data: sectionCells([], 2, 'Fullwave', 'dB') }));
		expect(empty.series[1].markLine.data).toEqual([]);
		expect(empty.xAxis.data).toEqual([]);
	});

	it('gives dB without a floor: a rectified 0 is -Infinity, a negative no number', () => {
		const half = cellAt(sectionCells(slice, 2, 'HalfwavePos', 'dB'), 0, 1);
		expect(half).toEqual(['-10', '1', -Infinity]);
		expect(sectionOption(input({}, 'HalfwavePos')).tooltip.formatter({ value: half })).toBe('-10.00 mm<br>0.25 μs<br>-Infinity dB');
		expect(cellAt(sectionCells(slice, 2, 'Unrectified', 'dB'), 0, 1)).toBeNull();
	});

	it.each([
		['dB', 'Unrectified', [-80, 0]],
		['dB', 'Fullwave', [-80, 0]],
		['Percentage', 'Unrectified', [-1, 1]],
		['Percentage', 'HalfwaveNeg', [0, 1]]
	] as const)('colour range in %s with %s', (u1, r, range) => {
		expect(sectionRange(u1, r)).toEqual(range);
		expect(sectionPicture(input({}, r, u1)).range).toEqual(range);
	});

	it('writes the tooltip in percent and places the front plot\'s above the cell', () => {
		const o = sectionOption(input({ front: true }, 'Unrectified', 'Percentage'));
		expect(o.tooltip.formatter({ value: ['3', '2', -0.45] })).toBe('3.00 mm<br>0.50 μs<br>-45.00 %');
		expect(o.tooltip.position).toBe('top');
		expect(sectionOption(input()).tooltip.position).toBeUndefined();
	});

	it('labels the sample axis from the units: full length doubles every label', () => {
		const half = sectionOption(input({ units: { ...SECTION_UNITS, u2: 'Distance', wave: 'Longitudinal', path: 'True' } }));
		const full = sectionOption(input({ units: { ...SECTION_UNITS, u2: 'Distance', wave: 'Longitudinal', path: 'True', length: 'Full' } }));
		expect(half.yAxis.axisLabel.formatter('4')).toBe('5.9');
		expect(full.yAxis.axisLabel.formatter('4')).toBe('11.8');
	});

	// The labels the axis shows: every (interval + 1)-th row.
	const shownLabels = (o: ChartOptionLike) =>
		(o.yAxis.data as string[]).filter((_, i) => i % (o.yAxis.axisLabel.interval + 1) === 0).map(o.yAxis.axisLabel.formatter);
	type ChartOptionLike = ReturnType<typeof sectionOption>;
	const rowsOf = (n: number): SlicePoint[] => Array.from({ length: n }, (_, i) => [0, i, 1] as SlicePoint);

	it.each([
		// 0.005 µs a row (half length), a label every 10 rows: 0.05 apart needs two decimals
		[0.01, 120, ['0.00', '0.05', '0.10', '0.15']],
		// 0.0005 µs a row, a label every 10 rows: 0.005 apart needs three
		[0.001, 120, ['0.000', '0.005', '0.010', '0.015']],
		// 0.25 µs a row, a label every row: one decimal tells them apart
		[0.5, 12, ['0.0', '0.3', '0.5', '0.8']],
		// 0.5 µs a row, a label every 2 rows
		[1, 24, ['0.0', '1.0', '2.0', '3.0']]
	] as const)('gives sample labels %d µs a sample apart as many decimals as keep neighbours apart', (increment, n, first) => {
		const o = sectionOption(input({ data: sectionCells(rowsOf(n), 2, 'Fullwave', 'dB'), meta: { ...meta, timegate: { start: 0, end: 10, increment } } }));
		const labels = shownLabels(o);
		expect(labels.slice(0, 4)).toEqual(first);
		labels.slice(1).forEach((label, i) => expect(label).not.toBe(labels[i]));
	});

	it('keeps one decimal where every sample lies at the same place', () => {
		const o = sectionOption(input({ data: sectionCells(rowsOf(40), 2, 'Fullwave', 'dB'), meta: { ...meta, timegate: { start: 3, end: 3, increment: 0 } } }));
		expect(new Set(shownLabels(o))).toEqual(new Set(['1.5']));
	});

	it('widens the left inset where the longest sample label would be cut', () => {
		expect(sectionOption(input()).grid.left).toBe(40);
		// time, half length: sample 1 at 10000.5 µs reads 5000.2
		const far = sectionOption(input({ meta: { ...meta, timegate: { start: 10000, end: 20000, increment: 0.5 } } }));
		expect(far.yAxis.axisLabel.formatter('1')).toBe('5000.3');
		expect(far.grid.left).toBe(8 + 7 * '5000.3'.length + 2);
	});

	it('splits a heat map into its cells and a marker layer over the same plot area and categories', () => {
		const data = sectionCells(slice, 2, 'Fullwave', 'dB');
		const { cells, marks } = heatParts(sectionOption(input({ data, z: '0' })));
		expect(cells.series.map((s: { id: string }) => s.id)).toEqual(['cells']);
		expect(cells.series[0].type).toBe('custom');
		expect(marks.series.map((s: { id: string }) => s.id)).toEqual(['markers']);
		expect(marks.series[0].markLine.data).toEqual([{ xAxis: 1 }, { yAxis: 0 }]);
		expect(marks.grid).toEqual(cells.grid);
		expect(marks.xAxis).toMatchObject({ data: data.columns, inverse: false, show: false });
		expect(marks.yAxis).toMatchObject({ data: data.rows, inverse: true, show: false });
	});
});

describe('top option', () => {
	const top: [number, number, number][] = [
		[0, -2, -30],
		[2, -2, -3],
		[0, 0, -90],
		[2, 0, 0]
	];

	it('maps the values unchanged over -80..0 with the first row at the bottom', () => {
		const o = topOption({ data: topCells(top), colorscale: scale, x: '2', y: '0' });
		expect(o.xAxis.data).toEqual(['0', '2']);
		expect(o.yAxis.data).toEqual(['-2', '0']);
		expect(o.yAxis.inverse).toBeUndefined();
		expect(cellAt(topCells(top), 0, 1)).toEqual(['0', '0', -90]);
		expect(topPicture({ data: topCells(top), colorscale: scale })).toMatchObject({ range: [-80, 0], topFirst: false });
		expect(o.grid).toEqual({ top: 0, left: 25, right: 5, bottom: 25 });
		expect(o.series[1].markLine.data).toEqual([{ xAxis: 1 }, { yAxis: 1 }]);
		expect(topOption({ data: topCells(top), colorscale: scale, x: '1', y: '-2' }).series[1].markLine.data).toEqual([{ yAxis: 0 }]);
	});

	it('widens the left inset only where the longest row label would be cut', () => {
		expect(leftInset(25, ['-4', '4'])).toBe(25);
		expect(topOption({ data: topCells([[0, -50, 0], [0, 50, 0]]), colorscale: scale, x: '', y: '' }).grid.left).toBe(31);
	});

	it('writes the tooltip with one decimal for positions and two for the value', () => {
		expect(topTooltip(['2', '-2', -3])).toBe('2.0 mm<br>-2.0 mm<br>-3.00 dB');
	});
});

describe('x axis labels', () => {
	// The plot area ends 5 px short of the chart's right edge, less than half a label's width: a
	// last label centred on a tick near that end would run past the edge and be cut.
	it.each([
		['signal', () => signalOption({ signal: [{ x: 0, y: 1 }], meta, rectification: 'Fullwave', z: '0', units: SIGNAL_UNITS, factor: 1 })],
		[
			'section',
			() =>
				sectionOption({
					data: sectionCells([[0, 0, 1]], 1, 'Fullwave', 'dB'),
					meta,
					rectification: 'Fullwave',
					colorscale: scale,
					column: '0',
					z: '0',
					units: SECTION_UNITS,
					factor: 1,
					front: false
				})
		],
		['top', () => topOption({ data: topCells([[0, 0, 0]]), colorscale: scale, x: '0', y: '0' })]
	])('the %s plot ends its last x label at its tick and leaves out labels that would overlap', (_, build) => {
		const o = build();
		expect(o.grid.right).toBe(5);
		expect(o.xAxis.axisLabel).toMatchObject({ hideOverlap: true, alignMaxLabel: 'right' });
	});

	// A 940 px chart: "30" (a box of 18 px) centred 12.4 px short of the edge fits; "108.0" (39 px)
	// centred on a tick 5.5 px short of the edge would be cut and ends at its tick instead.
	it.each([
		[927.6, '30', 940, 'center'],
		[931, '30', 940, 'center'],
		[931.1, '30', 940, 'right'],
		[934.5, '108.0', 940, 'right'],
		[900, '108.0', 940, 'center'],
		[920, '-10.00', 940, 'right']
	] as const)('a last label at %d px reading %s in a %d px chart stands %s', (tick, text, width, align) => {
		expect(lastXLabelAlign(tick, text, width)).toBe(align);
	});
});

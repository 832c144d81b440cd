// One pure option builder per plot: the whole chart description from the state it follows.
// The heavy cell lists are built apart (sectionCells, topCells) so that a plot rebuilds them only
// when its data, amplitude, rectification or amplitude unit change, not on every cursor move.
import type { PlotMetadata } from './metadata';
import type { SignalPoint, SlicePoint, TopPoint } from './state.svelte';
import { heatCells, type Cell, type HeatCells } from './heat-image';
import { rectify, samplePosition, toDecibels, type PlotUnits } from './units';

// eslint-disable-next-line @typescript-eslint/no-explicit-any
export type ChartOption = Record<string, any>;

export const TOOLTIP_STYLE = 'font-size: 12px; color: #fff; background-color: rgba(44, 44, 44, 1);';

const tooltipBase = {
	extraCssText: TOOLTIP_STYLE,
	backgroundColor: 'rgba(44, 44, 44, 1)',
	borderWidth: 0,
	textStyle: { color: '#fff', fontSize: 12 }
};

/**
 * Axis labels never touch: a label that would overlap one shown before it is left out (ECharts'
 * own hideOverlap, which compares the labels' boxes). A y label's box is a 16 px line for its
 * 12 px text, an x label's has 2 px at each side. ECharts thins category labels by itself only as
 * far as its estimate of the text's height, which it takes from the installed fonts and which
 * can fall short (a 3 x 3 layout then wrote the top plot's y labels over each other).
 * The last x label ends at its tick until the chart knows it fits centred (lastXLabelAlign).
 */
const X_LABELS = { hideOverlap: true, lineHeight: 12, padding: [0, 2], alignMaxLabel: 'right' };
const Y_LABELS = { hideOverlap: true, lineHeight: 16 };

/** The width of an axis label's text of `characters` characters: 12 px text, taken as 7 px a character. */
const labelTextWidth = (characters: number) => 7 * characters;

/**
 * How the last x label a chart shows stands at its tick (`tick`, in chart pixels): centred as the
 * others where its box, taken as 7 px a character of its 12 px text and 2 px at each side, ends
 * inside the chart; otherwise ending at the tick. The plot area stops 5 px short of the chart's
 * right edge, less than half a label, so a label centred on a tick near that end would be cut.
 */
export function lastXLabelAlign(tick: number, text: string, chartWidth: number): 'center' | 'right' {
	return tick + (labelTextWidth(text.length) + 4) / 2 <= chartWidth ? 'center' : 'right';
}

/** Thin dashed black lines at category indices of the x (vertical) and y (horizontal) axis. */
export function markerLines(column: number, row: number): ChartOption {
	const data: ChartOption[] = [];
	if (column >= 0) data.push({ xAxis: column });
	if (row >= 0) data.push({ yAxis: row });
	return {
		silent: true,
		symbol: ['none', 'none'],
		label: { show: false },
		lineStyle: { type: 'dashed', color: '#000', width: 1 },
		emphasis: { disabled: true },
		animation: false,
		data
	};
}

/** The series that carries the marker lines of a heat map, apart from its cells. */
function markerSeries(column: number, row: number): ChartOption {
	return { id: 'markers', type: 'line', data: [], silent: true, animation: false, markLine: markerLines(column, row) };
}

// ---- Signal (A) ---------------------------------------------------------------------------

export interface SignalInput {
	signal: readonly SignalPoint[];
	meta: PlotMetadata;
	rectification: string;
	z: string;
	units: PlotUnits;
	factor: number;
}

export function signalLowBound(u1: string, rectification: string): number {
	if (rectification === 'Unrectified') return -1;
	return u1 === 'dB' ? 0.0001 : 0;
}

export function signalTooltip(index: number, value: number, input: Pick<SignalInput, 'units' | 'factor' | 'meta'>): string {
	const p = samplePosition(index, input.units, input.factor, input.meta);
	const amplitude =
		input.units.u1 === 'dB' ? `${Math.round(toDecibels(value))} dB` : `${Math.round(Number(value.toFixed(2)) * 100)} %`;
	return `${p.value.toFixed(1)} ${p.unit}<br>${amplitude}`;
}

export function signalOption(input: SignalInput): ChartOption {
	const { signal, meta, rectification, z, units, factor } = input;
	const categories = signal.map((p) => String(p.x));
	const values = signal.map((p) => rectify(p.y / meta.amplitude, rectification));
	const dB = units.u1 === 'dB';
	return {
		animation: false,
		grid: { top: 10, left: 40, right: 5, bottom: 25 },
		xAxis: {
			type: 'category',
			data: categories,
			axisTick: { alignWithLabel: true },
			axisLabel: { ...X_LABELS, formatter: (text: string) => samplePosition(Number(text), units, factor, meta).value.toFixed(1) }
		},
		yAxis: {
			type: 'value',
			min: signalLowBound(units.u1, rectification),
			max: 1,
			axisLabel: { ...Y_LABELS, formatter: (v: number) => (dB ? String(toDecibels(v)) : v.toFixed(1)) }
		},
		tooltip: {
			...tooltipBase,
			trigger: 'axis',
			axisPointer: { type: 'line', snap: true, animation: false },
			formatter: (params: { dataIndex: number; value: number }[] | { dataIndex: number; value: number }) => {
				const first = Array.isArray(params) ? params[0] : params;
				if (!first) return '';
				return signalTooltip(first.dataIndex, Number(first.value), input);
			}
		},
		series: [
			{
				id: 'signal',
				type: 'line',
				data: values,
				showSymbol: false,
				symbol: 'none',
				animation: false,
				markLine: markerLines(categories.indexOf(z), -1)
			}
		]
	};
}

/** The signal's marker line alone, at the sample of the cursor's text (for its marker layer). */
export function signalMarkers(signal: readonly SignalPoint[], z: string): ChartOption {
	return { series: [markerSeries(signal.findIndex((p) => String(p.x) === z), -1)] };
}

/**
 * The signal's description split as a heat map's is (see heatParts): the trace, drawn by the
 * plot's main chart, and the marker line, drawn by a light chart laid over it with the same plot
 * area and categories, so that a move of the sample cursor redraws one line, not the trace.
 */
export function signalParts(option: ChartOption): { line: ChartOption; marks: ChartOption } {
	const [{ markLine, ...line }] = option.series as ChartOption[];
	return {
		line: { ...option, series: [line] },
		marks: {
			animation: false,
			grid: option.grid,
			xAxis: { type: 'category', data: option.xAxis.data, show: false },
			yAxis: { type: 'value', min: option.yAxis.min, max: option.yAxis.max, show: false },
			series: [{ id: 'markers', type: 'line', data: [], silent: true, animation: false, markLine }]
		}
	};
}

// ---- Heat maps ------------------------------------------------------------------------------

export type { Cell, HeatCells } from './heat-image';

/** What a heat map's picture is made of: its cells, colour range and scale, and row order. */
export interface HeatPicture {
	cells: HeatCells;
	range: [number, number];
	colours: readonly string[];
	/** The first row at the top (an inverted y axis), otherwise at the bottom. */
	topFirst: boolean;
}

/** The value of a section cell: dB without a floor (0 gives -Infinity, a negative no number), or the fraction. */
export function sectionValue(amplitude: number, max: number, rectification: string, u1: string): number {
	const w = rectify(amplitude / max, rectification);
	return u1 === 'dB' ? 20 * Math.log10(w) : w;
}

export function sectionCells(slice: readonly SlicePoint[], max: number, rectification: string, u1: string): HeatCells {
	return heatCells(slice, (v) => sectionValue(v, max, rectification, u1));
}

export function topCells(top: readonly TopPoint[]): HeatCells {
	return heatCells(top, (v) => v);
}

export function sectionRange(u1: string, rectification: string): [number, number] {
	if (u1 === 'dB') return [-80, 0];
	return rectification === 'Unrectified' ? [-1, 1] : [0, 1];
}

/**
 * The cells' series: one item that stands for the whole picture, drawn by the chart module
 * (charts.ts gives it the drawing); zooming never filters it out.
 */
function heatSeries(): ChartOption {
	return {
		id: 'cells',
		type: 'custom',
		coordinateSystem: 'cartesian2d',
		data: [[0, 0]],
		encode: { x: 0, y: 1 },
		clip: true,
		animation: false,
		emphasis: { disabled: true }
	};
}

export interface SectionInput {
	data: HeatCells;
	meta: PlotMetadata;
	rectification: string;
	colorscale: readonly string[];
	/** The cursor field the vertical line follows: x for the side plot, y for the front plot. */
	column: string;
	z: string;
	units: PlotUnits;
	factor: number;
	front: boolean;
}

export function sectionTooltip(cell: Cell, input: Pick<SectionInput, 'units' | 'factor' | 'meta'>): string {
	const [column, row, value] = cell;
	const p = samplePosition(Number(row), input.units, input.factor, input.meta);
	const amount = input.units.u1 === 'dB' ? `${value.toFixed(2)} dB` : `${(value * 100).toFixed(2)} %`;
	return `${Number(column).toFixed(2)} mm<br>${p.value.toFixed(2)} ${p.unit}<br>${amount}`;
}

/**
 * The plot area's left inset: the plot's own, or more where its longest y label would not fit in
 * it (cut at the chart's edge, "-45" would read "45"). Labels are 12 px text, taken as 7 px a
 * character, 8 px from the axis.
 */
export function leftInset(inset: number, labels: readonly string[]): number {
	const longest = labels.reduce((n, text) => Math.max(n, text.length), 0);
	return Math.max(inset, 8 + labelTextWidth(longest) + 2);
}

/**
 * Decimals for labels at `positions` when the axis shows one every `step` entries: one, or as
 * many more (up to `most`) as make any two labels that stand next to each other read apart.
 * Closely spaced samples read "0.3 0.3" at one decimal. Equal positions never read apart and
 * are not counted.
 */
export function labelDecimals(positions: readonly number[], step: number, most = 6): number {
	const apart = (d: number) => {
		for (let i = 0; i + step < positions.length; i++) {
			const a = positions[i];
			const b = positions[i + step];
			if (a !== b && a.toFixed(d) === b.toFixed(d)) return false;
		}
		return true;
	};
	let d = 1;
	while (d < most && !apart(d)) d++;
	return d;
}

export function sectionOption(input: SectionInput): ChartOption {
	const { data, meta, units, factor } = input;
	const position = (text: string) => samplePosition(Number(text), units, factor, meta).value;
	// Thousands of sample rows: about a dozen labels keep the axis readable.
	const interval = Math.max(0, Math.ceil(data.rows.length / 12) - 1);
	const decimals = labelDecimals(data.rows.map(position), interval + 1);
	const label = (text: string) => position(text).toFixed(decimals);
	// positions grow or fall along the rows: the longest label is at one end
	const ends = data.rows.length > 0 ? [label(data.rows[0]), label(data.rows[data.rows.length - 1])] : [];
	return {
		animation: false,
		grid: { top: 0, left: leftInset(40, ends), right: 5, bottom: 25 },
		xAxis: { type: 'category', data: data.columns, splitLine: { show: false }, axisLabel: { ...X_LABELS } },
		yAxis: {
			type: 'category',
			data: data.rows,
			inverse: true,
			splitLine: { show: false },
			axisLabel: {
				...Y_LABELS,
				interval,
				formatter: label,
				// the first row's label sits at the top edge: below its tick it is not cut
				verticalAlignMinLabel: 'top'
			}
		},
		tooltip: {
			...tooltipBase,
			trigger: 'item',
			position: input.front ? 'top' : undefined,
			formatter: (params: { value: Cell }) => sectionTooltip(params.value, input)
		},
		series: [heatSeries(), ...heatMarkers(data, input.column, input.z).series]
	};
}

export function sectionPicture(input: Pick<SectionInput, 'data' | 'units' | 'rectification' | 'colorscale'>): HeatPicture {
	return { cells: input.data, range: sectionRange(input.units.u1, input.rectification), colours: input.colorscale, topFirst: true };
}

export function topTooltip(cell: Cell): string {
	const [x, y, value] = cell;
	return `${Number(x).toFixed(1)} mm<br>${Number(y).toFixed(1)} mm<br>${value.toFixed(2)} dB`;
}

export interface TopInput {
	data: HeatCells;
	colorscale: readonly string[];
	x: string;
	y: string;
}

export function topOption(input: TopInput): ChartOption {
	const { data } = input;
	return {
		animation: false,
		grid: { top: 0, left: leftInset(25, data.rows), right: 5, bottom: 25 },
		xAxis: { type: 'category', data: data.columns, splitLine: { show: false }, axisLabel: { ...X_LABELS } },
		// the last row's label sits at the top edge: below its tick it is not cut
		yAxis: { type: 'category', data: data.rows, splitLine: { show: false }, axisLabel: { ...Y_LABELS, verticalAlignMaxLabel: 'top' } },
		tooltip: { ...tooltipBase, trigger: 'item', formatter: (params: { value: Cell }) => topTooltip(params.value) },
		series: [heatSeries(), ...heatMarkers(data, input.x, input.y).series]
	};
}

export function topPicture(input: Pick<TopInput, 'data' | 'colorscale'>): HeatPicture {
	return { cells: input.data, range: [-80, 0], colours: input.colorscale, topFirst: false };
}

/** A heat map's marker lines alone, at the categories of the cursor's texts (for its marker layer). */
export function heatMarkers(data: HeatCells, column: string, row: string): ChartOption {
	return { series: [markerSeries(data.columns.indexOf(column), data.rows.indexOf(row))] };
}

/**
 * A heat map's description split in two: the cells, drawn by the plot's main chart, and the
 * marker lines, drawn by a light chart laid over it with the same plot area and categories.
 * ECharts redraws every series of a chart on each setOption, so a cursor move that reached the
 * cells' chart would rebuild every cell; over its own chart it redraws two lines.
 */
export function heatParts(option: ChartOption): { cells: ChartOption; marks: ChartOption } {
	const [cells, markers] = option.series as ChartOption[];
	const axis = (a: ChartOption): ChartOption => ({
		type: 'category',
		data: a.data,
		inverse: a.inverse ?? false,
		show: false
	});
	return {
		cells: { ...option, series: [cells] },
		marks: { animation: false, grid: option.grid, xAxis: axis(option.xAxis), yAxis: axis(option.yAxis), series: [markers] }
	};
}

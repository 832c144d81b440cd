// One pure option builder per plot: the whole chart description from the state it follows.
// The heavy cell lists are built apart (sectionCells, topCells) so that a plot rebuilds them only
// when its data, amplitude, rectification or amplitude unit change, not on every cursor move.
import type { PlotMetadata } from './metadata';
import type { SignalPoint, SlicePoint, TopPoint } from './state.svelte';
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
		input.units.u1 === 'dB' ? `${Math.round(toDecibels(value))} dB` : `${Math.round(Number(value.toFixed(2)) * 100)}%`;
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
			axisLabel: { formatter: (text: string) => samplePosition(Number(text), units, factor, meta).value.toFixed(1) }
		},
		yAxis: {
			type: 'value',
			min: signalLowBound(units.u1, rectification),
			max: 1,
			axisLabel: { formatter: (v: number) => (dB ? String(toDecibels(v)) : v.toFixed(1)) }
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

// ---- Heat maps ------------------------------------------------------------------------------

export type Cell = [string, string, number];

export interface HeatCells {
	cells: Cell[];
	/** Distinct column texts in order of first appearance. */
	columns: string[];
	rows: string[];
}

function collect(points: readonly (readonly [number, number, number | null])[], value: (v: number) => number): HeatCells {
	const columns: string[] = [];
	const rows: string[] = [];
	const columnText = new Map<number, string>();
	const rowText = new Map<number, string>();
	const cells: Cell[] = new Array(points.length);
	for (let i = 0; i < points.length; i++) {
		const [c, r, v] = points[i];
		let ct = columnText.get(c);
		if (ct === undefined) {
			ct = String(c);
			columnText.set(c, ct);
			columns.push(ct);
		}
		let rt = rowText.get(r);
		if (rt === undefined) {
			rt = String(r);
			rowText.set(r, rt);
			rows.push(rt);
		}
		cells[i] = [ct, rt, typeof v === 'number' ? value(v) : NaN];
	}
	return { cells, columns, rows };
}

/** The value of a section cell: dB without a floor (0 gives -Infinity, a negative no number), or the fraction. */
export function sectionValue(amplitude: number, max: number, rectification: string, u1: string): number {
	const w = rectify(amplitude / max, rectification);
	return u1 === 'dB' ? 20 * Math.log10(w) : w;
}

export function sectionCells(slice: readonly SlicePoint[], max: number, rectification: string, u1: string): HeatCells {
	return collect(slice, (v) => sectionValue(v, max, rectification, u1));
}

export function topCells(top: readonly TopPoint[]): HeatCells {
	return collect(top, (v) => v);
}

export function sectionRange(u1: string, rectification: string): [number, number] {
	if (u1 === 'dB') return [-80, 0];
	return rectification === 'Unrectified' ? [-1, 1] : [0, 1];
}

function visualMap(min: number, max: number, colorscale: readonly string[]): ChartOption {
	return {
		id: 'colours',
		type: 'continuous',
		show: false,
		calculable: false,
		dimension: 2,
		seriesIndex: 0,
		min,
		max,
		inRange: { color: [...colorscale] }
	};
}

function heatSeries(cells: Cell[], chunk: number): ChartOption {
	return {
		id: 'cells',
		type: 'heatmap',
		data: cells,
		progressive: chunk,
		progressiveThreshold: chunk,
		animation: false,
		emphasis: { itemStyle: { borderColor: '#333', borderWidth: 1 } }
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
	const amount = input.units.u1 === 'dB' ? `${value.toFixed(2)} dB` : `${(value * 100).toFixed(2)}%`;
	return `${Number(column).toFixed(2)} mm<br>${p.value.toFixed(2)} ${p.unit}<br>${amount}`;
}

export const SECTION_CHUNK = 20000;
export const TOP_CHUNK = 1000;

export function sectionOption(input: SectionInput): ChartOption {
	const { data, meta, units, factor, rectification, colorscale } = input;
	const [min, max] = sectionRange(units.u1, rectification);
	return {
		animation: false,
		grid: { top: 0, left: 40, right: 5, bottom: 25 },
		xAxis: { type: 'category', data: data.columns, splitLine: { show: false } },
		yAxis: {
			type: 'category',
			data: data.rows,
			inverse: true,
			splitLine: { show: false },
			axisLabel: {
				// Thousands of sample rows: about a dozen labels keep the axis readable.
				interval: Math.max(0, Math.ceil(data.rows.length / 12) - 1),
				formatter: (text: string) => samplePosition(Number(text), units, factor, meta).value.toFixed(1)
			}
		},
		visualMap: visualMap(min, max, colorscale),
		tooltip: {
			...tooltipBase,
			trigger: 'item',
			position: input.front ? 'top' : undefined,
			formatter: (params: { value: Cell }) => sectionTooltip(params.value, input)
		},
		series: [heatSeries(data.cells, SECTION_CHUNK), markerSeries(data.columns.indexOf(input.column), data.rows.indexOf(input.z))]
	};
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
	const { data, colorscale } = input;
	return {
		animation: false,
		grid: { top: 0, left: 25, right: 5, bottom: 25 },
		xAxis: { type: 'category', data: data.columns, splitLine: { show: false } },
		yAxis: { type: 'category', data: data.rows, splitLine: { show: false } },
		visualMap: visualMap(-80, 0, colorscale),
		tooltip: { ...tooltipBase, trigger: 'item', formatter: (params: { value: Cell }) => topTooltip(params.value) },
		series: [heatSeries(data.cells, TOP_CHUNK), markerSeries(data.columns.indexOf(input.x), data.rows.indexOf(input.y))]
	};
}

/**
 * What a rebuild sends to the chart: everything, but the cell series only when its cells are new,
 * so that a cursor move re-parses nothing (the merge keeps the cells the chart holds).
 */
export function changedPart(next: ChartOption, previousCells: Cell[] | null): ChartOption {
	const [cells, ...rest] = next.series as ChartOption[];
	if (cells.data !== previousCells) return next;
	return { ...next, series: rest };
}

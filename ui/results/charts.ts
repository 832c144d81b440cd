// ECharts with only what the plots use, and the plots' charts as the automation probe sees them.
import * as echarts from 'echarts/core';
import { CustomChart, LineChart } from 'echarts/charts';
import { DataZoomInsideComponent, GridComponent, MarkLineComponent, ToolboxComponent, TooltipComponent } from 'echarts/components';
import { CanvasRenderer } from 'echarts/renderers';
import type { ChartProbe } from '$platform/probe';
import { cellAt, pictureRect, shownPart, shownPixels, type Cell, type Rect } from './heat-image';
import type { ChartOption, HeatPicture } from './options';

echarts.use([
	LineChart,
	CustomChart,
	GridComponent,
	TooltipComponent,
	MarkLineComponent,
	DataZoomInsideComponent,
	ToolboxComponent,
	CanvasRenderer
]);

export type Chart = echarts.ECharts;

/**
 * The box zoom is the toolbox's zoom feature, kept invisible: the plot's own ZoomControl
 * switches it, so the chart shows no zoom buttons of its own.
 */
const hiddenToolbox = {
	show: true,
	showTitle: false,
	itemSize: 0,
	right: -100,
	top: -100,
	iconStyle: { opacity: 0, borderWidth: 0 },
	emphasis: { iconStyle: { opacity: 0, borderWidth: 0 } },
	// a zoom narrows the axes only: the one item that stands for a heat map's picture stays
	feature: { dataZoom: { show: true, filterMode: 'none' } }
};

/** Wheel zoom and drag panning, one zoom per axis (side and front plots). */
const axisZoom = [
	{ id: 'x-zoom', type: 'inside', xAxisIndex: 0, filterMode: 'none' },
	{ id: 'y-zoom', type: 'inside', yAxisIndex: 0, filterMode: 'none' }
];

/** The marker layer follows the cells chart's zoom through zoom components of its own. */
const layerZoom = [
	{ id: 'x-zoom', type: 'inside', xAxisIndex: 0 },
	{ id: 'y-zoom', type: 'inside', yAxisIndex: 0 }
];

/** A heat map's picture and the part of it drawn last at screen size. */
interface Picture {
	picture: HeatPicture;
	shownKey: string;
	shown: HTMLCanvasElement | null;
}

/** The cell under the pointer and where it lies in the plot. */
interface Hovered {
	cell: Cell;
	rect: Rect;
}

interface Registered {
	kind: string;
	heat: Picture | null;
	hovered: Hovered | null;
	hoverBox: echarts.graphic.Rect | null;
	chart: Chart;
	/** The marker layer of a heat map or the signal, a chart of its own over the main one (see heatParts, signalParts). */
	marks: Chart | null;
	zoomShown: string;
	finished: number;
	applied: number;
	/** Whole descriptions merged into the main chart (see applyOption); the marker layer's are not among them. */
	rebuilt: number;
	finishedAt: number;
	cells: number;
	axisZoom: boolean;
}

const registry = new Map<Element, Registered>();
const byChart = new Map<Chart, Registered>();

// eslint-disable-next-line @typescript-eslint/no-explicit-any
type AxisModel = { axis?: { scale?: { getExtent(): [number, number] } } } | undefined;

/** The category window [first, last] each axis of the cells chart shows now (zoom included). */
function shownWindow(chart: Chart): { x: [number, number]; y: [number, number] } | null {
	// getModel is internal to ECharts but stable across 5.x; a missing piece only skips the sync.
	// eslint-disable-next-line @typescript-eslint/no-explicit-any
	const model = (chart as any).getModel?.();
	const x = (model?.getComponent('xAxis', 0) as AxisModel)?.axis?.scale?.getExtent();
	const y = (model?.getComponent('yAxis', 0) as AxisModel)?.axis?.scale?.getExtent();
	return x && y ? { x, y } : null;
}

/** Gives the marker layer the zoom window of the cells under it. */
function followZoom(entry: Registered): void {
	if (!entry.marks) return;
	const shown = shownWindow(entry.chart);
	if (!shown) return;
	const key = `${shown.x}|${shown.y}`;
	if (key === entry.zoomShown) return;
	entry.zoomShown = key;
	entry.marks.dispatchAction({
		type: 'dataZoom',
		batch: [
			{ dataZoomId: 'x-zoom', startValue: shown.x[0], endValue: shown.x[1] },
			{ dataZoomId: 'y-zoom', startValue: shown.y[0], endValue: shown.y[1] }
		]
	});
}

/**
 * Creates a plot's chart on its element. With `marks`, the element laid over it, a second light
 * chart there draws the marker lines (see heatParts). No chart uses partial redraws: a new
 * section changes the whole picture, and the marker lines have a layer of their own.
 */
export function createChart(
	element: HTMLElement,
	frame: Element,
	kind: string,
	options: { axisZoom: boolean; marks?: HTMLElement | null }
): Chart {
	const chart = echarts.init(element, null, { renderer: 'canvas' });
	const marks = options.marks ? echarts.init(options.marks, null, { renderer: 'canvas' }) : null;
	const entry: Registered = {
		kind,
		heat: null,
		hovered: null,
		hoverBox: null,
		chart,
		marks,
		zoomShown: '',
		finished: 0,
		applied: 0,
		rebuilt: 0,
		finishedAt: 0,
		cells: 0,
		axisZoom: options.axisZoom
	};
	const finished = () => {
		entry.finished++;
		entry.finishedAt = performance.now();
	};
	chart.on('finished', () => {
		finished();
		followZoom(entry);
	});
	chart.on('datazoom', () => {
		followZoom(entry);
		hover(entry, null);
	});
	// Registered before the tooltip's own listener, so its text is that of the cell under the pointer.
	chart.getZr().on('mousemove', (e: { offsetX: number; offsetY: number }) => hover(entry, [e.offsetX, e.offsetY]));
	chart.getZr().on('globalout', () => hover(entry, null));
	chart.setOption({ toolbox: hiddenToolbox, ...(options.axisZoom ? { dataZoom: axisZoom } : {}) });
	if (marks) {
		marks.on('finished', finished);
		marks.setOption({ dataZoom: layerZoom });
	}
	registry.set(frame, entry);
	byChart.set(chart, entry);
	return chart;
}

export function resizeChart(chart: Chart): void {
	chart.resize();
	const entry = byChart.get(chart);
	entry?.marks?.resize();
	// the hovered cell has moved with the plot area; the next pointer move finds it again
	if (entry) hover(entry, null);
}

export function disposeChart(frame: Element, chart: Chart): void {
	registry.delete(frame);
	byChart.get(chart)?.marks?.dispose();
	byChart.delete(chart);
	// A big heat map is painted over several frames, and the painter's next frame would run on
	// after dispose() and fail on its dropped layers: an empty repaint first ends that paint.
	chart.clear();
	chart.getZr().refreshImmediately();
	chart.dispose();
}

export function setBoxZoom(chart: Chart, on: boolean): void {
	chart.dispatchAction({ type: 'takeGlobalCursor', key: 'dataZoomSelect', dataZoomSelectActive: on });
}

/** Every zoom of the chart back to the full range: box zoom and wheel-and-drag zoom alike. */
export function resetZoom(chart: Chart): void {
	chart.dispatchAction({ type: 'dataZoom', start: 0, end: 100 });
}

/** Merges a rebuilt description into the chart; `cells` counts the main series' items. */
export function applyOption(chart: Chart, option: ChartOption, cells: number): void {
	// The toolbox and the zoom components go with every description: the toolbox's zoom feature
	// makes its own zoom components for the axes only while an option names both. Merged by id,
	// their ranges stay as the user left them.
	const entry = byChart.get(chart);
	chart.setOption({ ...option, toolbox: hiddenToolbox, dataZoom: entry?.axisZoom ? axisZoom : [] });
	if (entry) {
		entry.applied++;
		entry.rebuilt++;
		entry.cells = cells;
	}
}

/**
 * The category indices [column, row] under a point of the plot area, or null outside it (on a
 * value axis the row is the rounded value).
 */
export function categoriesAt(chart: Chart, point: [number, number]): [number, number] | null {
	if (!chart.containPixel({ gridIndex: 0 }, point)) return null;
	const at = chart.convertFromPixel({ gridIndex: 0 }, point) as number[] | undefined;
	return at ? [Math.round(at[0]), Math.round(at[1])] : null;
}

/** The cell under a point of a heat map (null: none), outlined while the pointer is on it. */
function hover(entry: Registered, point: [number, number] | null): void {
	const heat = entry.heat?.picture.cells;
	let hovered: Hovered | null = null;
	const at = heat && point ? categoriesAt(entry.chart, point) : null;
	if (heat && at) {
		const [column, row] = at;
		const cell = cellAt(heat, column, row);
		if (cell) {
			const centre = entry.chart.convertToPixel({ gridIndex: 0 }, [column, row]) as number[];
			const next = entry.chart.convertToPixel({ gridIndex: 0 }, [column + 1, row + 1]) as number[];
			const band = [Math.abs(next[0] - centre[0]), Math.abs(next[1] - centre[1])];
			hovered = { cell, rect: { x: centre[0] - band[0] / 2, y: centre[1] - band[1] / 2, width: band[0], height: band[1] } };
		}
	}
	const same = (a: Hovered | null, b: Hovered | null) =>
		a === b || (!!a && !!b && a.cell[0] === b.cell[0] && a.cell[1] === b.cell[1] && a.rect.x === b.rect.x && a.rect.y === b.rect.y);
	if (same(entry.hovered, hovered)) {
		entry.hovered = hovered;
		return;
	}
	entry.hovered = hovered;
	if (!hovered) {
		entry.hoverBox?.hide();
		return;
	}
	if (!entry.hoverBox) {
		entry.hoverBox = new echarts.graphic.Rect({
			silent: true,
			z: 100,
			shape: { ...hovered.rect },
			style: { fill: 'none', stroke: '#333', lineWidth: 1 }
		});
		entry.chart.getZr().add(entry.hoverBox);
	}
	entry.hoverBox.setShape({ ...hovered.rect });
	entry.hoverBox.show();
}

/** The shown part of the picture at screen size: each cell a sharp block, none lost when shrunk. */
function shownCanvas(heat: Picture, source: Rect, width: number, height: number): HTMLCanvasElement | null {
	const key = `${source.x},${source.y},${source.width},${source.height},${width},${height}`;
	if (heat.shown && heat.shownKey === key) return heat.shown;
	const canvas = document.createElement('canvas');
	canvas.width = width;
	canvas.height = height;
	const context = canvas.getContext('2d');
	if (!context) return null;
	const { cells, range, colours, topFirst } = heat.picture;
	context.putImageData(new ImageData(shownPixels(cells, range, colours, topFirst, source, width, height), width, height), 0, 0);
	heat.shown = canvas;
	heat.shownKey = key;
	return canvas;
}

/** The drawing of a heat map's one item: the part of the picture inside the plot area. */
function pictureItem(entry: Registered) {
	// eslint-disable-next-line @typescript-eslint/no-explicit-any
	return (params: any, api: any) => {
		const heat = entry.heat;
		if (!heat) return null;
		const width = heat.picture.cells.columns.length;
		const height = heat.picture.cells.rows.length;
		if (width === 0 || height === 0) return null;
		const rect = pictureRect(api.coord([0, 0]), api.coord([width - 1, height - 1]), api.size([1, 1]));
		const part = shownPart(rect, [width, height], params.coordSys as Rect);
		if (!part) return null;
		const ratio = entry.chart.getDevicePixelRatio();
		const image = shownCanvas(heat, part.source, Math.max(1, Math.round(part.target.width * ratio)), Math.max(1, Math.round(part.target.height * ratio)));
		if (!image) return null;
		return { type: 'image', style: { image, ...part.target } };
	};
}

function samePicture(a: HeatPicture, b: HeatPicture): boolean {
	return a.cells === b.cells && a.colours === b.colours && a.range[0] === b.range[0] && a.range[1] === b.range[1] && a.topFirst === b.topFirst;
}

/**
 * Merges a heat map's rebuilt description (its cells part, see heatParts) into its chart, with
 * the picture of its cells: the cells' series draws the picture, the tooltip tells the cell under
 * the pointer, and a tooltip placed "top" stands above that cell.
 */
export function applyHeat(chart: Chart, option: ChartOption, picture: HeatPicture): void {
	const entry = byChart.get(chart);
	if (!entry) return;
	// A rebuild that leaves the picture as it was (a unit of the sample axis) keeps what it drew.
	const kept = entry.heat && samePicture(entry.heat.picture, picture) ? entry.heat : null;
	entry.heat = kept ? { ...kept, picture } : { picture, shownKey: '', shown: null };
	hover(entry, null);
	const [cells, ...rest] = option.series as ChartOption[];
	const tooltip = option.tooltip ?? {};
	const text = tooltip.formatter as ((params: { value: Cell }) => string) | undefined;
	applyOption(
		chart,
		{
			...option,
			tooltip: {
				...tooltip,
				formatter: () => (entry.hovered && text ? text({ value: entry.hovered.cell }) : null),
				position:
					tooltip.position === 'top'
						? (point: number[], _params: unknown, _dom: unknown, _rect: unknown, size: { contentSize: number[] }) => {
								const box = entry.hovered?.rect;
								if (!box) return point;
								return [box.x + box.width / 2 - size.contentSize[0] / 2, box.y - size.contentSize[1] - 6];
							}
						: tooltip.position
			},
			series: [{ ...cells, renderItem: pictureItem(entry) }, ...rest]
		},
		picture.cells.count
	);
}

/** Merges a plot's marker lines (the `marks` part of heatParts or signalParts) into its marker layer. */
export function applyMarks(chart: Chart, marks: ChartOption): void {
	const entry = byChart.get(chart);
	if (!entry?.marks) return;
	entry.marks.setOption(marks);
	entry.applied++;
}

type LabelBox = { text: string; x: number; y: number; width: number; height: number };

/** The labels each axis of a chart shows now (the ones hidden as overlapping left out). */
function shownAxisLabels(chart: Chart): Record<'x' | 'y', LabelBox[]> {
	const out: Record<'x' | 'y', LabelBox[]> = { x: [], y: [] };
	// The axis views are internal to ECharts but stable across 5.x; a missing piece reads as no labels.
	// eslint-disable-next-line @typescript-eslint/no-explicit-any
	const anyChart = chart as any;
	const model = anyChart.getModel?.();
	for (const dim of ['x', 'y'] as const) {
		const axis = model?.getComponent(`${dim}Axis`, 0);
		const view = axis && anyChart.getViewOfComponentModel?.(axis);
		// eslint-disable-next-line @typescript-eslint/no-explicit-any
		view?.group?.traverse((el: any) => {
			if (el.type !== 'text' || el.ignore || el.invisible) return;
			// eslint-disable-next-line @typescript-eslint/no-explicit-any
			const span = (el.childrenRef?.() ?? []).find((c: any) => c.type === 'tspan');
			if (!span) return;
			const rect = span.getBoundingRect().clone();
			const transform = el.getComputedTransform();
			if (transform) rect.applyTransform(transform);
			const size = Number(el.style?.fontSize) || 12;
			out[dim].push({ text: String(span.style.text), x: rect.x, y: rect.y + rect.height / 2 - size / 2, width: rect.width, height: size });
		});
	}
	return out;
}

/** For the probe: the plot instances in grid order (the frames carry `data-plot`). */
export function probeCharts(): ChartProbe[] {
	const frames = Array.from(document.querySelectorAll('[data-plot]'));
	const out: ChartProbe[] = [];
	for (const frame of frames) {
		const entry = registry.get(frame);
		if (!entry) continue;
		// The option is read only when asked for, so that a bench reading counts pays nothing.
		out.push({
			kind: entry.kind,
			// A layered plot's description is its main chart's with the marker layer's series after them.
			get option() {
				const option = entry.chart.getOption();
				if (!entry.marks) return option;
				const series = (option.series ?? []) as unknown[];
				return { ...option, series: [...series, ...((entry.marks.getOption().series ?? []) as unknown[])] };
			},
			// A heat map's picture as drawn: categories, colour range and scale, and the value of
			// every cell (row by row, null where none is drawn).
			get heat() {
				const heat = entry.heat?.picture;
				if (!heat) return null;
				return {
					columns: heat.cells.columns,
					rows: heat.cells.rows,
					range: heat.range,
					colours: [...heat.colours],
					topFirst: heat.topFirst,
					values: Array.from(heat.cells.values, (v) => (Number.isNaN(v) ? null : v))
				};
			},
			get axisLabels() {
				return shownAxisLabels(entry.chart);
			},
			finished: entry.finished,
			applied: entry.applied,
			rebuilt: entry.rebuilt,
			finishedAt: entry.finishedAt,
			cells: entry.cells
		});
	}
	return out;
}

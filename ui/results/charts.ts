// ECharts with only what the plots use, and the plots' charts as the automation probe sees them.
import * as echarts from 'echarts/core';
import { HeatmapChart, LineChart } from 'echarts/charts';
import {
	DataZoomInsideComponent,
	GridComponent,
	MarkLineComponent,
	ToolboxComponent,
	TooltipComponent,
	VisualMapContinuousComponent
} from 'echarts/components';
import { CanvasRenderer } from 'echarts/renderers';
import type { ChartProbe } from '../platform/probe';
import type { ChartOption } from './options';

echarts.use([
	LineChart,
	HeatmapChart,
	GridComponent,
	TooltipComponent,
	MarkLineComponent,
	VisualMapContinuousComponent,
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
	feature: { dataZoom: { show: true } }
};

/** Wheel zoom and drag panning, one zoom per axis (side and front plots). */
const axisZoom = [
	{ id: 'x-zoom', type: 'inside', xAxisIndex: 0 },
	{ id: 'y-zoom', type: 'inside', yAxisIndex: 0 }
];

/** The marker layer follows the cells chart's zoom through zoom components of its own. */
const layerZoom = [
	{ id: 'x-zoom', type: 'inside', xAxisIndex: 0 },
	{ id: 'y-zoom', type: 'inside', yAxisIndex: 0 }
];

interface Registered {
	kind: string;
	chart: Chart;
	/** The marker layer of a heat map, a chart of its own over the cells (see heatParts). */
	marks: Chart | null;
	zoomShown: string;
	finished: number;
	applied: number;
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
 * Creates a plot's chart on its element; `dirtyRects` for the big heat maps. With `marks`, the
 * element laid over it, a second light chart there draws the marker lines (see heatParts).
 */
export function createChart(
	element: HTMLElement,
	frame: Element,
	kind: string,
	options: { dirtyRects: boolean; axisZoom: boolean; marks?: HTMLElement | null }
): Chart {
	const chart = echarts.init(element, null, { renderer: 'canvas', useDirtyRect: options.dirtyRects });
	const marks = options.marks ? echarts.init(options.marks, null, { renderer: 'canvas' }) : null;
	const entry: Registered = {
		kind,
		chart,
		marks,
		zoomShown: '',
		finished: 0,
		applied: 0,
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
	chart.on('datazoom', () => followZoom(entry));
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
	byChart.get(chart)?.marks?.resize();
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
		entry.cells = cells;
	}
}

/** Merges a heat map's marker lines (the `marks` part of heatParts) into its marker layer. */
export function applyMarks(chart: Chart, marks: ChartOption): void {
	const entry = byChart.get(chart);
	if (!entry?.marks) return;
	entry.marks.setOption(marks);
	entry.applied++;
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
			// A heat map's description is its cells chart's with the marker layer's series after them.
			get option() {
				const option = entry.chart.getOption();
				if (!entry.marks) return option;
				const series = (option.series ?? []) as unknown[];
				return { ...option, series: [...series, ...((entry.marks.getOption().series ?? []) as unknown[])] };
			},
			finished: entry.finished,
			applied: entry.applied,
			finishedAt: entry.finishedAt,
			cells: entry.cells
		});
	}
	return out;
}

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

interface Registered {
	kind: string;
	chart: Chart;
	finished: number;
	applied: number;
	finishedAt: number;
	cells: number;
	axisZoom: boolean;
}

const registry = new Map<Element, Registered>();
const byChart = new Map<Chart, Registered>();

/** Creates a plot's chart on its element; `dirtyRects` for the big heat maps. */
export function createChart(element: HTMLElement, frame: Element, kind: string, options: { dirtyRects: boolean; axisZoom: boolean }): Chart {
	const chart = echarts.init(element, null, { renderer: 'canvas', useDirtyRect: options.dirtyRects });
	const entry: Registered = { kind, chart, finished: 0, applied: 0, finishedAt: 0, cells: 0, axisZoom: options.axisZoom };
	chart.on('finished', () => {
		entry.finished++;
		entry.finishedAt = performance.now();
	});
	chart.setOption({ toolbox: hiddenToolbox, ...(options.axisZoom ? { dataZoom: axisZoom } : {}) });
	registry.set(frame, entry);
	byChart.set(chart, entry);
	return chart;
}

export function disposeChart(frame: Element, chart: Chart): void {
	registry.delete(frame);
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
			get option() {
				return entry.chart.getOption();
			},
			finished: entry.finished,
			applied: entry.applied,
			finishedAt: entry.finishedAt,
			cells: entry.cells
		});
	}
	return out;
}

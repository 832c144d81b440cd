// ECharts with only what the plots use, and a plot's chart: set up on its element, registered by
// its frame and by itself, resized and disposed; descriptions merged into it. The jobs around it
// live apart: zoom-sync.ts (the marker layer follows the zoom), hover-box.ts (the cell under the
// pointer), heat-drawing.ts (a heat map's picture), probe-counts.ts and chart-probe.ts (what the
// automation probe sees).
import * as echarts from 'echarts/core';
import { CustomChart, LineChart } from 'echarts/charts';
import { DataZoomInsideComponent, GridComponent, MarkLineComponent, ToolboxComponent, TooltipComponent } from 'echarts/components';
import { CanvasRenderer } from 'echarts/renderers';
import { HoverBox } from './hover-box';
import { lastXLabelAlign, type ChartOption, type HeatPicture } from './options';
import { countApplied, countFinished, countRebuilt } from './probe-counts';
import { shownWindow, ZoomFollower } from './zoom-sync';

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

/** A heat map's picture and the part of it drawn last at screen size (see heat-drawing.ts). */
export interface HeatDrawing {
	picture: HeatPicture;
	shownKey: string;
	shown: HTMLCanvasElement | null;
}

/** A plot's chart and what its jobs keep of it. */
export interface ChartRecord {
	kind: string;
	chart: Chart;
	/** The marker layer of a heat map or the signal, a chart of its own over the main one (see heatParts, signalParts). */
	marks: Chart | null;
	axisZoom: boolean;
	/** The marker layer's following of the main chart's zoom; null without a layer. */
	zoom: ZoomFollower | null;
	hover: HoverBox;
	/** A heat map's picture as drawn (see applyHeat); null for other plots. */
	heat: HeatDrawing | null;
	/** The x axis's categories and label text of the last description, and its last label's alignment now. */
	xLabels: { data: readonly unknown[]; formatter?: (text: string, index: number) => string; align: 'center' | 'right' };
}

const byFrame = new Map<Element, ChartRecord>();
const byChart = new Map<Chart, ChartRecord>();

/** The record of a registered chart. */
export function chartRecord(chart: Chart): ChartRecord | undefined {
	return byChart.get(chart);
}

/** The record of the chart of a plot's frame. */
export function chartAt(frame: Element): ChartRecord | undefined {
	return byFrame.get(frame);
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
	const record: ChartRecord = {
		kind,
		chart,
		marks,
		axisZoom: options.axisZoom,
		zoom: null,
		hover: new HoverBox(chart),
		heat: null,
		xLabels: { data: [], align: 'right' }
	};
	const cells = () => record.heat?.picture.cells ?? null;
	chart.on('finished', () => {
		countFinished(chart);
		record.zoom?.follow();
		fitLastXLabel(record);
	});
	chart.on('datazoom', () => {
		record.zoom?.follow();
		record.hover.update(cells(), null);
	});
	// Registered before the tooltip's own listener, so its text is that of the cell under the pointer.
	chart.getZr().on('mousemove', (e: { offsetX: number; offsetY: number }) => record.hover.update(cells(), [e.offsetX, e.offsetY]));
	chart.getZr().on('globalout', () => record.hover.update(cells(), null));
	chart.setOption({ toolbox: hiddenToolbox, ...(options.axisZoom ? { dataZoom: axisZoom } : {}) });
	if (marks) {
		marks.on('finished', () => countFinished(chart));
		record.zoom = new ZoomFollower(chart, marks);
	}
	byFrame.set(frame, record);
	byChart.set(chart, record);
	return chart;
}

/**
 * The last x label the chart shows, centred where it fits at the chart's present width and zoom,
 * ending at its tick where it would be cut (lastXLabelAlign); drawn again only when that changes.
 */
function fitLastXLabel(record: ChartRecord): void {
	const { chart, xLabels } = record;
	const last = Math.min(shownWindow(chart)?.x[1] ?? Infinity, xLabels.data.length - 1);
	if (!Number.isInteger(last) || last < 0) return;
	const text = String(xLabels.data[last]);
	const tick = chart.convertToPixel({ xAxisIndex: 0 }, last);
	if (typeof tick !== 'number' || !Number.isFinite(tick)) return;
	const align = lastXLabelAlign(tick, xLabels.formatter ? xLabels.formatter(text, last) : text, chart.getWidth());
	if (align === xLabels.align) return;
	xLabels.align = align;
	// A chart's own setOption reports 'finished' before it returns, and takes no other until then.
	queueMicrotask(() => {
		if (!chart.isDisposed()) chart.setOption({ xAxis: { axisLabel: { alignMaxLabel: xLabels.align } } });
	});
}

export function resizeChart(chart: Chart): void {
	chart.resize();
	const record = byChart.get(chart);
	record?.marks?.resize();
	// the hovered cell has moved with the plot area; the next pointer move finds it again
	record?.hover.update(record.heat?.picture.cells ?? null, null);
}

export function disposeChart(frame: Element, chart: Chart): void {
	byFrame.delete(frame);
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
	const record = byChart.get(chart);
	// The last x label keeps the alignment found for the chart's width until it is drawn again.
	const x = option.xAxis as ChartOption | undefined;
	if (record && x) record.xLabels = { data: x.data ?? [], formatter: x.axisLabel?.formatter, align: record.xLabels.align };
	const xAxis = record && x ? { xAxis: { ...x, axisLabel: { ...x.axisLabel, alignMaxLabel: record.xLabels.align } } } : {};
	chart.setOption({ ...option, ...xAxis, toolbox: hiddenToolbox, dataZoom: record?.axisZoom ? axisZoom : [] });
	if (record) countRebuilt(chart, cells);
}

/** Merges a plot's marker lines (the `marks` part of heatParts or signalParts) into its marker layer. */
export function applyMarks(chart: Chart, marks: ChartOption): void {
	const record = byChart.get(chart);
	if (!record?.marks) return;
	record.marks.setOption(marks);
	countApplied(chart);
}

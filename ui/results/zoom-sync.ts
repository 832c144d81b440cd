// The marker layer over a plot follows the zoom of the chart under it: the layer has zoom
// components of its own, given the category window the cells chart shows after each change.
import type * as echarts from 'echarts/core';

type Chart = echarts.ECharts;

/** The marker layer's zoom components, one per axis. */
const layerZoom = [
	{ id: 'x-zoom', type: 'inside', xAxisIndex: 0 },
	{ id: 'y-zoom', type: 'inside', yAxisIndex: 0 }
];

// eslint-disable-next-line @typescript-eslint/no-explicit-any
type AxisModel = { axis?: { scale?: { getExtent(): [number, number] } } } | undefined;

/** The category window [first, last] each axis of the cells chart shows now (zoom included). */
export function shownWindow(chart: Chart): { x: [number, number]; y: [number, number] } | null {
	// getModel is internal to ECharts but stable across 5.x; a missing piece only skips the sync.
	// eslint-disable-next-line @typescript-eslint/no-explicit-any
	const model = (chart as any).getModel?.();
	const x = (model?.getComponent('xAxis', 0) as AxisModel)?.axis?.scale?.getExtent();
	const y = (model?.getComponent('yAxis', 0) as AxisModel)?.axis?.scale?.getExtent();
	return x && y ? { x, y } : null;
}

/** Gives a marker layer the zoom window of the cells under it, each time it has changed. */
export class ZoomFollower {
	#shown = '';
	readonly #cells: Chart;
	readonly #marks: Chart;

	constructor(cells: Chart, marks: Chart) {
		this.#cells = cells;
		this.#marks = marks;
		marks.setOption({ dataZoom: layerZoom });
	}

	follow(): void {
		const shown = shownWindow(this.#cells);
		if (!shown) return;
		const key = `${shown.x}|${shown.y}`;
		if (key === this.#shown) return;
		this.#shown = key;
		this.#marks.dispatchAction({
			type: 'dataZoom',
			batch: [
				{ dataZoomId: 'x-zoom', startValue: shown.x[0], endValue: shown.x[1] },
				{ dataZoomId: 'y-zoom', startValue: shown.y[0], endValue: shown.y[1] }
			]
		});
	}
}

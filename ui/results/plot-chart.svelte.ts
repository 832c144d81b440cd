// The life of a plot's chart: created on mount with the plot's click handler and a resize
// listener, disposed on unmount.
import { untrack } from 'svelte';
import { createChart, disposeChart, type Chart } from './charts';

export interface PlotChartOptions {
	kind: string;
	dirtyRects: boolean;
	axisZoom: boolean;
	/** A click in the plot area, in category indices of the x and y axes (y null for a value axis). */
	onCell(column: number, row: number | null): void;
	/** Whether the y axis is a category axis. */
	categoryRows: boolean;
}

export class PlotChart {
	chart = $state.raw<Chart | null>(null);

	/** Call from the component's script: mounts once frame and host exist. */
	constructor(elements: () => { frame?: HTMLElement; host?: HTMLElement }, options: PlotChartOptions) {
		$effect(() => {
			const { frame, host } = elements();
			if (!frame || !host) return;
			return untrack(() => this.#mount(frame, host, options));
		});
	}

	#mount(frame: HTMLElement, host: HTMLElement, options: PlotChartOptions): () => void {
		const chart = createChart(host, frame, options.kind, options);
		chart.getZr().on('click', (e: { offsetX: number; offsetY: number }) => {
			const point = [e.offsetX, e.offsetY];
			if (!chart.containPixel({ gridIndex: 0 }, point)) return;
			const at = chart.convertFromPixel({ gridIndex: 0 }, point) as number[] | undefined;
			if (!at) return;
			options.onCell(Math.round(at[0]), options.categoryRows ? Math.round(at[1]) : null);
		});
		const resize = () => chart.resize();
		window.addEventListener('resize', resize);
		this.chart = chart;
		return () => {
			window.removeEventListener('resize', resize);
			this.chart = null;
			disposeChart(frame, chart);
		};
	}
}

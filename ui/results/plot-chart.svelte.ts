// The life of a plot's chart: created on mount with the plot's click handler and a resize
// listener, disposed on unmount.
import { untrack } from 'svelte';
import { createChart, disposeChart, resizeChart, type Chart } from './charts';
import { categoriesAt } from './hover-box';

export interface PlotChartOptions {
	kind: string;
	axisZoom: boolean;
	/** A click in the plot area, in category indices of the x and y axes (a value axis: its rounded value). */
	onCell(column: number, row: number): void;
}

export class PlotChart {
	chart = $state.raw<Chart | null>(null);

	/** Call from the component's script: mounts once frame and host exist. */
	/** `marks`, where given, is the element over the chart that draws the marker lines (heat maps). */
	constructor(
		elements: () => { frame?: HTMLElement; host?: HTMLElement; marks?: HTMLElement | null },
		options: PlotChartOptions
	) {
		$effect(() => {
			const { frame, host, marks } = elements();
			if (!frame || !host || marks === null) return;
			return untrack(() => this.#mount(frame, host, marks, options));
		});
	}

	#mount(frame: HTMLElement, host: HTMLElement, marks: HTMLElement | undefined, options: PlotChartOptions): () => void {
		const chart = createChart(host, frame, options.kind, { ...options, marks });
		chart.getZr().on('click', (e: { offsetX: number; offsetY: number }) => {
			const at = categoriesAt(chart, [e.offsetX, e.offsetY]);
			if (at) options.onCell(at[0], at[1]);
		});
		const resize = () => resizeChart(chart);
		window.addEventListener('resize', resize);
		this.chart = chart;
		return () => {
			window.removeEventListener('resize', resize);
			this.chart = null;
			disposeChart(frame, chart);
		};
	}
}

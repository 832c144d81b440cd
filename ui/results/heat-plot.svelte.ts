// The wiring the heat maps (top, side and front plots) share: the chart with its marker layer on
// the frame's elements, the cells and the layer's frame drawn anew when their description
// changes, and the marker lines alone, on the next frame, at the latest cursor only.
import { applyMarks } from './charts';
import { LatestDraw } from './coalesce';
import { applyHeat } from './heat-drawing';
import { heatParts, type ChartOption, type HeatPicture } from './options';
import { PlotChart, type PlotChartOptions } from './plot-chart.svelte';

export interface HeatPlotOptions extends PlotChartOptions {
	/** The plot's whole description (split by heatParts) and the picture of its cells; what it reads, the cells follow. */
	cells(): { option: ChartOption; picture: HeatPicture };
	/** The marker lines at the cursor (heatMarkers); what it reads, the lines alone follow. */
	markers(): ChartOption;
}

export class HeatPlot {
	/** The elements of the plot's frame, bound by the component. */
	frame = $state<HTMLElement>();
	host = $state<HTMLElement>();
	marks = $state<HTMLElement | null>(null);
	readonly plot: PlotChart;

	/** Call from the component's script. */
	constructor(options: HeatPlotOptions) {
		this.plot = new PlotChart(() => ({ frame: this.frame, host: this.host, marks: this.marks }), options);

		// The cells and the marker layer's frame follow the data, units and colours; the marker
		// lines alone follow the cursor, so a cursor move sends the layer no axes.
		$effect(() => {
			const chart = this.plot.chart;
			if (!chart) return;
			const { option, picture } = options.cells();
			const parts = heatParts(option);
			applyHeat(chart, parts.cells, picture);
			const { series: _markers, ...layer } = parts.marks;
			applyMarks(chart, layer);
		});

		// The marker lines on the next frame, at the latest cursor only (a held arrow key).
		const drawMarks = new LatestDraw();
		$effect(() => () => drawMarks.dispose());

		$effect(() => {
			const chart = this.plot.chart;
			if (!chart) return;
			const markers = options.markers();
			drawMarks.run(() => applyMarks(chart, markers));
		});
	}
}

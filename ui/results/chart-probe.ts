// The plots' charts as the automation probe sees them: in grid order, with their descriptions,
// heat pictures, counts (probe-counts.ts) and the labels their axes show.
import type { ChartProbe } from '$platform/probe';
import { chartAt, type Chart } from './charts';
import { countsOf } from './probe-counts';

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
		const record = chartAt(frame);
		if (!record) continue;
		const counts = countsOf(record.chart);
		// The option is read only when asked for, so that a bench reading counts pays nothing.
		out.push({
			kind: record.kind,
			// A layered plot's description is its main chart's with the marker layer's series after them.
			get option() {
				const option = record.chart.getOption();
				if (!record.marks) return option;
				const series = (option.series ?? []) as unknown[];
				return { ...option, series: [...series, ...((record.marks.getOption().series ?? []) as unknown[])] };
			},
			// A heat map's picture as drawn: categories, colour range and scale, and the value of
			// every cell (row by row, null where none is drawn).
			get heat() {
				const heat = record.heat?.picture;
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
				return shownAxisLabels(record.chart);
			},
			get width() {
				return record.chart.getWidth();
			},
			finished: counts.finished,
			applied: counts.applied,
			rebuilt: counts.rebuilt,
			finishedAt: counts.finishedAt,
			cells: counts.cells
		});
	}
	return out;
}

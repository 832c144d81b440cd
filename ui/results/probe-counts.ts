// What the automation probe counts of each plot's chart (see chart-probe.ts), kept apart from
// the chart's own record.

export interface ChartCounts {
	/** "finished" events of the chart and of its marker layer, and when the last came (performance.now()). */
	finished: number;
	finishedAt: number;
	/** Descriptions merged into the chart or its marker layer. */
	applied: number;
	/** Of those, the whole descriptions merged into the main chart (see applyOption). */
	rebuilt: number;
	/** The main series' items in the last whole description. */
	cells: number;
}

const counts = new WeakMap<object, ChartCounts>();

/** The counts of a chart (all 0 before anything happened to it). */
export function countsOf(chart: object): ChartCounts {
	let c = counts.get(chart);
	if (!c) {
		c = { finished: 0, finishedAt: 0, applied: 0, rebuilt: 0, cells: 0 };
		counts.set(chart, c);
	}
	return c;
}

export function countFinished(chart: object): void {
	const c = countsOf(chart);
	c.finished++;
	c.finishedAt = performance.now();
}

export function countApplied(chart: object): void {
	countsOf(chart).applied++;
}

export function countRebuilt(chart: object, cells: number): void {
	const c = countsOf(chart);
	c.applied++;
	c.rebuilt++;
	c.cells = cells;
}

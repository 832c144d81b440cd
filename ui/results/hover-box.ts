// The cell of a heat map under the pointer, and the outline drawn round it while the pointer is
// on it; the categories under a point, for clicks and hover alike.
import * as echarts from 'echarts/core';
import { cellAt, type Cell, type HeatCells, type Rect } from './heat-image';

type Chart = echarts.ECharts;

/**
 * The category indices [column, row] under a point of the plot area, or null outside it (on a
 * value axis the row is the rounded value).
 */
export function categoriesAt(chart: Chart, point: [number, number]): [number, number] | null {
	if (!chart.containPixel({ gridIndex: 0 }, point)) return null;
	const at = chart.convertFromPixel({ gridIndex: 0 }, point) as number[] | undefined;
	return at ? [Math.round(at[0]), Math.round(at[1])] : null;
}

/** The cell under the pointer and where it lies in the plot. */
export interface Hovered {
	cell: Cell;
	rect: Rect;
}

const same = (a: Hovered | null, b: Hovered | null) =>
	a === b || (!!a && !!b && a.cell[0] === b.cell[0] && a.cell[1] === b.cell[1] && a.rect.x === b.rect.x && a.rect.y === b.rect.y);

/** A chart's hovered cell and its outline. */
export class HoverBox {
	/** The cell under the pointer; null while there is none. */
	hovered: Hovered | null = null;
	#box: echarts.graphic.Rect | null = null;
	readonly #chart: Chart;

	constructor(chart: Chart) {
		this.#chart = chart;
	}

	/** The cell of `cells` under a point (null: none; no cells: no heat map), outlined while the pointer is on it. */
	update(cells: HeatCells | null, point: [number, number] | null): void {
		const chart = this.#chart;
		let hovered: Hovered | null = null;
		const at = cells && point ? categoriesAt(chart, point) : null;
		if (cells && at) {
			const [column, row] = at;
			const cell = cellAt(cells, column, row);
			if (cell) {
				const centre = chart.convertToPixel({ gridIndex: 0 }, [column, row]) as number[];
				const next = chart.convertToPixel({ gridIndex: 0 }, [column + 1, row + 1]) as number[];
				const band = [Math.abs(next[0] - centre[0]), Math.abs(next[1] - centre[1])];
				hovered = { cell, rect: { x: centre[0] - band[0] / 2, y: centre[1] - band[1] / 2, width: band[0], height: band[1] } };
			}
		}
		if (same(this.hovered, hovered)) {
			this.hovered = hovered;
			return;
		}
		this.hovered = hovered;
		if (!hovered) {
			this.#box?.hide();
			return;
		}
		if (!this.#box) {
			this.#box = new echarts.graphic.Rect({
				silent: true,
				z: 100,
				shape: { ...hovered.rect },
				style: { fill: 'none', stroke: '#333', lineWidth: 1 }
			});
			chart.getZr().add(this.#box);
		}
		this.#box.setShape({ ...hovered.rect });
		this.#box.show();
	}
}

// A heat map's cells as one picture, one pixel per cell coloured from the colour scale, and the
// part of that picture a zoomed plot area shows. Drawing hundreds of thousands of cells as chart
// shapes takes seconds; a picture of them is drawn at once.

/** A cell as the plots read it: column text, row text, value. */
export type Cell = [string, string, number];

export interface HeatCells {
	/** Distinct column texts in order of first appearance. */
	columns: string[];
	/** Distinct row texts in order of first appearance. */
	rows: string[];
	/** The value of column c, row r at r * columns.length + c; NaN where no cell is drawn. */
	values: Float64Array;
	/** The number of data points. */
	count: number;
}

/**
 * Collects points [column, row, value] into cells: categories in order of first appearance, a
 * value for each (`value` of the point's number; a point without a number is not drawn). A later
 * point of the same column and row is drawn over an earlier one.
 */
export function heatCells(points: readonly (readonly [number, number, number | null])[], value: (v: number) => number): HeatCells {
	const columns: string[] = [];
	const rows: string[] = [];
	const columnIndex = new Map<number, number>();
	const rowIndex = new Map<number, number>();
	const at = new Int32Array(points.length * 2);
	for (let i = 0; i < points.length; i++) {
		const [c, r] = points[i];
		let ci = columnIndex.get(c);
		if (ci === undefined) {
			ci = columns.length;
			columnIndex.set(c, ci);
			columns.push(String(c));
		}
		let ri = rowIndex.get(r);
		if (ri === undefined) {
			ri = rows.length;
			rowIndex.set(r, ri);
			rows.push(String(r));
		}
		at[2 * i] = ci;
		at[2 * i + 1] = ri;
	}
	const values = new Float64Array(columns.length * rows.length).fill(NaN);
	for (let i = 0; i < points.length; i++) {
		const v = points[i][2];
		values[at[2 * i + 1] * columns.length + at[2 * i]] = typeof v === 'number' ? value(v) : NaN;
	}
	return { columns, rows, values, count: points.length };
}

/** The cell at column and row indices, or null where nothing is drawn. */
export function cellAt(heat: HeatCells, column: number, row: number): Cell | null {
	if (column < 0 || row < 0 || column >= heat.columns.length || row >= heat.rows.length) return null;
	const value = heat.values[row * heat.columns.length + column];
	return Number.isNaN(value) ? null : [heat.columns[column], heat.rows[row], value];
}

export type Rgba = [number, number, number, number];

/** "rgb(r, g, b)", "rgba(r, g, b, a)" or "#rrggbb" as bytes; anything else is opaque black. */
export function parseColour(text: string): Rgba {
	const hex = /^#([0-9a-f]{2})([0-9a-f]{2})([0-9a-f]{2})$/i.exec(text.trim());
	if (hex) return [parseInt(hex[1], 16), parseInt(hex[2], 16), parseInt(hex[3], 16), 255];
	const fn = /^rgba?\(\s*([\d.]+)\s*,\s*([\d.]+)\s*,\s*([\d.]+)\s*(?:,\s*([\d.]+)\s*)?\)$/i.exec(text.trim());
	if (fn) return [Number(fn[1]), Number(fn[2]), Number(fn[3]), fn[4] === undefined ? 255 : Math.round(Number(fn[4]) * 255)];
	return [0, 0, 0, 255];
}

/**
 * The colour of a value: mapped linearly over [low, high] onto the stops, the first at low and
 * the last at high, spread evenly, interpolated between neighbours; outside the range the nearer
 * end. (The caller leaves out values that are not numbers.)
 */
export function colourOf(value: number, low: number, high: number, stops: readonly Rgba[], out: Rgba = [0, 0, 0, 0]): Rgba {
	const n = stops.length;
	if (n === 0) {
		out[0] = out[1] = out[2] = 0;
		out[3] = 255;
		return out;
	}
	let t = high === low ? (value >= high ? 1 : 0) : (value - low) / (high - low);
	if (!(t > 0)) t = 0;
	if (t > 1) t = 1;
	const p = t * (n - 1);
	const i = Math.min(Math.floor(p), n - 2);
	if (i < 0) {
		for (let k = 0; k < 4; k++) out[k] = stops[0][k];
		return out;
	}
	const f = p - i;
	const a = stops[i];
	const b = stops[i + 1];
	for (let k = 0; k < 4; k++) out[k] = Math.round(a[k] + (b[k] - a[k]) * f);
	return out;
}

export interface Rect {
	x: number;
	y: number;
	width: number;
	height: number;
}

/**
 * Where the picture lies in the plot: from the centres of its first and last cells and the
 * width and height of one cell's band, in plot pixels.
 */
export function pictureRect(first: readonly [number, number], last: readonly [number, number], band: readonly [number, number]): Rect {
	return {
		x: Math.min(first[0], last[0]) - band[0] / 2,
		y: Math.min(first[1], last[1]) - band[1] / 2,
		width: Math.abs(last[0] - first[0]) + band[0],
		height: Math.abs(last[1] - first[1]) + band[1]
	};
}

/**
 * Which part of a picture of `size` [columns, rows] pixels, placed at `picture`, falls inside
 * `area` (the plot area): `source` in picture pixels (fractional at the cut edges), `target` in
 * plot pixels. Null when nothing shows.
 */
export function shownPart(
	picture: Rect,
	size: readonly [number, number],
	area: Rect
): { source: Rect; target: Rect } | null {
	const x0 = Math.max(picture.x, area.x);
	const y0 = Math.max(picture.y, area.y);
	const x1 = Math.min(picture.x + picture.width, area.x + area.width);
	const y1 = Math.min(picture.y + picture.height, area.y + area.height);
	if (!(x1 > x0 && y1 > y0) || size[0] <= 0 || size[1] <= 0) return null;
	const sx = size[0] / picture.width;
	const sy = size[1] / picture.height;
	return {
		source: { x: (x0 - picture.x) * sx, y: (y0 - picture.y) * sy, width: (x1 - x0) * sx, height: (y1 - y0) * sy },
		target: { x: x0, y: y0, width: x1 - x0, height: y1 - y0 }
	};
}

/**
 * The cells a run of `count` screen pixels covers along one axis of the picture, from picture
 * coordinate `start` over `size` (of `limit` cells): pixel i takes cells first[i] to last[i]. A
 * magnified cell spans several pixels, each taking the cell under its centre; a shrunk picture
 * gives each pixel every cell it covers.
 */
function spans(start: number, size: number, count: number, limit: number): { first: Int32Array; last: Int32Array } {
	const first = new Int32Array(count);
	const last = new Int32Array(count);
	const step = size / count;
	for (let i = 0; i < count; i++) {
		const a = start + i * step;
		const b = a + step;
		let f: number;
		let l: number;
		if (step <= 1) {
			f = l = Math.floor((a + b) / 2);
		} else {
			f = Math.floor(a);
			l = Math.ceil(b) - 1;
		}
		first[i] = Math.min(Math.max(f, 0), limit - 1);
		last[i] = Math.min(Math.max(l, first[i]), limit - 1);
	}
	return { first, last };
}

/**
 * The part `source` of the picture (in picture pixels: one per cell, the first column at the
 * left, the first row at the top when `topFirst`, else at the bottom) drawn into `width` x
 * `height` screen pixels, RGBA. Where a pixel covers several cells it shows the strongest of
 * them, so that a thin echo never drops out of a shrunk section: the highest value, or, over a
 * range around 0 (unrectified), the value furthest from 0. Cells that are not drawn are
 * transparent.
 */
export function shownPixels(
	heat: HeatCells,
	range: readonly [number, number],
	colours: readonly string[],
	topFirst: boolean,
	source: Rect,
	width: number,
	height: number
): Uint8ClampedArray<ArrayBuffer> {
	const columns = heat.columns.length;
	const rows = heat.rows.length;
	const pixels = new Uint8ClampedArray(width * height * 4);
	if (columns === 0 || rows === 0 || width <= 0 || height <= 0) return pixels;
	const across = spans(source.x, source.width, width, columns);
	const down = spans(source.y, source.height, height, rows);
	const stops = colours.map(parseColour);
	const [low, high] = range;
	const aroundZero = low < 0 && high > 0;
	const colour: Rgba = [0, 0, 0, 0];
	const values = heat.values;
	for (let y = 0; y < height; y++) {
		for (let x = 0; x < width; x++) {
			let best = NaN;
			let bestStrength = -Infinity;
			for (let p = down.first[y]; p <= down.last[y]; p++) {
				const line = (topFirst ? p : rows - 1 - p) * columns;
				for (let c = across.first[x]; c <= across.last[x]; c++) {
					const v = values[line + c];
					if (Number.isNaN(v)) continue;
					const strength = aroundZero ? Math.abs(v) : v;
					if (Number.isNaN(best) || strength > bestStrength) {
						best = v;
						bestStrength = strength;
					}
				}
			}
			if (Number.isNaN(best)) continue;
			colourOf(best, low, high, stops, colour);
			pixels.set(colour, (y * width + x) * 4);
		}
	}
	return pixels;
}

// A heat map's picture drawn by its cells' series: the part of it inside the plot area, at screen
// size, kept while the picture and that part stay; and a heat map's description merged with that
// drawing and with a tooltip for the hovered cell.
import { applyOption, chartRecord, type Chart, type ChartRecord, type HeatDrawing } from './charts';
import { pictureRect, shownPart, shownPixels, type Cell, type Rect } from './heat-image';
import type { ChartOption, HeatPicture } from './options';

/** The shown part of the picture at screen size: each cell a sharp block, none lost when shrunk. */
function shownCanvas(heat: HeatDrawing, source: Rect, width: number, height: number): HTMLCanvasElement | null {
	const key = `${source.x},${source.y},${source.width},${source.height},${width},${height}`;
	if (heat.shown && heat.shownKey === key) return heat.shown;
	const canvas = document.createElement('canvas');
	canvas.width = width;
	canvas.height = height;
	const context = canvas.getContext('2d');
	if (!context) return null;
	const { cells, range, colours, topFirst } = heat.picture;
	context.putImageData(new ImageData(shownPixels(cells, range, colours, topFirst, source, width, height), width, height), 0, 0);
	heat.shown = canvas;
	heat.shownKey = key;
	return canvas;
}

/** The drawing of a heat map's one item: the part of the picture inside the plot area. */
function pictureItem(record: ChartRecord) {
	// eslint-disable-next-line @typescript-eslint/no-explicit-any
	return (params: any, api: any) => {
		const heat = record.heat;
		if (!heat) return null;
		const width = heat.picture.cells.columns.length;
		const height = heat.picture.cells.rows.length;
		if (width === 0 || height === 0) return null;
		const rect = pictureRect(api.coord([0, 0]), api.coord([width - 1, height - 1]), api.size([1, 1]));
		const part = shownPart(rect, [width, height], params.coordSys as Rect);
		if (!part) return null;
		const ratio = record.chart.getDevicePixelRatio();
		const image = shownCanvas(heat, part.source, Math.max(1, Math.round(part.target.width * ratio)), Math.max(1, Math.round(part.target.height * ratio)));
		if (!image) return null;
		return { type: 'image', style: { image, ...part.target } };
	};
}

function samePicture(a: HeatPicture, b: HeatPicture): boolean {
	return a.cells === b.cells && a.colours === b.colours && a.range[0] === b.range[0] && a.range[1] === b.range[1] && a.topFirst === b.topFirst;
}

/**
 * Merges a heat map's rebuilt description (its cells part, see heatParts) into its chart, with
 * the picture of its cells: the cells' series draws the picture, the tooltip tells the cell under
 * the pointer, and a tooltip placed "top" stands above that cell.
 */
export function applyHeat(chart: Chart, option: ChartOption, picture: HeatPicture): void {
	const record = chartRecord(chart);
	if (!record) return;
	// A rebuild that leaves the picture as it was (a unit of the sample axis) keeps what it drew.
	const kept = record.heat && samePicture(record.heat.picture, picture) ? record.heat : null;
	record.heat = kept ? { ...kept, picture } : { picture, shownKey: '', shown: null };
	const hover = record.hover;
	hover.update(picture.cells, null);
	const [cells, ...rest] = option.series as ChartOption[];
	const tooltip = option.tooltip ?? {};
	const text = tooltip.formatter as ((params: { value: Cell }) => string) | undefined;
	applyOption(
		chart,
		{
			...option,
			tooltip: {
				...tooltip,
				formatter: () => (hover.hovered && text ? text({ value: hover.hovered.cell }) : null),
				position:
					tooltip.position === 'top'
						? (point: number[], _params: unknown, _dom: unknown, _rect: unknown, size: { contentSize: number[] }) => {
								const box = hover.hovered?.rect;
								if (!box) return point;
								return [box.x + box.width / 2 - size.contentSize[0] / 2, box.y - size.contentSize[1] - 6];
							}
						: tooltip.position
			},
			series: [{ ...cells, renderItem: pictureItem(record) }, ...rest]
		},
		picture.cells.count
	);
}

// The tables of the results page: the plot kinds a layout can hold and the colour scales.

export type PlotKind = 'SignalPlot' | 'SidePlot' | 'TopPlot' | 'FrontPlot';

export const PlotCatalogue: readonly { name: string; kind: PlotKind }[] = [
	{ name: 'A Plot (Signal)', kind: 'SignalPlot' },
	{ name: 'B Plot (Cross-section, side)', kind: 'SidePlot' },
	{ name: 'C Plot (Cross-section, top)', kind: 'TopPlot' },
	{ name: 'D Plot (Cross-section, front)', kind: 'FrontPlot' }
];

const rgb = (...stops: [number, number, number][]) => stops.map(([r, g, b]) => `rgb(${r}, ${g}, ${b})`);

/** Seven stops each, low end first, in menu order. */
export const ColorScales: Readonly<Record<string, readonly string[]>> = {
	ultravision: rgb([250, 252, 254], [121, 175, 234], [23, 49, 151], [68, 160, 126], [250, 238, 24], [206, 117, 56], [141, 12, 29]),
	grayscale: rgb([255, 255, 255], [230, 230, 230], [200, 200, 200], [150, 150, 150], [100, 100, 100], [50, 50, 50], [0, 0, 0]),
	rainbow: rgb([128, 0, 0], [255, 0, 0], [255, 255, 0], [0, 255, 0], [0, 255, 255], [0, 0, 255], [128, 0, 128]),
	magma: rgb([252, 253, 191], [254, 165, 113], [222, 74, 103], [170, 51, 124], [128, 37, 130], [74, 21, 121], [0, 0, 3]),
	parula: rgb([244, 228, 28], [233, 185, 78], [145, 190, 114], [37, 180, 169], [8, 152, 209], [4, 108, 224], [53, 42, 134])
};

/** The CSS of a colour scale's bar in the menu. */
export function gradient(stops: readonly string[]): string {
	return `linear-gradient(to right, ${stops.join(', ')})`;
}

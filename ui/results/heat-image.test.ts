import { describe, expect, it } from 'vitest';
import { cellAt, colourOf, heatCells, parseColour, pictureRect, shownPart, shownPixels, type Rgba } from './heat-image';

describe('heat cells', () => {
	it('orders categories by first appearance and leaves absent or non-number cells undrawn', () => {
		const heat = heatCells(
			[
				[5, 1, 1],
				[-5, 1, 2],
				[5, 0, null],
				[5, 1, 3]
			],
			(v) => v * 10
		);
		expect(heat.columns).toEqual(['5', '-5']);
		expect(heat.rows).toEqual(['1', '0']);
		expect(heat.count).toBe(4);
		// the later point of column 5, row 1 is drawn over the earlier one
		expect(cellAt(heat, 0, 0)).toEqual(['5', '1', 30]);
		expect(cellAt(heat, 1, 0)).toEqual(['-5', '1', 20]);
		expect(cellAt(heat, 0, 1)).toBeNull();
		expect(cellAt(heat, 1, 1)).toBeNull();
		expect(cellAt(heat, 2, 0)).toBeNull();
		expect(cellAt(heat, -1, 0)).toBeNull();
	});
});

describe('colours', () => {
	const stops: Rgba[] = [
		[0, 0, 0, 255],
		[100, 200, 50, 255],
		[200, 0, 250, 255]
	];

	it.each([
		[-80, [0, 0, 0, 255]],
		[-Infinity, [0, 0, 0, 255]],
		[-200, [0, 0, 0, 255]],
		[-40, [100, 200, 50, 255]],
		[-60, [50, 100, 25, 255]],
		[-20, [150, 100, 150, 255]],
		[0, [200, 0, 250, 255]],
		[Infinity, [200, 0, 250, 255]],
		[12, [200, 0, 250, 255]]
	] as const)('maps %d over -80..0 onto evenly spread stops', (value, colour) => {
		expect(colourOf(value, -80, 0, stops)).toEqual(colour);
	});

	it('reads the scales\' colour texts', () => {
		expect(parseColour('rgb(250, 252, 254)')).toEqual([250, 252, 254, 255]);
		expect(parseColour('rgba(44, 44, 44, 0.5)')).toEqual([44, 44, 44, 128]);
		expect(parseColour('#0a10Ff')).toEqual([10, 16, 255, 255]);
	});

});

describe('shown pixels', () => {
	const colours = ['rgb(0, 0, 0)', 'rgb(255, 255, 255)'];
	const pixel = (p: Uint8ClampedArray, width: number, x: number, y: number) => Array.from(p.slice((y * width + x) * 4, (y * width + x) * 4 + 4));
	const white = [255, 255, 255, 255];
	const black = [0, 0, 0, 255];
	const clear = [0, 0, 0, 0];

	it('magnifies each cell into a sharp block, first row at the top or the bottom, undrawn cells clear', () => {
		const heat = heatCells(
			[
				[0, 0, -80],
				[1, 0, 0],
				[0, 1, NaN]
			],
			(v) => v
		);
		const whole = { x: 0, y: 0, width: 2, height: 2 };
		const top = shownPixels(heat, [-80, 0], colours, true, whole, 4, 4);
		expect([pixel(top, 4, 0, 0), pixel(top, 4, 1, 1), pixel(top, 4, 2, 0), pixel(top, 4, 3, 1)]).toEqual([black, black, white, white]);
		expect([pixel(top, 4, 0, 2), pixel(top, 4, 3, 3)]).toEqual([clear, clear]);
		const bottom = shownPixels(heat, [-80, 0], colours, false, whole, 4, 4);
		expect([pixel(bottom, 4, 0, 3), pixel(bottom, 4, 3, 2), pixel(bottom, 4, 0, 0)]).toEqual([black, white, clear]);
		// zoomed to the top right cell
		const zoomed = shownPixels(heat, [-80, 0], colours, true, { x: 1, y: 0, width: 1, height: 1 }, 2, 2);
		expect(pixel(zoomed, 2, 0, 0)).toEqual(white);
	});

	it('shows the strongest of the cells a shrunk pixel covers', () => {
		const column = (values: number[]) => heatCells(values.map((v, r) => [0, r, v] as [number, number, number]), (v) => v);
		const shrink = (values: number[], range: [number, number]) =>
			pixel(shownPixels(column(values), range, colours, true, { x: 0, y: 0, width: 1, height: values.length }, 1, 1), 1, 0, 0);
		// in dB the highest level: a thin echo among -80 dB rows stays
		expect(shrink([-80, -80, 0, -80, NaN], [-80, 0])).toEqual(white);
		// around 0 (unrectified) the value furthest from 0, negative or not
		expect(shrink([0.1, -1, 0.2], [-1, 1])).toEqual(black);
		expect(shrink([NaN, NaN], [-80, 0])).toEqual(clear);
	});
});

describe('shown part of the picture', () => {
	it('spans the bands of the first and last cells, in either order', () => {
		expect(pictureRect([15, 95], [105, 5], [10, 10])).toEqual({ x: 10, y: 0, width: 100, height: 100 });
	});

	it('shows the whole picture inside the plot area and cuts a zoomed one at the area', () => {
		const area = { x: 40, y: 0, width: 200, height: 100 };
		expect(shownPart({ x: 40, y: 0, width: 200, height: 100 }, [4, 1000], area)).toEqual({
			source: { x: 0, y: 0, width: 4, height: 1000 },
			target: area
		});
		// zoomed to the middle two of four columns: each column 100 px wide, the picture starts 60 px left of the area
		const part = shownPart({ x: -60, y: -50, width: 400, height: 200 }, [4, 10], area);
		expect(part?.target).toEqual(area);
		expect(part?.source).toEqual({ x: 1, y: 2.5, width: 2, height: 5 });
	});

	it('shows nothing outside the area or for an empty picture', () => {
		const area = { x: 40, y: 0, width: 200, height: 100 };
		expect(shownPart({ x: 300, y: 0, width: 50, height: 50 }, [2, 2], area)).toBeNull();
		expect(shownPart({ x: 40, y: 0, width: 200, height: 100 }, [0, 0], area)).toBeNull();
	});
});

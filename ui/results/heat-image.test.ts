import { describe, expect, it } from 'vitest';
import { cellAt, colourOf, heatCells, heatPixels, parseColour, pictureRect, shownPart, type Rgba } from './heat-image';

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

	it('paints one pixel per cell, first row at the top or the bottom, undrawn cells clear', () => {
		const heat = heatCells(
			[
				[0, 0, -80],
				[1, 0, 0],
				[0, 1, NaN]
			],
			(v) => v
		);
		const colours = ['rgb(0, 0, 0)', 'rgb(255, 255, 255)'];
		const pixel = (p: Uint8ClampedArray, x: number, y: number) => Array.from(p.slice((y * 2 + x) * 4, (y * 2 + x) * 4 + 4));
		const top = heatPixels(heat, [-80, 0], colours, true);
		expect(pixel(top, 0, 0)).toEqual([0, 0, 0, 255]);
		expect(pixel(top, 1, 0)).toEqual([255, 255, 255, 255]);
		expect(pixel(top, 0, 1)).toEqual([0, 0, 0, 0]);
		expect(pixel(top, 1, 1)).toEqual([0, 0, 0, 0]);
		const bottom = heatPixels(heat, [-80, 0], colours, false);
		expect(pixel(bottom, 1, 1)).toEqual([255, 255, 255, 255]);
		expect(pixel(bottom, 0, 0)).toEqual([0, 0, 0, 0]);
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

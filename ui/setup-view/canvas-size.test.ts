import { describe, expect, it } from 'vitest';
import { shrinkBeforeResize } from './canvas-size';

/** A canvas that records the drawing buffer each attribute set allocates. */
function canvas(width: number, height: number) {
	const buffers: [number, number][] = [];
	let [w, h] = [width, height];
	return {
		buffers,
		get width() {
			return w;
		},
		set width(v: number) {
			w = v;
			buffers.push([w, h]);
		},
		get height() {
			return h;
		},
		set height(v: number) {
			h = v;
			buffers.push([w, h]);
		}
	};
}

/** As the renderer sets a new size: width, then height. */
function resize(c: ReturnType<typeof canvas>, width: number, height: number) {
	shrinkBeforeResize(c, width, height);
	c.width = width;
	c.height = height;
}

describe('a canvas set to a new size', () => {
	it('allocates one whole buffer, of the new size; the others are a row', () => {
		const cases: [string, [number, number], [number, number], [number, number][]][] = [
			['larger both ways', [1200, 800], [1600, 1000], [[1200, 1], [1600, 1], [1600, 1000]]],
			['smaller both ways', [1600, 1000], [1200, 800], [[1600, 1], [1200, 1], [1200, 800]]],
			['wider only', [1200, 800], [1600, 800], [[1600, 800], [1600, 800]]],
			['taller only', [1200, 800], [1200, 1000], [[1200, 800], [1200, 1000]]],
			['from one row', [1200, 1], [1600, 1000], [[1600, 1], [1600, 1000]]]
		];
		for (const [what, from, to, buffers] of cases) {
			const c = canvas(...from);
			resize(c, ...to);
			expect(c.buffers, what).toEqual(buffers);
			expect([c.width, c.height], what).toEqual(to);
		}
	});
});

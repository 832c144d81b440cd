import { describe, expect, it } from 'vitest';
import { rowWindow } from './row-window';

describe('the rows a scrolled table renders', () => {
	it.each([
		// count, scrollTop, viewport, row, header, spare -> first, end
		['at the top', 20000, 0, 384, 32, 0, 8, 0, 20],
		['scrolled into the middle', 20000, 3200, 384, 32, 0, 8, 92, 120],
		['under a header', 20000, 3232, 384, 32, 32, 8, 92, 120],
		['at the bottom', 20000, 20000 * 32 - 384, 384, 32, 0, 8, 19988 - 8, 20000],
		['fewer rows than fit', 3, 0, 384, 32, 0, 8, 0, 3],
		['no rows', 0, 0, 384, 32, 0, 8, 0, 0],
		['scrolled past the end', 10, 5000, 384, 32, 0, 8, 0, 10],
		['scrolled past the end of a long list', 1000, 1e9, 320, 32, 0, 8, 990 - 8, 1000],
		['no viewport yet', 100, 0, 0, 32, 0, 8, 0, 8],
		['a row height not measured', 100, 0, 384, 0, 0, 0, 0, 100],
		['a scroll position that is no number', 100, NaN, 64, 32, 0, 0, 0, 2]
	])('%s', (_name, count, scrollTop, viewport, row, header, spare, first, end) => {
		const w = rowWindow(count, scrollTop, viewport, row, header, spare);
		expect([w.first, w.end]).toEqual([first, end]);
		const height = row > 0 ? row : 1;
		// the space above and below and the rendered rows add up to the whole table
		expect(w.before).toBe(first * height);
		expect(w.after).toBe((count - end) * height);
	});
});

import { describe, expect, it } from 'vitest';
import { arrangement, instanceKey, lastPage, nextDisabled, pageAfterDelete, pageLabel, pageRange, pageSize, previousDisabled } from './layouts';
import { PlotLayouts } from './state.svelte';

function layouts(names: string[], current: number | null) {
	const l = new PlotLayouts();
	for (const n of names) l.add(n, []);
	l.currentSheetIndex = current;
	return l;
}

describe('plot layouts', () => {
	it.each([
		['deleting the current first makes the next current, now first', ['A', 'B', 'C'], 0, 0, 0, ['B', 'C']],
		['deleting a layout before the current keeps the current', ['A', 'B', 'C'], 2, 0, 1, ['B', 'C']],
		['deleting the current makes the one before current', ['A', 'B', 'C'], 2, 2, 1, ['A', 'B']],
		['deleting after the current changes nothing', ['A', 'B', 'C'], 0, 2, 0, ['A', 'B']],
		['deleting the only layout leaves none current', ['A'], 0, 0, null, []]
	] as const)('%s', (_name, names, current, k, wantCurrent, wantNames) => {
		const l = layouts([...names], current);
		l.remove(k);
		expect(l.currentSheetIndex).toBe(wantCurrent);
		expect(l.sheets.map((s) => s.name)).toEqual(wantNames);
		expect(l.current?.name ?? null).toBe(wantCurrent === null ? null : wantNames[wantCurrent]);
	});

	it('adds layouts as current and plots up to nine', () => {
		const l = new PlotLayouts();
		expect(l.currentSheetIndex).toBeNull();
		l.addPlot('TopPlot'); // no layout: nothing
		expect(l.sheets).toEqual([]);
		l.add('CABD', ['TopPlot', 'SignalPlot', 'SidePlot', 'FrontPlot']);
		l.add('Plot Layout', []);
		expect(l.currentSheetIndex).toBe(1);
		for (let i = 0; i < 10; i++) l.addPlot('SignalPlot');
		expect(l.sheets[1].plots).toHaveLength(9);
		expect(l.sheets[0].plots).toHaveLength(4);
	});
});

describe('layout bar paging', () => {
	it.each([
		[1120, 6],
		[479, 1],
		[100, 1],
		[1200, 6],
		[1920, 11]
	])('a window %d px wide holds %d chips', (w, n) => {
		expect(pageSize(w)).toBe(n);
	});

	it('labels and bounds the pages', () => {
		expect(pageLabel(0, 0, 6)).toBe('1/0');
		expect(pageLabel(0, 6, 6)).toBe('1/1');
		expect(pageLabel(1, 7, 6)).toBe('2/2');
		expect(lastPage(7, 6)).toBe(1);
		expect(previousDisabled(0)).toBe(true);
		expect(previousDisabled(1)).toBe(false);
		expect(nextDisabled(0, 0, 6)).toBe(true);
		expect(nextDisabled(0, 7, 6)).toBe(false);
		expect(nextDisabled(1, 7, 6)).toBe(true);
		expect(pageRange(1, 8, 6)).toEqual([6, 7]);
		expect(pageRange(3, 8, 6)).toEqual([]); // beyond the last page after a resize
	});

	it('goes back a page when the deleted chip was the only one on it', () => {
		expect(pageAfterDelete(1, 6, 6, true)).toBe(0);
		expect(pageAfterDelete(1, 7, 6, true)).toBe(1);
		expect(pageAfterDelete(0, 0, 6, false)).toBe(0);
	});
});

describe('plot grid', () => {
	it.each([
		[0, 0, 0],
		[1, 1, 1],
		[2, 2, 1],
		[3, 2, 2],
		[4, 2, 2],
		[5, 3, 3],
		[9, 3, 3]
	])('%d plots in %d columns by %d rows', (n, columns, rows) => {
		expect(arrangement(n)).toEqual({ columns, rows });
	});

	it('keeps an instance by arrangement, position and kind', () => {
		expect(instanceKey(3, 1, 'SignalPlot')).toBe(instanceKey(4, 1, 'SignalPlot')); // a fourth plot keeps the three
		expect(instanceKey(4, 1, 'SignalPlot')).not.toBe(instanceKey(5, 1, 'SignalPlot')); // a fifth rebuilds all
		expect(instanceKey(4, 1, 'SignalPlot')).not.toBe(instanceKey(4, 1, 'TopPlot'));
	});
});

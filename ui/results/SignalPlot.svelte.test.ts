// @vitest-environment jsdom
// What the signal plot sends its chart: a move of the sample cursor redraws the marker line on the
// layer over the trace and leaves the trace's chart as it is.
import { cleanup, render } from '@testing-library/svelte';
import { flushSync } from 'svelte';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { startMetadata } from './metadata';
import type { ChartOption } from './options';

const sent = vi.hoisted(() => ({ options: [] as ChartOption[], marks: [] as ChartOption[] }));

vi.mock('./charts', () => ({
	createChart: () => ({ getZr: () => ({ on: () => undefined }) }),
	disposeChart: () => undefined,
	resizeChart: () => undefined,
	setBoxZoom: () => undefined,
	resetZoom: () => undefined,
	applyOption: (_chart: unknown, option: ChartOption) => sent.options.push(option),
	applyMarks: (_chart: unknown, marks: ChartOption) => sent.marks.push(marks)
}));
vi.mock('./hover-box', () => ({ categoriesAt: () => null }));

const { default: SignalPlot } = await import('./SignalPlot.svelte');
const { resultsCursor, resultsStore } = await import('./state.svelte');

/** Lets the plot's effects run and its next frame draw. */
async function nextFrame() {
	flushSync();
	await new Promise((r) => setTimeout(r, 40));
	flushSync();
}

const markerAt = (marks: ChartOption) => marks.series?.[0]?.markLine?.data;

beforeEach(() => {
	vi.stubGlobal('requestAnimationFrame', (run: () => void) => setTimeout(run, 0) as unknown as number);
	vi.stubGlobal('cancelAnimationFrame', (frame: number) => clearTimeout(frame));
	resultsStore.signal = Array.from({ length: 4001 }, (_, i) => ({ x: i, y: Math.sin(i / 40) }));
	resultsStore.metadata = { ...startMetadata(), amplitude: 1, samples: 4001 };
	resultsCursor.x = '30';
	resultsCursor.y = '0';
	resultsCursor.z = '2000';
	sent.options.length = 0;
	sent.marks.length = 0;
});
afterEach(() => {
	cleanup();
	vi.unstubAllGlobals();
});

describe('the signal plot on a cursor move', () => {
	it('draws the trace once, and each move of the sample cursor as a marker line alone', async () => {
		render(SignalPlot);
		await nextFrame();
		expect(sent.options).toHaveLength(1);
		expect(sent.options[0].series[0].data).toHaveLength(4001);
		expect(sent.marks.map(markerAt).filter(Boolean)).toEqual([[{ xAxis: 2000 }]]);

		for (const z of ['2001', '2002', '1999']) {
			resultsCursor.z = z;
			await nextFrame();
		}
		// a burst between two frames: its last position alone
		resultsCursor.z = '10';
		resultsCursor.z = '11';
		await nextFrame();
		expect(sent.options).toHaveLength(1);
		expect(sent.marks.map(markerAt).filter(Boolean)).toEqual([[{ xAxis: 2000 }], [{ xAxis: 2001 }], [{ xAxis: 2002 }], [{ xAxis: 1999 }], [{ xAxis: 11 }]]);
		expect(sent.marks.at(-1)).toEqual({ series: [expect.objectContaining({ id: 'markers' })] });
	});

	it('draws the trace again for a new trace, and keeps the marker at the cursor', async () => {
		render(SignalPlot);
		await nextFrame();
		resultsStore.signal = Array.from({ length: 4001 }, (_, i) => ({ x: i, y: Math.cos(i / 40) }));
		await nextFrame();
		expect(sent.options).toHaveLength(2);
		expect(sent.options[1].series[0].data[0]).toBeCloseTo(1);
		expect(markerAt(sent.marks.at(-1)!)).toEqual([{ xAxis: 2000 }]);
		// a cursor text no sample has: no line
		resultsCursor.z = '4001';
		await nextFrame();
		expect(sent.options).toHaveLength(2);
		expect(markerAt(sent.marks.at(-1)!)).toEqual([]);
	});
});

// @vitest-environment jsdom
// A held arrow key on the signal plot: the cursor moves at every press, and the three plots that
// mark the sample (signal, side, front) each send their marker layer one description per frame,
// that of the last position, while their traces and pictures stay as drawn.
import { cleanup, render } from '@testing-library/svelte';
import { flushSync } from 'svelte';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { startMetadata } from './metadata';
import type { ChartOption } from './options';

interface Sent {
	kind: string;
	option: ChartOption;
}

const sent = vi.hoisted(() => ({ marks: [] as Sent[], rebuilt: [] as Sent[] }));

vi.mock('./charts', () => ({
	createChart: (_element: unknown, _frame: unknown, kind: string) => ({ kind, getZr: () => ({ on: () => undefined }) }),
	disposeChart: () => undefined,
	resizeChart: () => undefined,
	setBoxZoom: () => undefined,
	resetZoom: () => undefined,
	applyOption: (chart: { kind: string }, option: ChartOption) => sent.rebuilt.push({ kind: chart.kind, option }),
	applyMarks: (chart: { kind: string }, option: ChartOption) => sent.marks.push({ kind: chart.kind, option })
}));
vi.mock('./heat-drawing', () => ({
	applyHeat: (chart: { kind: string }, option: ChartOption) => sent.rebuilt.push({ kind: chart.kind, option })
}));
vi.mock('./hover-box', () => ({ categoriesAt: () => null }));

const { default: SignalPlot } = await import('./SignalPlot.svelte');
const { default: SidePlot } = await import('./SidePlot.svelte');
const { default: FrontPlot } = await import('./FrontPlot.svelte');
const { resultsCursor, resultsStore, resultsView } = await import('./state.svelte');
const { heatMarkers, sectionCells, signalMarkers } = await import('./options');

const SAMPLES = 401;
const KINDS = ['SignalPlot', 'SidePlot', 'FrontPlot'];

// The display's frames, run when the test says so.
let frames: (() => void)[] = [];
function displayFrame() {
	flushSync();
	const due = frames;
	frames = [];
	for (const run of due) run();
	flushSync();
}

/** The marker lines each plot should show with the cursor at sample `z`. */
function expected(z: string): Record<string, ChartOption> {
	const cells = (slice: typeof resultsStore.side) => sectionCells(slice, 1, resultsView.rectification, 'Linear');
	return {
		SignalPlot: signalMarkers(resultsStore.signal, z),
		SidePlot: heatMarkers(cells(resultsStore.side), resultsCursor.x, z),
		FrontPlot: heatMarkers(cells(resultsStore.front), resultsCursor.y, z)
	};
}

/** The marker descriptions (series only: the layer's frame is sent with the data) per plot. */
function markerLines(): Record<string, ChartOption[]> {
	const out: Record<string, ChartOption[]> = Object.fromEntries(KINDS.map((k) => [k, []]));
	for (const { kind, option } of sent.marks) if (!('grid' in option) && !('xAxis' in option)) out[kind].push(option);
	return out;
}

beforeEach(() => {
	frames = [];
	vi.stubGlobal('requestAnimationFrame', (run: () => void) => frames.push(run));
	vi.stubGlobal('cancelAnimationFrame', () => undefined);
	// jsdom has no Web Animations: the active plot's frame fades its outline in
	Element.prototype.animate ??= (() => ({ cancel: () => undefined, finish: () => undefined })) as unknown as Element['animate'];
	const slice = (across: number) =>
		Array.from({ length: 11 * SAMPLES }, (_, i) => [across + Math.floor(i / SAMPLES), i % SAMPLES, Math.sin(i / 40)] as [number, number, number]);
	resultsStore.metadata = { ...startMetadata(), amplitude: 1, samples: SAMPLES };
	resultsStore.signal = Array.from({ length: SAMPLES }, (_, i) => ({ x: i, y: Math.sin(i / 40) }));
	resultsStore.side = slice(0);
	resultsStore.front = slice(-5);
	resultsCursor.x = '3';
	resultsCursor.y = '0';
	resultsCursor.z = '200';
	sent.marks.length = 0;
	sent.rebuilt.length = 0;
});
afterEach(() => {
	cleanup();
	vi.unstubAllGlobals();
});

describe('a burst of sample cursor moves between two frames', () => {
	it.each([
		{ moves: 1, last: '201' },
		{ moves: 30, last: '230' }
	])('$moves move(s): one marker description per plot in the next frame, at the last position', ({ moves, last }) => {
		render(SignalPlot);
		render(SidePlot);
		render(FrontPlot);
		displayFrame();
		const rebuilt = sent.rebuilt.length;
		expect(markerLines()).toEqual(Object.fromEntries(Object.entries(expected('200')).map(([k, v]) => [k, [v]])));
		sent.marks.length = 0;

		// each move its own task, as key presses are: the effects run between them
		for (let i = 1; i <= moves; i++) {
			resultsCursor.z = String(200 + i);
			flushSync();
		}
		expect(sent.marks).toEqual([]);
		displayFrame();
		expect(markerLines()).toEqual(Object.fromEntries(Object.entries(expected(last)).map(([k, v]) => [k, [v]])));
		expect(sent.marks).toHaveLength(3);
		// nothing waits for a later frame, and no trace or picture was sent again
		displayFrame();
		expect(sent.marks).toHaveLength(3);
		expect(sent.rebuilt).toHaveLength(rebuilt);
	});

	it('moves the cursor at every press of the held key; the frames between show positions on the way', () => {
		const { container } = render(SignalPlot);
		render(SidePlot);
		render(FrontPlot);
		displayFrame();
		resultsView.activePlot = container.querySelector<HTMLElement>('[data-plot="SignalPlot"]');
		sent.marks.length = 0;
		const press = (key: string) => {
			window.dispatchEvent(new KeyboardEvent('keydown', { key, bubbles: true }));
			flushSync();
		};
		// 30 presses, a frame after every third: every press counts, each frame draws once per plot
		for (let i = 1; i <= 30; i++) {
			press('ArrowRight');
			expect(resultsCursor.z).toBe(String(200 + i));
			if (i % 3 === 0) displayFrame();
		}
		press('ArrowLeft');
		expect(resultsCursor.z).toBe('229');
		displayFrame();
		const lines = markerLines();
		for (const kind of KINDS) expect(lines[kind]).toHaveLength(11);
		expect(Object.fromEntries(KINDS.map((k) => [k, lines[k].at(-1)]))).toEqual(expected('229'));
		expect(lines.SignalPlot.slice(0, 3)).toEqual(['203', '206', '209'].map((z) => expected(z).SignalPlot));
	});
});

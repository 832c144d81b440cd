// The page-global records of the results viewer: the loaded result, the view settings, the
// cursor and the plot layouts. They live in memory only and outlive the results page.
import { untrack } from 'svelte';
import { errorText } from '$model/project-store.svelte';
import { invoke } from '$platform/core';
import { installProbe } from '$platform/probe';
import { ColorScales, type PlotKind } from './catalogue';
import { LatestQuery } from './coalesce';
import { startMetadata, type LoadedMetadata } from './metadata';
import type { Rectification } from './units';

export type TopPoint = [number, number, number];
export type SlicePoint = [number, number, number];
export interface SignalPoint {
	x: number;
	y: number;
}

/** The host commands the store sends; a test hands in its own. */
export type Invoke = <T>(cmd: string, args?: Record<string, unknown>) => Promise<T>;

export class ResultsStore {
	// Replaced whole by the operations, never changed inside; the big lists stay unproxied.
	metadata = $state.raw<LoadedMetadata>(startMetadata());
	signal = $state.raw<SignalPoint[]>([]);
	top = $state.raw<TopPoint[]>([]);
	side = $state.raw<SlicePoint[]>([]);
	front = $state.raw<SlicePoint[]>([]);
	/**
	 * The downsampling factor of the load the host now holds (1 before any load). The sample axes
	 * read it rather than the settings, which may have changed since that load.
	 */
	factor = $state(1);

	/** Counts the loads begun; `#held` is the one whose run the host holds, -1 for none. */
	#generation = $state(0);
	#held = $state(-1);

	#invoke: Invoke;

	constructor(invokeCommand: Invoke = invoke) {
		this.#invoke = invokeCommand;
	}

	async #ask<T>(cmd: string, args?: Record<string, unknown>): Promise<T> {
		try {
			return await this.#invoke<T>(cmd, args);
		} catch (e) {
			throw errorText(e);
		}
	}

	/**
	 * Whether the host holds the run of the latest load: false before any load, while one waits for
	 * the host and after a failed one. Until it holds one, query answers are dropped: the host keeps
	 * what earlier loads left (a failed load leaves the run before it), and no plot may show that.
	 */
	get loaded(): boolean {
		return this.#held === this.#generation;
	}

	/** The number of the latest load, for `unload`. */
	get generation(): number {
		return this.#generation;
	}

	#clear(): void {
		this.metadata = {};
		this.signal = [];
		this.top = [];
		this.side = [];
		this.front = [];
	}

	async load(path: string, downsample: number): Promise<null> {
		const generation = ++this.#generation;
		this.#clear();
		await this.#ask('results_load', { path, downsample });
		if (generation !== this.#generation) return null;
		this.#held = generation;
		this.factor = downsample;
		return null;
	}

	/** After a failed load (numbered `generation`): the store holds no data, unless a later load has begun. */
	unload(generation: number): void {
		if (generation !== this.#generation) return;
		this.#held = -1;
		this.#clear();
	}

	async #query<T>(cmd: string, args?: Record<string, unknown>): Promise<T | undefined> {
		const answer = await this.#ask<T>(cmd, args);
		return this.loaded ? answer : undefined;
	}

	async loadMetadata(): Promise<void> {
		const m = await this.#query<LoadedMetadata>('loaded_results_metadata');
		if (m !== undefined) this.metadata = m;
	}

	async loadTop(): Promise<void> {
		const top = await this.#query<TopPoint[]>('loaded_results_top');
		if (top !== undefined) this.top = top;
	}

	// A held arrow key moves the cursor faster than the host answers: one query of each kind is
	// out at a time, and only the latest position waits for it. An answer dropped because no run
	// is held (see `loaded`) leaves the field as it is.
	#signal = new LatestQuery<number[] | undefined>((trace) => {
		if (trace !== undefined) this.signal = trace.map((v, i) => ({ x: i, y: v }));
	});
	#side = new LatestQuery<SlicePoint[] | undefined>((side) => {
		if (side !== undefined) this.side = side;
	});
	#front = new LatestQuery<SlicePoint[] | undefined>((front) => {
		if (front !== undefined) this.front = front;
	});

	// What the host answers for a position does not change while it holds one run: a position
	// asked for again in the same load (the cursor's reloads after a Load that already fetched
	// there, or the page opened again) is not asked twice. Before a run is held nothing is kept,
	// so every query is asked.
	#key(...position: number[]): string | undefined {
		return this.loaded ? `${this.#generation}:${position.join(',')}` : undefined;
	}

	loadSignal(x: number, y: number): Promise<void> {
		return this.#signal.run(() => this.#query<number[]>('loaded_results_signal', { x, y }), this.#key(x, y));
	}

	loadSide(y: number): Promise<void> {
		return this.#side.run(() => this.#query<SlicePoint[]>('loaded_results_side', { y }), this.#key(y));
	}

	loadFront(x: number): Promise<void> {
		return this.#front.run(() => this.#query<SlicePoint[]>('loaded_results_front', { x }), this.#key(x));
	}
}

/**
 * The reloads that follow the cursor, for as long as the answered function is not called: each
 * runs once now and again when a text it reads changes; a failed one is not reported.
 */
export function followCursor(store: ResultsStore, cursor: ResultsCursor): () => void {
	return $effect.root(() => {
		$effect(() => {
			const x = Number(cursor.x);
			const y = Number(cursor.y);
			untrack(() => store.loadSignal(x, y).catch(() => undefined));
		});
		$effect(() => {
			const y = Number(cursor.y);
			untrack(() => store.loadSide(y).catch(() => undefined));
		});
		$effect(() => {
			const x = Number(cursor.x);
			untrack(() => store.loadFront(x).catch(() => undefined));
		});
	});
}

export class ResultsView {
	/** The element of the plot instance last clicked. */
	activePlot = $state.raw<HTMLElement | null>(null);
	rectification = $state<Rectification>('Fullwave');
	colorscale = $state.raw<string[]>([...ColorScales.ultravision]);
	downsampleEnabled = $state(false);
	downsample = $state(20);

	/** The factor a load uses now. */
	get factor(): number {
		return this.downsampleEnabled ? this.downsample : 1;
	}
}

export class ResultsCursor {
	// Texts: assigning the text a member already holds notifies nobody, so nothing reloads.
	x = $state('30');
	y = $state('0');
	z = $state('0');
}

export interface PlotLayout {
	name: string;
	plots: PlotKind[];
}

export const MAX_PLOTS = 9;

export class PlotLayouts {
	currentSheetIndex = $state<number | null>(null);
	sheets = $state<PlotLayout[]>([]);

	get current(): PlotLayout | null {
		return this.currentSheetIndex === null ? null : (this.sheets[this.currentSheetIndex] ?? null);
	}

	/** Appends a layout and makes it current. */
	add(name: string, plots: PlotKind[]): void {
		this.sheets.push({ name, plots: [...plots] });
		this.currentSheetIndex = this.sheets.length - 1;
	}

	/** Appends a plot to the current layout while it holds fewer than nine. */
	addPlot(kind: PlotKind): void {
		const layout = this.current;
		if (layout && layout.plots.length < MAX_PLOTS) layout.plots.push(kind);
	}

	/** Removes layout k; the layout before it (or after it, when k is first) becomes current. */
	remove(k: number): void {
		if (k < 0 || k >= this.sheets.length) return;
		const current = this.currentSheetIndex;
		if (current === k) {
			this.currentSheetIndex = this.sheets.length === 1 ? null : Math.max(k - 1, 0);
		} else if (current !== null && current > k) {
			this.currentSheetIndex = current - 1;
		}
		this.sheets.splice(k, 1);
	}
}

/** The host's commands; under the driver each one sent is recorded in the probe too. */
function hostCommands(): Invoke {
	const probe = installProbe();
	if (!probe) return invoke;
	return <T>(cmd: string, args?: Record<string, unknown>) => {
		probe.resultsCalls.push(`${cmd} ${JSON.stringify(args ?? {})}`);
		return invoke<T>(cmd, args);
	};
}

export const resultsStore = new ResultsStore(hostCommands());
export const resultsView = new ResultsView();
export const resultsCursor = new ResultsCursor();
export const plotLayouts = new PlotLayouts();

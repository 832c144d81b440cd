// The automation probe: what the end-to-end tests may see inside the 3D scene and the charts.
// It exists only when the program runs under the test driver; each part of the pages fills in
// its own member, and the others keep their empty answers.
import { automationEnabled } from './core';

export interface ChartProbe {
	kind: string;
	option: unknown;
	finished: number;
	/** Options applied to the chart so far, and when (performance.now()) it last sent "finished". */
	applied?: number;
	finishedAt?: number;
	/** Of those, the whole descriptions (data and axes) merged into the plot's main chart; its marker layer's lines are not among them. */
	rebuilt?: number;
	/** Data points of the plot in the last option applied (a heat map: its cells). */
	cells?: number;
	/**
	 * A heat map's picture as drawn: its categories, colour range and stops, whether the first row
	 * is at the top, and every cell's value row by row (null where no cell is drawn).
	 */
	heat?: {
		columns: string[];
		rows: string[];
		range: [number, number];
		colours: string[];
		topFirst: boolean;
		values: (number | null)[];
	} | null;
	/**
	 * The labels each axis of the plot's main chart shows now, in axis order as drawn: the text and
	 * the box of its glyphs (measured width, the font's size high) in chart pixels.
	 */
	axisLabels?: Record<'x' | 'y', { text: string; x: number; y: number; width: number; height: number }[]>;
	/** The main chart's width in chart pixels: its labels' boxes lie between 0 and this. */
	width?: number;
}

export interface VeltranoProbe {
	/** The set-up view's three.js Scene, or null where there is none. */
	scene(): unknown;
	/** Frames the set-up canvas has rendered since the page started. */
	frames(): number;
	/**
	 * For the start-up bench: the set-up view's renderer, its preparation's steps, the canvas's slow
	 * GL calls and its frames' draw times (see setup-view/SetupView.svelte); null where there is none.
	 */
	sceneStart(): unknown;
	/** One entry per plot instance of the results grid, in grid order. */
	charts(): ChartProbe[];
	/**
	 * Under the driver every dialog call is recorded in `calls`. Most journeys want no native dialog,
	 * so the call is answered from `answers` (first in, first out); with no answer left, a file dialog
	 * answers null (cancelled), ask and confirm false, a message box nothing. With `passThrough` set,
	 * the call goes to the host and its native dialog, which a test answers with X keyboard input.
	 */
	dialogs: { calls: { cmd: string; args: Record<string, unknown> }[]; answers: unknown[]; passThrough: boolean };
	/** Errors the page met since it started: console.error calls, uncaught errors and rejections. */
	errors: string[];
	/**
	 * The page's longest stall from the probe's start until the set-up view's first frame (or
	 * STALL_WATCH_LIMIT_MS where no frame comes): the longest wait of a 10 ms timer beyond its 10 ms,
	 * when it began (performance.now()), and when the watch ended (null while it runs); also every
	 * stall of more than 50 ms, as [began, milliseconds]; in `after`, every stall of more than 50 ms
	 * from the first frame on for STALL_LISTED_AFTER_FRAME_MS (the frames that follow it).
	 */
	startStall: { longestMs: number; atMs: number; endedAt: number | null; stalls: [number, number][]; after: [number, number][] };
	/** Under the driver every command the results store sends, as its name and its arguments in JSON. */
	resultsCalls: string[];
}

declare global {
	interface Window {
		__veltranoProbe?: VeltranoProbe;
	}
	// eslint-disable-next-line no-var
	var __veltranoProbe: VeltranoProbe | undefined;
}

type ProbePart = 'scene' | 'frames' | 'sceneStart' | 'charts';

function emptyParts(): Pick<VeltranoProbe, ProbePart> {
	return { scene: () => null, frames: () => 0, sceneStart: () => null, charts: () => [] };
}

function describe(value: unknown): string {
	if (value instanceof Error) return `${value.name}: ${value.message}`;
	if (typeof value === 'string') return value;
	try {
		return JSON.stringify(value);
	} catch {
		return String(value);
	}
}

function recordErrors(errors: string[]): void {
	const original = console.error.bind(console);
	console.error = (...args: unknown[]) => {
		errors.push(args.map(describe).join(' '));
		original(...args);
	};
	if (typeof window === 'undefined') return;
	window.addEventListener('error', (e) => errors.push(describe(e.error ?? e.message)));
	window.addEventListener('unhandledrejection', (e) => errors.push(`Unhandled rejection: ${describe(e.reason)}`));
}

const STALL_WATCH_TICK_MS = 10;
const STALL_WATCH_LIMIT_MS = 60000;
const STALL_LISTED_MS = 50;
/** After the first frame the watch goes on this long, to see the frame's own stall end. */
const STALL_WATCH_AFTER_FRAME_MS = 500;
/** After the first frame the stalls are listed (in `after`) this long. */
const STALL_LISTED_AFTER_FRAME_MS = 4500;

/**
 * Watches the page's main thread from the start until the set-up view has drawn its first frame:
 * a timer every 10 ms, whose late arrivals are the stalls. It stops then, so it costs nothing idle.
 */
function watchStartStall(probe: VeltranoProbe): void {
	if (typeof window === 'undefined') return;
	const stall = probe.startStall;
	const begun = performance.now();
	let last = begun;
	let frameSeenAt: number | null = null;
	const timer = setInterval(() => {
		const now = performance.now();
		const late = now - last - STALL_WATCH_TICK_MS;
		if (stall.endedAt === null) {
			if (late > stall.longestMs) [stall.longestMs, stall.atMs] = [Math.round(late), Math.round(last)];
			if (late > STALL_LISTED_MS && stall.stalls.length < 200) stall.stalls.push([Math.round(last), Math.round(late)]);
		}
		if (frameSeenAt !== null && late > STALL_LISTED_MS && stall.after.length < 200) stall.after.push([Math.round(last), Math.round(late)]);
		last = now;
		if (frameSeenAt === null && probe.frames() > 0) frameSeenAt = now;
		if (stall.endedAt === null && ((frameSeenAt !== null && now - frameSeenAt >= STALL_WATCH_AFTER_FRAME_MS) || now - begun >= STALL_WATCH_LIMIT_MS))
			stall.endedAt = Math.round(now);
		if (stall.endedAt !== null && (frameSeenAt === null || now - frameSeenAt >= STALL_LISTED_AFTER_FRAME_MS)) clearInterval(timer);
	}, STALL_WATCH_TICK_MS);
}

/** Creates the probe with empty answers (once per document); absent without automation. */
export function installProbe(): VeltranoProbe | undefined {
	if (!automationEnabled()) return undefined;
	if (!globalThis.__veltranoProbe) {
		const errors: string[] = [];
		globalThis.__veltranoProbe = {
			...emptyParts(),
			dialogs: { calls: [], answers: [], passThrough: false },
			errors,
			startStall: { longestMs: 0, atMs: 0, endedAt: null, stalls: [], after: [] },
			resultsCalls: []
		};
		recordErrors(errors);
		watchStartStall(globalThis.__veltranoProbe);
	}
	return globalThis.__veltranoProbe;
}

/**
 * Sets some members of the probe; answers a function that puts back the empty answers of those
 * members (call it when the part that set them goes away). Does nothing without automation.
 */
export function provideProbe(part: Partial<Pick<VeltranoProbe, ProbePart>>): () => void {
	const probe = installProbe();
	if (!probe) return () => {};
	Object.assign(probe, part);
	const empty = emptyParts();
	return () => {
		for (const key of Object.keys(part) as ProbePart[]) {
			if (probe[key] === part[key]) (probe as any)[key] = empty[key];
		}
	};
}

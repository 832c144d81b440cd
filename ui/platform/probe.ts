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
}

export interface VeltranoProbe {
	/** The set-up view's three.js Scene, or null where there is none. */
	scene(): unknown;
	/** Frames the set-up canvas has rendered since the page started. */
	frames(): number;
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

type ProbePart = 'scene' | 'frames' | 'charts';

function emptyParts(): Pick<VeltranoProbe, ProbePart> {
	return { scene: () => null, frames: () => 0, charts: () => [] };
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

/** Creates the probe with empty answers (once per document); absent without automation. */
export function installProbe(): VeltranoProbe | undefined {
	if (!automationEnabled()) return undefined;
	if (!globalThis.__veltranoProbe) {
		const errors: string[] = [];
		globalThis.__veltranoProbe = { ...emptyParts(), dialogs: { calls: [], answers: [], passThrough: false }, errors, resultsCalls: [] };
		recordErrors(errors);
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

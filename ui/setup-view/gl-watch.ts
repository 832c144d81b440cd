// For the start-up bench under the driver: the record of the set-up view's start (each step of its
// preparation and each frame, timed), and which GL calls of its canvas take long and how many
// programs were linked. Each method of the canvas's context is wrapped on that one context object
// (never on its prototype), so no other canvas is touched; nothing is wrapped or recorded without
// the driver.

export interface SlowGlCall {
	/** The GL method, e.g. "linkProgram" or "drawElements". */
	call: string;
	ms: number;
	/** performance.now() when it began. */
	at: number;
	/** What the view was doing then (set by the view: "first frame", "shadow map 1", ...). */
	during: string;
	/** The call's number arguments (a draw's mode and count, a texture's size), for telling calls apart. */
	args: number[];
}

export interface GlWatch {
	/** Calls that took at least `slowMs`, in order. */
	slow: SlowGlCall[];
	/** linkProgram calls so far. */
	links: number;
	/** Sum of the time spent inside GL calls so far, per method. */
	total: Record<string, number>;
	/** What the view is doing now, written into each slow call. */
	during: string;
}

/** Wraps every method of `gl` (own properties shadowing the prototype's) to time it. */
export function watchGl(gl: object, slowMs = 30, now: () => number = () => performance.now()): GlWatch {
	const watch: GlWatch = { slow: [], links: 0, total: {}, during: '' };
	const target = gl as Record<string, unknown>;
	const seen = new Set<string>();
	for (let proto = Object.getPrototypeOf(gl); proto && proto !== Object.prototype; proto = Object.getPrototypeOf(proto)) {
		for (const name of Object.getOwnPropertyNames(proto)) {
			if (seen.has(name) || name === 'constructor') continue;
			const descriptor = Object.getOwnPropertyDescriptor(proto, name);
			if (!descriptor || typeof descriptor.value !== 'function') continue;
			seen.add(name);
			const method = descriptor.value as (...args: unknown[]) => unknown;
			target[name] = function (this: unknown, ...args: unknown[]) {
				const began = now();
				try {
					return method.apply(gl, args);
				} finally {
					const ms = now() - began;
					watch.total[name] = (watch.total[name] ?? 0) + ms;
					if (name === 'linkProgram') watch.links++;
					if (ms >= slowMs) {
						const numbers = args.filter((a): a is number => typeof a === 'number').slice(0, 6);
						// a picture handed to the GL (an image, a canvas): its size
						for (const a of args) {
							const picture = a as { width?: unknown; height?: unknown } | null;
							if (picture && typeof picture === 'object' && typeof picture.width === 'number' && typeof picture.height === 'number')
								numbers.push(picture.width, picture.height);
						}
						watch.slow.push({ call: name, ms: Math.round(ms), at: Math.round(began), during: watch.during, args: numbers });
					}
				}
			};
		}
	}
	return watch;
}

// ---- the set-up view's start ----

/** The record of one start of the set-up view that the start-up bench reads (the probe's `sceneStart`). */
export interface SceneStart {
	renderer: unknown;
	gl: GlWatch;
	/** Each step of the preparation and each frame's draw, timed. */
	steps: { what: string; at: number; ms: number }[];
	prepareStart: number | null;
	firstFrameAt: number | null;
	/** The last 50 frames drawn. */
	frames: { at: number; ms: number }[];
	/** Whether this start found the programs of the last one in the shader cache. */
	warm: boolean | null;
	/** Asks for a frame (the bench's frame with nothing changed). */
	askFrame(): void;
}

/** What the view tells the record; without the driver it only runs the steps and draws the frames. */
export interface SceneStartRecorder {
	/** The record; null without the driver. */
	readonly record: SceneStart | null;
	/** Runs `run` as the step `what`: timed, and the slow GL calls meanwhile marked with it. */
	step<T>(what: string, run: () => T): T;
	/** The preparation begins. */
	preparing(): void;
	/** Whether the programs were found in the shader cache. */
	warm(warm: boolean): void;
	/** Draws a frame with `draw`; timed, and the first one waits for its pixels (which the page's paint that follows would wait for). */
	frame(first: boolean, draw: () => void): void;
}

const KEPT_FRAMES = 50;

/**
 * The recorder of one start of the view on `renderer`'s canvas: recording only when `probed` (the
 * driver runs the page), its GL calls watched from here on.
 */
export function recordSceneStart(
	probed: boolean,
	renderer: { getContext(): { finish(): void } },
	askFrame: () => void,
	now: () => number = () => performance.now()
): SceneStartRecorder {
	const record: SceneStart | null = probed
		? { renderer, gl: watchGl(renderer.getContext(), undefined, now), steps: [], prepareStart: null, firstFrameAt: null, frames: [], warm: null, askFrame }
		: null;
	function step<T>(what: string, run: () => T): T {
		if (!record) return run();
		record.gl.during = what;
		const at = now();
		try {
			return run();
		} finally {
			record.steps.push({ what, at: Math.round(at), ms: Math.round(now() - at) });
			record.gl.during = '';
		}
	}
	return {
		record,
		step,
		preparing() {
			if (record) record.prepareStart = Math.round(now());
		},
		warm(warm) {
			if (record) record.warm = warm;
		},
		frame(first, draw) {
			if (!record) return draw();
			const at = now();
			step(first ? 'first frame' : 'frame', () => {
				draw();
				if (first) renderer.getContext().finish();
			});
			record.frames.push({ at: Math.round(at), ms: Math.round(now() - at) });
			if (record.frames.length > KEPT_FRAMES) record.frames.shift();
			record.firstFrameAt ??= Math.round(now());
		}
	};
}

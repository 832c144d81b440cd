// For the start-up bench under the driver: which GL calls of the set-up canvas take long, and how
// many programs were linked. Each method of the canvas's context is wrapped on that one context
// object (never on its prototype), so no other canvas is touched; nothing is wrapped without the
// driver.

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

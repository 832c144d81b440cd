// A burst of cursor moves (a held arrow key) must not leave the plots working through a queue of
// stale positions: a query or a draw asked for while an earlier one is under way waits, and only
// the latest of those waiting runs next.

/** Draws on the next frame what was asked for last; what was asked for before it is dropped. */
export class LatestDraw {
	#task: (() => void) | null = null;
	#frame: number | null = null;
	readonly #request: (run: () => void) => number;
	readonly #cancel: (frame: number) => void;

	constructor(
		request: (run: () => void) => number = (run) => requestAnimationFrame(run),
		cancel: (frame: number) => void = (frame) => cancelAnimationFrame(frame)
	) {
		this.#request = request;
		this.#cancel = cancel;
	}

	run(task: () => void): void {
		this.#task = task;
		if (this.#frame !== null) return;
		this.#frame = this.#request(() => {
			this.#frame = null;
			const next = this.#task;
			this.#task = null;
			next?.();
		});
	}

	dispose(): void {
		if (this.#frame !== null) this.#cancel(this.#frame);
		this.#frame = null;
		this.#task = null;
	}
}

interface Waiting<T> {
	ask: () => Promise<T>;
	key: string | undefined;
	settle: { resolve: () => void; reject: (e: unknown) => void }[];
}

/**
 * One query at a time: a query asked for while one is out waits, replacing any that waited
 * before it. An answer is kept (handed to `keep`) only when no newer query waits, so a stale
 * answer is never drawn. The promise of a replaced query settles with the one that replaced it.
 *
 * A query may name what it asks for with a key, for which the answer does not change: asked for
 * again while the latest query (waiting, else out, else the last one kept) has the same key, it
 * is not asked a second time but settles with that one.
 */
export class LatestQuery<T> {
	#out: Waiting<T> | null = null;
	#waiting: Waiting<T> | null = null;
	#kept: string | undefined;
	readonly #keep: (answer: T) => void;

	constructor(keep: (answer: T) => void) {
		this.#keep = keep;
	}

	run(ask: () => Promise<T>, key?: string): Promise<void> {
		return new Promise<void>((resolve, reject) => {
			if (key !== undefined) {
				const latest = this.#waiting ?? this.#out;
				if (latest?.key === key) {
					latest.settle.push({ resolve, reject });
					return;
				}
				if (latest === null && this.#kept === key) {
					resolve();
					return;
				}
			}
			const settle = [...(this.#waiting?.settle ?? []), { resolve, reject }];
			this.#waiting = { ask, key, settle };
			if (this.#out === null) void this.#next();
		});
	}

	async #next(): Promise<void> {
		const job = this.#waiting;
		if (!job) return;
		this.#waiting = null;
		this.#out = job;
		let failed = false;
		let error: unknown;
		let answer: T | undefined;
		try {
			answer = await job.ask();
		} catch (e) {
			failed = true;
			error = e;
		}
		this.#out = null;
		// asked for while this query was out (the field was emptied above, before the await)
		const newer = this.#waiting as Waiting<T> | null;
		if (failed) {
			this.#kept = undefined;
			for (const s of job.settle) s.reject(error);
		} else if (newer) {
			// a newer position waits: this answer is stale, and the callers get the newer one
			newer.settle.push(...job.settle);
		} else {
			this.#keep(answer as T);
			this.#kept = job.key;
			for (const s of job.settle) s.resolve();
		}
		void this.#next();
	}
}

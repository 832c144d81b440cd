// A frame loop that sleeps: one display frame is asked for when something wants to be drawn, and
// none while nothing changes or the view is hidden. The 3D toolkit's own loop asks for a frame on
// every display refresh and runs its per-frame tasks each time, drawn or not, which keeps a core
// busy for a picture that does not change.

export interface FrameLoopHooks {
	/** Runs one frame: the toolkit's stages and tasks (which draw only if a frame was asked for). */
	run(time: number): void;
	/** Whether the view can be seen; no frame is asked for while it cannot. */
	visible(): boolean;
	/** Whether the frame just run wants another one at once (a task that animates). */
	again(): boolean;
	request?(callback: (time: number) => void): number;
	cancel?(handle: number): void;
}

export interface FrameLoop {
	/** Asks for one frame unless one is already pending; a no-op while hidden or stopped. */
	wake(): void;
	/**
	 * Runs the frame asked for now, in this task, instead of at the next display frame (which, on a
	 * busy page, can come a tenth of a second or more later); nothing when none is asked for.
	 */
	now(): void;
	/** Cancels the pending frame for good. */
	stop(): void;
}

export function createFrameLoop(hooks: FrameLoopHooks): FrameLoop {
	const request = hooks.request ?? ((callback) => requestAnimationFrame(callback));
	const cancel = hooks.cancel ?? ((handle) => cancelAnimationFrame(handle));
	let pending: number | null = null;
	let running = false;
	let stopped = false;

	const tick = (time: number) => {
		pending = null;
		if (stopped) return;
		running = true;
		try {
			hooks.run(time);
		} finally {
			running = false;
		}
		if (hooks.again()) wake();
	};

	function wake() {
		// A wish raised while a frame runs is met by that same frame (the toolkit clears it after).
		if (stopped || running || pending !== null || !hooks.visible()) return;
		pending = request(tick);
	}

	return {
		wake,
		now() {
			if (pending === null || running || stopped) return;
			cancel(pending);
			tick(performance.now());
		},
		stop() {
			stopped = true;
			if (pending !== null) cancel(pending);
			pending = null;
		}
	};
}

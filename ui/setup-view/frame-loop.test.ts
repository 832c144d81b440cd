import { describe, expect, it } from 'vitest';
import { createFrameLoop } from './frame-loop';

/** A loop over a fake display: frames asked for wait in `queue` until `frame()` runs them. */
function harness({ visible = true, again = (): boolean => false } = {}) {
	const queue = new Map<number, (time: number) => void>();
	let next = 1;
	const state = { visible, runs: 0, requests: 0, wakeInRun: false };
	const loop = createFrameLoop({
		run: () => {
			state.runs++;
			if (state.wakeInRun) loop.wake();
		},
		visible: () => state.visible,
		again,
		request: (callback) => {
			state.requests++;
			queue.set(next, callback);
			return next++;
		},
		cancel: (handle) => queue.delete(handle)
	});
	const frame = () => {
		const due = [...queue.values()];
		queue.clear();
		for (const callback of due) callback(16);
	};
	return { loop, state, queue, frame };
}

describe('the set-up view frame loop', () => {
	it('asks for no frame until woken, and one frame for any number of wakes before it', () => {
		const { loop, state, frame } = harness();
		frame();
		expect(state).toMatchObject({ runs: 0, requests: 0 });
		loop.wake();
		loop.wake();
		loop.wake();
		frame();
		frame();
		expect(state).toMatchObject({ runs: 1, requests: 1 });
	});

	it('sleeps after a frame unless the frame wants another', () => {
		let left = 3;
		const { loop, state, frame } = harness({ again: () => left-- > 0 });
		loop.wake();
		for (let i = 0; i < 10; i++) frame();
		expect(state.runs).toBe(4);
	});

	it('takes a wake raised while a frame runs as met by that frame', () => {
		const { loop, state, frame } = harness();
		state.wakeInRun = true;
		loop.wake();
		frame();
		frame();
		expect(state.runs).toBe(1);
	});

	it('asks for nothing while hidden, and draws once woken after being shown', () => {
		const { loop, state, frame } = harness({ visible: false });
		loop.wake();
		frame();
		expect(state.requests).toBe(0);
		state.visible = true;
		loop.wake();
		frame();
		expect(state.runs).toBe(1);
	});

	it('runs the frame asked for at once when told, and no second one at the display frame', () => {
		const { loop, state, queue, frame } = harness();
		loop.now();
		expect(state.runs).toBe(0);
		loop.wake();
		loop.now();
		expect(state.runs).toBe(1);
		expect(queue.size).toBe(0);
		frame();
		expect(state.runs).toBe(1);
		// hidden (no frame asked for) or stopped: nothing
		state.visible = false;
		loop.wake();
		loop.now();
		state.visible = true;
		loop.wake();
		loop.stop();
		loop.now();
		expect(state.runs).toBe(1);
	});

	it('once stopped, drops the pending frame and ignores wakes', () => {
		const { loop, state, queue, frame } = harness();
		loop.wake();
		loop.stop();
		expect(queue.size).toBe(0);
		loop.wake();
		frame();
		expect(state).toMatchObject({ runs: 0, requests: 1 });
	});
});

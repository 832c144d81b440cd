import { describe, expect, it } from 'vitest';
import { recordSceneStart } from './gl-watch';

/** A context whose one method, `finish`, takes 40 ms of a fake clock. */
function fakeRenderer() {
	let clock = 0;
	const calls: string[] = [];
	class Context {
		finish() {
			calls.push('finish');
			clock += 40;
		}
	}
	const context = new Context();
	return { renderer: { getContext: () => context }, calls, now: () => clock, spend: (ms: number) => (clock += ms) };
}

describe('the scene start record', () => {
	it('without the driver runs the steps and draws the frames, and keeps nothing', () => {
		const { renderer, calls } = fakeRenderer();
		const start = recordSceneStart(false, renderer, () => {});
		expect(start.step('link', () => 7)).toBe(7);
		start.preparing();
		start.warm(true);
		let drawn = 0;
		start.frame(true, () => drawn++);
		expect([start.record, drawn, calls]).toEqual([null, 1, []]);
	});

	it('under the driver times each step, marks its slow GL calls, and keeps the last 50 frames', () => {
		const { renderer, calls, now, spend } = fakeRenderer();
		const start = recordSceneStart(true, renderer, () => {}, now);
		const record = start.record!;
		spend(5);
		start.preparing();
		start.step('sky lighting', () => renderer.getContext().finish());
		start.warm(false);
		start.frame(true, () => spend(10));
		for (let i = 0; i < 60; i++) start.frame(false, () => spend(1));
		expect(record.prepareStart).toBe(5);
		expect(record.warm).toBe(false);
		expect(record.steps.slice(0, 2)).toEqual([
			{ what: 'sky lighting', at: 5, ms: 40 },
			// the first frame waits for its pixels
			{ what: 'first frame', at: 45, ms: 50 }
		]);
		expect(record.gl.slow.map((c) => [c.call, c.during])).toEqual([
			['finish', 'sky lighting'],
			['finish', 'first frame']
		]);
		expect(calls).toHaveLength(2);
		expect(record.firstFrameAt).toBe(95);
		expect(record.frames).toHaveLength(50);
		expect(record.frames.at(-1)).toEqual({ at: 154, ms: 1 });
		expect(record.gl.during).toBe('');
	});
});

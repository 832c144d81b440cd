import { describe, expect, it } from 'vitest';
import { shadowRefresh } from './shadow-refresh';

describe('when the shadow maps are drawn again', () => {
	it.each([
		['nothing changed', { pose: 'p', projection: 'q' }, 'none'],
		['a new size of the canvas only', { pose: 'p', projection: 'q2' }, 'after-frame'],
		['the camera turned', { pose: 'p2', projection: 'q' }, 'with-frame'],
		['the camera turned and the size changed', { pose: 'p2', projection: 'q2' }, 'with-frame']
	] as const)('%s: %s', (_what, now, expected) => {
		expect(shadowRefresh({ pose: 'p', projection: 'q' }, now)).toBe(expected);
	});
});

// @vitest-environment jsdom
import { flushSync } from 'svelte';
import { describe, expect, it } from 'vitest';
import { ResultsCursor } from './state.svelte';

describe('cursor texts', () => {
	it('tells observers only of a changed text', () => {
		const cursor = new ResultsCursor();
		const runs: string[] = [];
		const stop = $effect.root(() => {
			$effect(() => {
				runs.push(`${cursor.x},${cursor.y}`);
			});
		});
		flushSync();
		cursor.x = '30';
		flushSync();
		expect(runs).toEqual(['30,0']);
		cursor.x = '30.5';
		flushSync();
		cursor.x = '28';
		cursor.y = '2';
		flushSync(); // both in one step: one run
		expect(runs).toEqual(['30,0', '30.5,0', '28,2']);
		stop();
	});
});

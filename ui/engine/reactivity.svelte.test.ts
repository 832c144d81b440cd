// @vitest-environment jsdom
// The application layout follows the runners through effects; their fields must notify.
import { flushSync } from 'svelte';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { NumberParameter } from '$model';
import { ParametricRunner } from './ParametricRunner.svelte';
import { projectStore } from './project';
import { SimulationRunner } from './SimulationRunner.svelte';
import type { FakePlatform } from '$platform/fake-platform';
import { savedPlate, settle, tree } from './testing';

describe('runner reactivity', () => {
	let platform: FakePlatform;
	let cleanup: () => void = () => {};

	beforeEach(() => {
		vi.useFakeTimers();
		platform = savedPlate();
	});
	afterEach(() => {
		cleanup();
		vi.useRealTimers();
	});

	function follow(read: () => string): string[] {
		const seen: string[] = [];
		cleanup = $effect.root(() => {
			$effect(() => {
				seen.push(read());
			});
		});
		flushSync();
		return seen;
	}

	it('a single run notifies its status and progress', async () => {
		const runner = new SimulationRunner();
		const seen = follow(() => `${runner.status} ${runner.progress}`);
		await runner.run('r1', tree());
		await settle();
		flushSync();
		platform.files.set('/w/simulations/Plate/r1/qlioncontrol', 's 1 4\r\n');
		await vi.advanceTimersByTimeAsync(100);
		flushSync();
		platform.processes[0].send('Terminated', { code: 0, signal: null });
		await settle();
		flushSync();
		expect(seen).toEqual(['Idle 0', 'Running 0', 'Running 0.25', 'Idle 1']);
	});

	it('a sweep notifies its status and progress through its runners', async () => {
		const x = projectStore.active.data.tree.findChildByPattern('Method:Mesh:Size:XStart') as NumberParameter;
		x.end = 1;
		projectStore.active.data.preprocessor.parametric.processes = 2;
		const sweep = new ParametricRunner();
		const seen = follow(() => `${sweep.status} ${sweep.progress}`);
		await sweep.run('s');
		flushSync();
		await vi.advanceTimersByTimeAsync(2000);
		flushSync();
		platform.processes[0].send('Terminated', { code: 0, signal: null });
		await settle();
		flushSync();
		platform.processes[1].send('Terminated', { code: 5, signal: null });
		await settle();
		await vi.advanceTimersByTimeAsync(1000);
		flushSync();
		expect(seen[0]).toBe('Idle NaN');
		expect(seen.slice(1, 2)).toEqual(['Running 0']);
		expect(seen).toContain('Running 0.5');
		expect(seen[seen.length - 1]).toBe('Stopped 1');
	});
});

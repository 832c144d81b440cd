// @vitest-environment jsdom
// The title bar and task bar following real runners, over the fake platform.
import { flushSync } from 'svelte';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { projectStore, type NumberParameter } from '$model';
import { ParametricRunner, SimulationRunner } from '$engine';
import type { FakePlatform } from '$platform/fake-platform';
import { savedPlate, settle, tree } from '$engine/testing';
import { TaskbarReporter, type TaskbarProgress } from './frame';
import { TitleState } from './title-state.svelte';

describe('title bar over the runners', () => {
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

	/** What the layout would show, one entry per change, and what it hands to the task bar. */
	function follow(sweep: ParametricRunner, single: SimulationRunner) {
		const title = new TitleState({
			project: () => ({ name: projectStore.active.name, parametric: projectStore.active.data.preprocessor.parametric.enabled }),
			sweep,
			single
		});
		const centre: string[] = [];
		const taskbar: TaskbarProgress[] = [];
		const reporter = new TaskbarReporter((s) => taskbar.push(s));
		cleanup = $effect.root(() => {
			$effect(() => {
				const c = title.centre;
				centre.push(c.kind === 'bar' ? `${c.source} ${c.value}` : c.text);
			});
			$effect(() => reporter.update(title.taskbar));
		});
		flushSync();
		const step = async (ms = 0) => {
			await settle();
			if (ms) await vi.advanceTimersByTimeAsync(ms);
			flushSync();
		};
		return { centre, taskbar, step };
	}

	it('a single run shows its bar and task-bar percentage, then the name again', async () => {
		const single = new SimulationRunner();
		const { centre, taskbar, step } = follow(new ParametricRunner(), single);
		await single.run('r1', tree());
		await step();
		platform.files.set('/w/simulations/Plate/r1/qlioncontrol', 's 1 4\r\n');
		await step(100);
		platform.processes[0].send('Terminated', { code: 0, signal: null });
		await step();
		expect(centre).toEqual(['Plate', 'single 0', 'single 0.25', 'Plate']);
		expect(taskbar).toEqual([
			{ status: 'normal', progress: 0 },
			{ status: 'normal', progress: 25 },
			{ status: 'none', progress: 0 }
		]);
	});

	it('a run that fails to start never shows a bar nor sends progress', async () => {
		const single = new SimulationRunner();
		const { centre, taskbar, step } = follow(new ParametricRunner(), single);
		platform.missingPrograms.add('binaries/Qlion6');
		await single.run('r1', tree());
		await step();
		expect(single.status).toBe('Stopped');
		expect(new Set(centre)).toEqual(new Set(['Plate']));
		expect(taskbar).toEqual([]);
	});

	it('in parametric mode the sweep decides, and a saved name shows once the runs are over', async () => {
		const x = projectStore.active.data.tree.findChildByPattern('Method:Mesh:Size:XStart') as NumberParameter;
		x.end = 1;
		projectStore.active.data.preprocessor.parametric.enabled = true;
		const sweep = new ParametricRunner();
		const { centre, taskbar, step } = follow(sweep, new SimulationRunner());
		await sweep.run('s');
		await step(1000);
		expect(centre.at(-1)).toMatch(/^sweep /);
		for (const p of platform.processes) p.send('Terminated', { code: 0, signal: null });
		await step(1000);
		for (const p of platform.processes) p.send('Terminated', { code: 0, signal: null });
		await step(3000);
		expect(sweep.status).not.toBe('Running');
		expect(centre.at(-1)).toBe('Plate');
		expect(taskbar.at(-1)).toEqual({ status: 'none', progress: 0 });
		for (const s of taskbar) expect(Number.isInteger(s.progress) && s.progress >= 0 && s.progress <= 100).toBe(true);
		projectStore.active.name = 'Renamed';
		flushSync();
		expect(centre.at(-1)).toBe('Renamed');
	});
});

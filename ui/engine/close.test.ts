import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { NumberParameter } from '$model';
import { stopRunsBeforeClose } from './close';
import { ParametricRunner } from './ParametricRunner.svelte';
import { ParameterTree, projectStore } from './project';
import { SimulationRunner } from './SimulationRunner.svelte';
import type { FakePlatform } from '$platform/fake-platform';
import { savedPlate, settle, tree } from './testing';

describe('stopping the runs before the window closes', () => {
	let platform: FakePlatform;
	let single: SimulationRunner;
	let sweep: ParametricRunner;

	beforeEach(() => {
		vi.useFakeTimers();
		vi.spyOn(console, 'error').mockImplementation(() => {});
		platform = savedPlate();
		single = new SimulationRunner();
		sweep = new ParametricRunner();
	});
	afterEach(() => {
		sweep.stop();
		vi.useRealTimers();
	});

	/** A sweep over three values of XStart, with room for all of them at once. */
	async function sweepStarted(count: number): Promise<void> {
		const x = (projectStore.active!.data.tree as ReturnType<typeof ParameterTree.new>).findChildByPattern('Method:Mesh:Size:XStart') as NumberParameter;
		x.value = 0;
		x.end = 2;
		projectStore.active!.data.preprocessor.parametric.processes = 3;
		await sweep.run('s');
		await vi.advanceTimersByTimeAsync(1000 * count);
	}

	/** Resolves the close's wait, advancing the fake clock as the real one would run. */
	async function closed(limitMs?: number): Promise<number> {
		let done = false;
		const wait = stopRunsBeforeClose(single, sweep, limitMs).then(() => (done = true));
		let elapsed = 0;
		while (!done && elapsed < 10000) {
			await vi.advanceTimersByTimeAsync(10);
			elapsed += 10;
		}
		await wait;
		return elapsed;
	}

	it('ends a single run and a sweep as Stop does and waits until their folders are gone', async () => {
		await single.run('r1', tree());
		await settle();
		await sweepStarted(2);
		expect(platform.processes).toHaveLength(3);
		expect(platform.below('/w/simulations/Plate')).toContain('/w/simulations/Plate/r1/qliondat');

		const elapsed = await closed();
		expect(elapsed).toBeLessThan(1000);
		expect(platform.killed.sort()).toEqual(platform.processes.map((p) => p.pid).sort());
		expect(platform.below('/w/simulations/Plate').filter((p) => p.split('/').length > 5)).toEqual([]);
		expect(projectStore.active!.data.postprocessor).toEqual([]);
		expect(platform.logs.map((l) => l.message).sort()).toEqual(
			['Simulation r1 ended unsuccessfully.', 'Simulation s/XStart0 ended unsuccessfully.', 'Simulation s/XStart1 ended unsuccessfully.'].sort()
		);
		// The queued third value never starts.
		await vi.advanceTimersByTimeAsync(3000);
		expect(platform.processes).toHaveLength(3);
	});

	it('ends a run whose engine has not been confirmed yet, and removes its folder', async () => {
		platform.holdStarts = true;
		await single.run('r1', tree());
		await settle();
		const wait = closed();
		await vi.advanceTimersByTimeAsync(50);
		platform.processes[0].confirm();
		await wait;
		expect(platform.killed).toEqual([platform.processes[0].pid]);
		expect(platform.below('/w/simulations/Plate/r1')).toEqual([]);
	});

	it('waits for the save of a run that ended just before the close', async () => {
		await single.run('r1', tree());
		await settle();
		platform.processes[0].send('Terminated', { code: 0, signal: null });
		await closed();
		expect(JSON.parse(platform.files.get('/w/Plate.vtproj')!).data.postprocessor).toEqual([{ group: '', name: 'r1', dir: 'simulations/Plate/r1' }]);
	});

	it('gives up after its limit when an engine does not end', async () => {
		platform.killEnds = false;
		await single.run('r1', tree());
		await settle();
		const elapsed = await closed(300);
		expect(elapsed).toBeGreaterThanOrEqual(300);
		expect(elapsed).toBeLessThan(400);
		expect(single.busy).toBe(true);
	});

	it('does nothing and returns at once when nothing runs', async () => {
		expect(await closed()).toBeLessThanOrEqual(10);
		expect(platform.bridge.calls).toEqual([]);
	});
});

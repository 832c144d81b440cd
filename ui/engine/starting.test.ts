// A start caught at its first await (the run folder being worked out): what the project's File
// menu, a Stop, a mode switch and the close guard do in that window, and what a Save As that ends
// in it does to the run.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { NumberParameter } from '$model';
import { FileMenuActions } from '$appframe/file-menu';
import { stopAllRuns } from '$preprocessor/run-controls.svelte';
import { stopRunsBeforeClose } from './close';
import { ParametricRunner } from './ParametricRunner.svelte';
import { ParameterTree, projectStore } from './project';
import { SimulationRunner } from './SimulationRunner.svelte';
import type { FakePlatform } from '$platform/fake-platform';
import { savedPlate, settle, tree } from './testing';

describe('a start still being prepared', () => {
	let platform: FakePlatform;
	let single: SimulationRunner;
	let sweep: ParametricRunner;

	beforeEach(() => {
		vi.useFakeTimers();
		vi.spyOn(console, 'error').mockImplementation(() => {});
		platform = savedPlate();
		// What the project store's Save As asks of the platform.
		platform.bridge.handlers.set('plugin:path|extname', (a) => a.path.slice(a.path.lastIndexOf('.') + 1));
		platform.bridge.handlers.set('plugin:path|basename', (a) => a.path.slice(a.path.lastIndexOf('/') + 1).replace(a.ext, ''));
		platform.bridge.handlers.set('plugin:fs|claim', () => true);
		platform.bridge.handlers.set('plugin:fs|release_claim', () => undefined);
		single = new SimulationRunner();
		sweep = new ParametricRunner();
	});
	afterEach(() => {
		sweep.stop();
		vi.useRealTimers();
	});

	/** Three values of XStart, with room for all of them at once. */
	function sweepSetUp(): void {
		const x = (projectStore.active!.data.tree as ReturnType<typeof ParameterTree.new>).findChildByPattern('Method:Mesh:Size:XStart') as NumberParameter;
		x.value = 0;
		x.end = 2;
		projectStore.active!.data.preprocessor.parametric.processes = 3;
	}

	/** Starts the single run or the sweep and holds it where it first waits for the platform. */
	async function held(which: 'single' | 'sweep'): Promise<{ started: Promise<void>; release: () => void }> {
		const hold = platform.hold('plugin:path|dirname');
		if (which === 'sweep') sweepSetUp();
		const started = which === 'single' ? single.run('r1', tree()) : sweep.run('s');
		await hold.reached;
		return { started, release: hold.release };
	}

	/** Lets the held start go on and the sweep's queue run for a few ticks. */
	async function goOn(start: { started: Promise<void>; release: () => void }): Promise<void> {
		start.release();
		await start.started;
		await vi.advanceTimersByTimeAsync(4000);
		await settle();
	}

	const fileMenu = () => {
		const messages: string[] = [];
		const asked: string[] = [];
		const actions = new FileMenuActions(
			{
				new: async () => void asked.push('new'),
				load: async (p) => void asked.push(`load ${p}`),
				save: async () => void asked.push('save'),
				saveAs: async (p) => void asked.push(`saveAs ${p}`)
			},
			{ open: async () => '/w/Other.vtproj', save: async () => '/w/Copy.vtproj', message: async (text) => void messages.push(text), documentDir: async () => '/w', sep: () => '/' },
			() => {},
			() => single.busy || sweep.busy
		);
		return { actions, messages, asked };
	};

	it.each(['single', 'sweep'] as const)('the File menu refuses New, Open and Save As while a %s start is prepared', async (which) => {
		const start = await held(which);
		const { actions, messages, asked } = fileMenu();
		await actions.newProject();
		await actions.openProject();
		await actions.saveProjectAs();
		expect(asked).toEqual([]);
		expect(messages).toHaveLength(3);
		await goOn(start);
	});

	it.each<[string, () => Promise<void> | void]>([
		['Stop', () => sweep.stop()],
		['a switch of parametric mode', () => stopAllRuns(single, sweep)],
		['the close guard', () => void stopRunsBeforeClose(single, sweep)]
	])('%s cancels a sweep still claiming its folder: no run starts, nothing is left', async (_label, act) => {
		const start = await held('sweep');
		expect(sweep.busy).toBe(true);
		await act();
		await goOn(start);
		expect(platform.processes).toEqual([]);
		expect([sweep.busy, sweep._queuer, sweep._runners.length]).toEqual([false, null, 0]);
		// The sweep's own folder goes; the folders above it stay for the runs to come.
		expect(platform.below('/w/simulations')).toEqual(['/w/simulations', '/w/simulations/Plate']);
	});

	it('refuses a second sweep while the first is still claiming its folder', async () => {
		const start = await held('sweep');
		await expect(sweep.run('t')).rejects.toBe('Another sweep is still running');
		await goOn(start);
		expect(platform.processes.map((p) => p.options.cwd)).toEqual(['s/XStart0', 's/XStart1', 's/XStart2'].map((r) => `/w/simulations/Plate/${r}`));
	});

	it.each(['single', 'sweep'] as const)('a %s run keeps the name and file it started with when a Save As ends during its start', async (which) => {
		const start = await held(which);
		await projectStore.saveAs('/w/Copy.vtproj');
		expect(projectStore.active.name).toBe('Copy');
		await goOn(start);
		const folders = which === 'single' ? ['r1'] : ['s/XStart0', 's/XStart1', 's/XStart2'];
		expect(platform.processes.map((p) => p.options.cwd)).toEqual(folders.map((r) => `/w/simulations/Plate/${r}`));
		for (const r of folders) expect(platform.files.has(`/w/simulations/Plate/${r}/qliondat`)).toBe(true);
		expect(platform.logs.filter((l) => l.level === 'error')).toEqual([]);
		for (const p of platform.processes) p.send('Terminated', { code: 0, signal: null });
		await settle();
		expect(projectStore.active.data.postprocessor.map((r) => r.dir)).toEqual(folders.map((r) => `simulations/Plate/${r}`));
		expect(platform.below('/w/simulations').filter((p) => p.includes('Copy'))).toEqual([]);
	});
});

import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { NumberParameter, ParameterTree } from '$model';
import { projectStore } from './project';
import { ParametricRunner, permutationsOf, sweepNameTooLong } from './ParametricRunner.svelte';
import type { SimulationRunner } from './SimulationRunner.svelte';
import type { FakePlatform } from '$platform/fake-platform';
import { savedPlate, settle, tree } from './testing';

function range(key: string, start: number, end: number, increment: number): Record<string, string> {
	return { [key]: `[${start},${end},${increment}]` };
}

const XSTART = 'Method_Mesh_Size_XStart';
const TX_X = 'Transmitter_Position_X';

describe('permutations', () => {
	it('nests the swept keys in tree order, first key slowest, with identifiers and own trees', () => {
		const base = { ...tree(), ...range(XSTART, 0, 10, 5), ...range(TX_X, 1, 2, 1) };
		const perms = permutationsOf(base);
		expect(perms.map((p) => p.identifier)).toEqual(['XStart0X1', 'XStart0X2', 'XStart5X1', 'XStart5X2', 'XStart10X1', 'XStart10X2']);
		expect(perms[3].tree[XSTART]).toBe('[5,10,5]');
		expect(perms[3].tree[TX_X]).toBe('[2,2,1]');
		expect(Object.keys(perms[3].tree)).toEqual(Object.keys(base));
		expect({ ...perms[3].tree, [XSTART]: base[XSTART], [TX_X]: base[TX_X] }).toEqual(base);
		expect(perms[0].tree).not.toBe(perms[1].tree);
	});

	it.each<[string, [number, number, number], number[] | null]>([
		['start equals end', [5, 5, 1], null],
		['increment of the wrong sign', [0, 10, -1], null],
		['increment 0', [0, 10, 0], null],
		['descending', [10, 0, -5], [10, 5, 0]],
		['end not met exactly by the additions', [0, 0.3, 0.1], [0, 0.1, 0.2]],
		['additions keep their digits', [0.1, 0.5, 0.1], [0.1, 0.2, 0.30000000000000004, 0.4, 0.5]],
		['end between steps', [0, 10, 4], [0, 4, 8]]
	])('range values: %s', (_label, [s, e, i], values) => {
		const perms = permutationsOf({ ...tree(), ...range(TX_X, s, e, i) });
		if (values === null) {
			expect(perms).toEqual([{ identifier: '', tree: { ...tree(), ...range(TX_X, s, e, i) } }]);
		} else {
			expect(perms.map((p) => p.identifier)).toEqual(values.map((v) => 'X' + String(v)));
			expect(perms.map((p) => p.tree[TX_X])).toEqual(values.map((v) => `[${v},${e},${i}]`));
		}
	});

	it('keeps a minus sign and a decimal point in identifiers', () => {
		const perms = permutationsOf({ ...tree(), ...range(XSTART, -5, -4, 1), ...range(TX_X, 0.5, 0.6, 1) });
		expect(perms.map((p) => p.identifier)).toEqual(['XStart-5X0.5', 'XStart-4X0.5']);
	});

	it('gives one permutation with an empty identifier when nothing is swept', () => {
		expect(permutationsOf(tree())).toEqual([{ identifier: '', tree: tree() }]);
	});

	it.each<[string, Record<string, string>, number | 'refused']>([
		['exactly 50', { ...range(XSTART, 1, 10, 1), ...range(TX_X, 1, 5, 1) }, 50],
		['51', range(XSTART, 0, 50, 1), 'refused'],
		['a million values', range(XSTART, 0, 1e6, 1), 'refused'],
		['additions that no longer move the value', range(XSTART, 1e17, 1e18, 1), 'refused'],
		['a product over the limit', { ...range(XSTART, 1, 8, 1), ...range(TX_X, 1, 8, 1) }, 'refused']
	])('limit: %s', (_label, changes, expected) => {
		const sweep = () => permutationsOf({ ...tree(), ...changes });
		if (expected === 'refused') expect(sweep).toThrow('Too many permutations to run');
		else expect(sweep()).toHaveLength(expected);
	});

	it('serializes the given tree first', () => {
		const root = ParameterTree.new();
		const leaf = root.findChildByPattern('Method:Mesh:Size:XStart') as NumberParameter;
		leaf.end = 2;
		expect(new ParametricRunner().permutations(root).map((p) => p.identifier)).toEqual(['XStart0', 'XStart1', 'XStart2']);
	});
});

describe('ParametricRunner', () => {
	let platform: FakePlatform;
	let runner: ParametricRunner;

	function sweep(start: number, end: number, processes: number | string = 1): void {
		const leaf = projectStore.active!.data.tree as ReturnType<typeof ParameterTree.new>;
		const x = leaf.findChildByPattern('Method:Mesh:Size:XStart') as NumberParameter;
		x.value = start;
		x.end = end;
		projectStore.active!.data.preprocessor.parametric.processes = processes;
	}
	const spawned = () => platform.processes.map((p) => p.options.cwd);
	const end = async (i: number, code = 0) => {
		platform.processes[i].send('Terminated', { code, signal: null });
		await settle();
	};

	beforeEach(() => {
		vi.useFakeTimers();
		vi.spyOn(console, 'error').mockImplementation(() => {});
		platform = savedPlate();
		runner = new ParametricRunner();
	});
	afterEach(async () => {
		runner.stop();
		// What the stopped runs still remove goes to this test's platform, not the next one's.
		await settle();
		vi.useRealTimers();
	});

	it('starts at most one run a second and at most `processes` at a time', async () => {
		sweep(0, 4, 2);
		await runner.run('sweep1');
		expect(runner.status).toBe('Running');
		await vi.advanceTimersByTimeAsync(999);
		expect(spawned()).toEqual([]);
		await vi.advanceTimersByTimeAsync(1);
		expect(spawned()).toEqual(['/w/simulations/Plate/sweep1/XStart0']);
		await vi.advanceTimersByTimeAsync(1000);
		expect(spawned()).toHaveLength(2);
		await vi.advanceTimersByTimeAsync(3000);
		expect(spawned()).toHaveLength(2);

		await end(0);
		expect(spawned()).toHaveLength(2);
		await vi.advanceTimersByTimeAsync(1000);
		expect(spawned()).toHaveLength(3);
		await end(1);
		await end(2);
		await vi.advanceTimersByTimeAsync(1000);
		expect(spawned()).toHaveLength(4);
		await vi.advanceTimersByTimeAsync(1000);
		expect(spawned()).toHaveLength(5);
		expect(spawned()[4]).toBe('/w/simulations/Plate/sweep1/XStart4');
		await end(3);
		await end(4);
		await vi.advanceTimersByTimeAsync(1000);
		expect(runner._queuer).toBeNull();
		expect([runner.status, runner.progress]).toEqual(['Idle', 1]);
		expect(projectStore.active!.data.postprocessor.map((r) => [r.group, r.name])).toEqual(
			[0, 1, 2, 3, 4].map((i) => ['sweep1', `XStart${i}`])
		);
		expect(platform.logs[0]).toEqual({ message: 'Simulation sweep1/XStart0 ended successfully', level: 'info' });
	});

	it('counts a run that is still starting against the number of processes', async () => {
		platform.holdStarts = true;
		sweep(0, 2, 1);
		await runner.run('s');
		await vi.advanceTimersByTimeAsync(3000);
		expect(spawned()).toHaveLength(1);
		platform.processes[0].confirm();
		await end(0);
		await vi.advanceTimersByTimeAsync(1000);
		expect(spawned()).toHaveLength(2);
	});

	it('is busy from the start until its last run has its outcome, also while that run is still starting', async () => {
		expect(runner.busy).toBe(false);
		platform.holdStarts = true;
		sweep(0, 1, 3);
		await runner.run('s');
		expect(runner.busy).toBe(true);
		await vi.advanceTimersByTimeAsync(3000);
		// The queue is empty and its timer stopped; one engine start is still unanswered.
		expect([runner._queuer, spawned().length]).toEqual([null, 2]);
		platform.processes[0].confirm();
		await end(0);
		expect(runner.busy).toBe(true);
		platform.processes[1].confirm();
		await settle();
		expect(runner.busy).toBe(true);
		await end(1);
		expect(runner.busy).toBe(false);
	});

	it('reports progress over every combination; a failed run counts as done', async () => {
		sweep(0, 3, 4);
		await runner.run('s');
		await vi.advanceTimersByTimeAsync(2000);
		expect(runner.progress).toBe(0);
		platform.files.set('/w/simulations/Plate/s/XStart0/qlioncontrol', 'step 1 2\r\n');
		await vi.advanceTimersByTimeAsync(100);
		expect(runner.progress).toBe(0.5 / 4);
		await end(1, 3);
		expect(runner.progress).toBe(1.5 / 4);
		expect(runner.status).toBe('Running');
	});

	it('logs each failed run with its own cause after its line', async () => {
		sweep(0, 1, 2);
		await runner.run('s');
		await vi.advanceTimersByTimeAsync(2000);
		platform.processes[1].send('Stderr', 'QuellionLight: the scan grid has too many positions');
		await end(1, 1);
		await end(0, 2);
		expect(platform.logs).toEqual([
			{ message: 'Simulation s/XStart1 ended unsuccessfully.', level: 'error' },
			{ message: 'QuellionLight: the scan grid has too many positions', level: 'error' },
			{ message: 'Simulation s/XStart0 ended unsuccessfully.', level: 'error' },
			{ message: 'The engine ended with exit code 2', level: 'error' }
		]);
	});

	it('stops every run and the queue at once', async () => {
		sweep(0, 4, 2);
		await runner.run('s');
		await vi.advanceTimersByTimeAsync(2000);
		runner.stop();
		expect([runner.status, runner.progress]).toEqual(['Idle', 0]);
		await settle();
		expect(platform.killed).toEqual(platform.processes.map((p) => p.pid));
		expect(platform.logs.map((l) => l.message)).toEqual(['Simulation s/XStart0 ended unsuccessfully.', 'Simulation s/XStart1 ended unsuccessfully.']);
		// The sweep made its folder, and nothing is left in it.
		expect(platform.below('/w/simulations/Plate/s')).toEqual([]);
		expect(platform.dirs.has('/w/simulations/Plate')).toBe(true);
		await vi.advanceTimersByTimeAsync(5000);
		expect(spawned()).toHaveLength(2);
	});

	it('removes its empty folder at its end, also when every run failed, and keeps one that holds runs', async () => {
		sweep(0, 1, 2);
		await runner.run('failed');
		await vi.advanceTimersByTimeAsync(2000);
		await end(0, 2);
		expect(platform.dirs.has('/w/simulations/Plate/failed')).toBe(true);
		await end(1, 2);
		await vi.advanceTimersByTimeAsync(1000);
		await settle();
		expect(platform.below('/w/simulations/Plate/failed')).toEqual([]);

		await runner.run('mixed');
		await vi.advanceTimersByTimeAsync(2000);
		await end(2, 0);
		await end(3, 2);
		await vi.advanceTimersByTimeAsync(1000);
		await settle();
		expect(platform.below('/w/simulations/Plate/mixed')).toEqual([
			'/w/simulations/Plate/mixed',
			'/w/simulations/Plate/mixed/XStart0',
			'/w/simulations/Plate/mixed/XStart0/.vtcache',
			'/w/simulations/Plate/mixed/XStart0/.vtrun',
			'/w/simulations/Plate/mixed/XStart0/qliondat'
		]);
	});

	it('clears what an interrupted sweep left in its folder, then makes it anew and removes it when stopped', async () => {
		const left = ['/w/simulations/Plate/s/XStart0/qliondat', '/w/simulations/Plate/s/XStart0/qlioncontrol', '/w/simulations/Plate/s/XStart7/qliondat'];
		for (const f of left) {
			platform.dirs.add(platform.dirname(f));
			platform.files.set(f, 'left');
		}
		platform.dirs.add('/w/simulations/Plate/s/empty');
		platform.dirs.add('/w/simulations');
		platform.dirs.add('/w/simulations/Plate');
		platform.dirs.add('/w/simulations/Plate/s');
		sweep(0, 1, 1);
		await runner.run('s');
		// The folder stays, with the sweep's lock in it.
		expect(platform.below('/w/simulations/Plate/s')).toEqual(['/w/simulations/Plate/s', '/w/simulations/Plate/s/.vtlock']);
		await vi.advanceTimersByTimeAsync(1000);
		expect(spawned()).toEqual(['/w/simulations/Plate/s/XStart0']);
		expect(platform.files.get('/w/simulations/Plate/s/XStart0/qliondat')).not.toBe('left');
		runner.stop();
		await settle();
		expect(platform.below('/w/simulations/Plate/s')).toEqual([]);
	});

	it('clears a leftover below a folder that holds recorded runs of its name, and leaves those runs alone', async () => {
		const group = '/w/simulations/Plate/s';
		for (const f of [`${group}/XStart0/qliondat`, `${group}/XStart0/.vtcache`, `${group}/XStart7/qliondat`, `${group}/XStart7/utKorast-A.dat.part`]) {
			for (let d = platform.dirname(f); d !== '/w'; d = platform.dirname(d)) platform.dirs.add(d);
			platform.files.set(f, 'left');
		}
		projectStore.active!.data.postprocessor.push({ group: 's', name: 'XStart0', dir: 'simulations/Plate/s/XStart0' });
		sweep(0, 7, 2);
		((projectStore.active!.data.tree as ReturnType<typeof ParameterTree.new>).findChildByPattern('Method:Mesh:Size:XStart') as NumberParameter).increment = 7;
		await runner.run('s');
		await vi.advanceTimersByTimeAsync(2000);
		// The recorded run is refused; the leftover beside it is cleared and run afresh.
		expect(platform.logs.slice(0, 1)).toEqual([
			{ message: `Simulation s/XStart0 was not started: the run folder ${group}/XStart0 already exists`, level: 'error' }
		]);
		expect(spawned()).toEqual([`${group}/XStart7`]);
		expect(platform.below(`${group}/XStart7`)).toEqual([`${group}/XStart7`, `${group}/XStart7/.vtlock`, `${group}/XStart7/.vtrun`, `${group}/XStart7/qliondat`]);
		expect(platform.files.get(`${group}/XStart0/.vtcache`)).toBe('left');
		await end(0);
		await vi.advanceTimersByTimeAsync(1000);
		await settle();
		expect(platform.below(group)).toEqual([
			group,
			`${group}/XStart0`,
			`${group}/XStart0/.vtcache`,
			`${group}/XStart0/qliondat`,
			`${group}/XStart7`,
			`${group}/XStart7/.vtcache`,
			`${group}/XStart7/.vtrun`,
			`${group}/XStart7/qliondat`
		]);
	});

	it("refuses a sweep whose folder another running program holds, and leaves that folder alone", async () => {
		const group = '/w/simulations/Plate/s';
		for (const d of ['/w/simulations', '/w/simulations/Plate', group, `${group}/XStart0`]) platform.dirs.add(d);
		platform.files.set(`${group}/XStart0/qliondat`, 'theirs');
		platform.lockedElsewhere.add(group);
		sweep(0, 1, 1);
		await expect(runner.run('s')).rejects.toBe(`The run folder ${group} already exists`);
		await vi.advanceTimersByTimeAsync(2000);
		expect(spawned()).toEqual([]);
		expect(platform.below(group)).toEqual([group, `${group}/XStart0`, `${group}/XStart0/qliondat`]);
		expect(runner.busy).toBe(false);
	});

	it('can be stopped while its queue waits for the first tick', async () => {
		sweep(0, 1);
		await runner.run('s');
		expect(runner.status).toBe('Running');
		runner.stop();
		await vi.advanceTimersByTimeAsync(5000);
		expect(spawned()).toEqual([]);
		expect(runner.status).toBe('Idle');
	});

	it('a second sweep counts only its own runs', async () => {
		sweep(0, 1);
		await runner.run('a');
		await vi.advanceTimersByTimeAsync(1000);
		await end(0);
		await vi.advanceTimersByTimeAsync(1000);
		await end(1);
		await vi.advanceTimersByTimeAsync(1000);
		expect([runner.status, runner.progress]).toEqual(['Idle', 1]);
		sweep(5, 7);
		await runner.run('b');
		expect([runner._runners.length, runner.progress, runner._totalIterations]).toEqual([0, 0, 3]);
	});

	it('runs a sweep without swept keys once, named after the sweep', async () => {
		sweep(0, 0);
		await runner.run('flat');
		await vi.advanceTimersByTimeAsync(1000);
		expect(spawned()).toEqual(['/w/simulations/Plate/flat']);
		await end(0);
		expect(projectStore.active!.data.postprocessor).toEqual([{ group: 'flat', name: '', dir: 'simulations/Plate/flat' }]);
	});

	it('holds a count changed during the sweep to 1..16: a value outside keeps the last valid count', async () => {
		const processes = (p: number | string) => (projectStore.active!.data.preprocessor.parametric.processes = p);
		sweep(0, 9, 1);
		await runner.run('s');
		for (const wrong of [20, 'x', 0, '', 2.5, 17]) {
			processes(wrong);
			await vi.advanceTimersByTimeAsync(1000);
		}
		expect(spawned()).toHaveLength(1);
		processes(' 2 ');
		await vi.advanceTimersByTimeAsync(3000);
		expect(spawned()).toHaveLength(2);
		processes(20);
		await vi.advanceTimersByTimeAsync(3000);
		expect(spawned()).toHaveLength(2);
		await end(0);
		await vi.advanceTimersByTimeAsync(2000);
		expect(spawned()).toHaveLength(3);
		expect(runner.status).toBe('Running');
	});

	it.each<[string, () => void, string]>([
		['51 permutations', () => sweep(0, 50), 'Too many permutations to run'],
		['0 processes', () => sweep(0, 1, 0), 'The number of processes must be a whole number from 1 to 16'],
		['17 processes', () => sweep(0, 1, 17), 'The number of processes must be a whole number from 1 to 16'],
		['2.5 processes', () => sweep(0, 1, 2.5), 'The number of processes must be a whole number from 1 to 16'],
		['empty processes text', () => sweep(0, 1, ''), 'The number of processes must be a whole number from 1 to 16'],
		['an empty number leaf', () => {
			sweep(0, 1);
			((projectStore.active!.data.tree as ReturnType<typeof ParameterTree.new>).findChildByPattern('Defect:Position:X') as NumberParameter).end = null as unknown as number;
		}, 'Defect_Position_X']
	])('refuses %s and starts nothing', async (_label, prepare, message) => {
		prepare();
		await expect(runner.run('s')).rejects.toMatch(message);
		expect([runner._queuer, runner._runners.length, runner._combinations.length, runner.status]).toEqual([null, 0, 0, 'Idle']);
		await vi.advanceTimersByTimeAsync(3000);
		expect(platform.bridge.calls).toEqual([]);
	});

	it('accepts 16 processes given as text', async () => {
		sweep(0, 1, '16');
		await expect(runner.run('s')).resolves.toBeUndefined();
	});

	it('refuses a sweep while another queue is live, but not after it has emptied', async () => {
		sweep(0, 1, 2);
		await runner.run('a');
		await expect(runner.run('b')).rejects.toBe('Another sweep is still running');
		await vi.advanceTimersByTimeAsync(3000);
		// Both runs started; the queue empties at the first tick that finds a free place.
		await expect(runner.run('b')).rejects.toBe('Another sweep is still running');
		await end(0);
		await vi.advanceTimersByTimeAsync(1000);
		expect(runner._queuer).toBeNull();
		expect(runner.status).toBe('Running');
		await expect(runner.run('b')).resolves.toBeUndefined();
	});

	it('refuses a sweep whose run folder names would be longer than a file name can be, and makes no folder', async () => {
		// One value each (the increment passes the end): 1 combination, whose identifier grows by
		// each key's label and its value's 19 digits.
		const swept = (count: number) => {
			const t = tree();
			for (const key of Object.keys(t).filter((k) => t[k].startsWith('[')).slice(0, count)) t[key] = '[0.30000000000000004,1,5]';
			return t;
		};
		const bytes = (t: Record<string, string>) => new TextEncoder().encode(permutationsOf(t)[0].identifier).length;
		let count = 1;
		while (bytes(swept(count + 1)) <= 255) count++;
		expect(bytes(swept(count))).toBeLessThanOrEqual(255);
		const long = swept(count + 1);
		projectStore.active.data.tree = ParameterTree.deserialize(long);
		const before = [...platform.dirs];
		await expect(runner.run('s')).rejects.toBe(sweepNameTooLong(bytes(long)));
		expect([runner._queuer, runner._runners, runner.busy, [...platform.dirs]]).toEqual([null, [], false, before]);

		projectStore.active.data.tree = ParameterTree.deserialize(swept(count));
		await runner.run('s');
		await vi.advanceTimersByTimeAsync(1000);
		expect(spawned()).toHaveLength(1);
	});

	it('does nothing without a tree', async () => {
		(projectStore.active.data as { tree: unknown }).tree = null;
		await runner.run('s');
		expect([runner._queuer, runner.status]).toEqual([null, 'Idle']);
	});

	it.each<[string, string[], boolean, string]>([
		['no runners', [], false, 'Idle'],
		['queue live, no runners yet', [], true, 'Running'],
		['one running', ['Idle', 'Running', 'Stopped'], false, 'Running'],
		['none running, one stopped', ['Idle', 'Stopped'], false, 'Stopped'],
		['none running, one stopped, queue live', ['Stopped'], true, 'Running'],
		['all idle', ['Idle', 'Idle'], false, 'Idle']
	])('status: %s', (_label, statuses, queueLive, expected) => {
		runner._runners = statuses.map((status) => ({ status, progress: 0, stop() {} }) as unknown as SimulationRunner);
		runner._queuer = queueLive ? setInterval(() => {}, 1000) : null;
		expect(runner.status).toBe(expected);
	});
});

import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { EngineInputConverter } from './EngineInputConverter';
import { EngineInputWriter } from './EngineInputWriter';
import { projectStore } from './project';
import { recordedWithoutSetUp } from './run-folders';
import { SimulationRunner } from './SimulationRunner.svelte';
import type { FakePlatform } from '$platform/fake-platform';
import { claim } from '$platform/fs';
import { freshPlatform, resetProject, settle, tree } from './testing';

const FOLDER = '/w/simulations/Plate/r1';
const OK = 'Simulation r1 ended successfully';
const FAILED = 'Simulation r1 ended unsuccessfully.';
const NOT_STARTED = 'Simulation r1 failed to start, please re-evaluate your input parameters.';
const TAKEN = `Simulation r1 was not started: the run folder ${FOLDER} already exists`;

let platform: FakePlatform;
let save: ReturnType<typeof vi.fn>;

function openProject(p: FakePlatform, folder: string, file: string): void {
	resetProject();
	projectStore.active!.name = 'Plate';
	projectStore.activePath = file;
	p.dirs.add(folder);
	save = vi.spyOn(projectStore, 'save') as unknown as ReturnType<typeof vi.fn>;
}

beforeEach(() => {
	vi.useFakeTimers();
	vi.spyOn(console, 'error').mockImplementation(() => {});
	platform = freshPlatform();
	openProject(platform, '/w', '/w/Plate.vtproj');
});
afterEach(() => vi.useRealTimers());

const cmds = () => platform.bridge.calls.map((c) => c.cmd);
const runs = () => projectStore.active!.data.postprocessor;

async function started(runner: SimulationRunner, name = 'r1', t = tree()) {
	await runner.run(name, t);
	await settle();
	return platform.processes[platform.processes.length - 1];
}

describe('SimulationRunner.run', () => {
	it('runs the engine in a new run folder and records a successful run', async () => {
		const runner = new SimulationRunner();
		const t = tree({ Method_Mesh_Size_XEnd: 40 });
		const engine = await started(runner, 'r1', t);

		expect(platform.files.get(FOLDER + '/qliondat')).toBe(EngineInputWriter.text(EngineInputConverter.convert(t)));
		expect(engine.program).toBe('binaries/Qlion6');
		expect(engine.args).toEqual([]);
		expect(engine.options).toEqual({ cwd: FOLDER, sidecar: true });
		expect(cmds().indexOf('plugin:shell|spawn')).toBeGreaterThan(cmds().lastIndexOf('plugin:fs|write_text_file'));
		expect([runner.status, runner.progress, runner._process]).toEqual(['Running', 0, engine.pid]);

		platform.files.set(FOLDER + '/qlioncontrol', 'step 3 12\r\n');
		await vi.advanceTimersByTimeAsync(100);
		expect(runner.progress).toBe(0.25);

		engine.send('Terminated', { code: 0, signal: null });
		await settle();
		expect([runner.status, runner.progress]).toEqual(['Idle', 1]);
		expect(platform.files.get(FOLDER + '/.vtcache')).toBe(JSON.stringify(t));
		expect(runs()).toEqual([{ group: '', name: 'r1', dir: 'simulations/Plate/r1' }]);
		expect(Object.keys(runs()[0])).toEqual(['group', 'name', 'dir']);
		expect(platform.logs).toEqual([{ message: OK, level: 'info' }]);
		expect(save).toHaveBeenCalledOnce();
		await settle();
		expect(JSON.parse(platform.files.get('/w/Plate.vtproj')!).data.postprocessor).toEqual(runs());
		await vi.advanceTimersByTimeAsync(1000);
		expect(cmds().filter((c) => c === 'plugin:fs|read_text_file')).toHaveLength(1);
	});

	it('logs a failed save after a successful run as an error, and the next save writes the record', async () => {
		const runner = new SimulationRunner();
		const engine = await started(runner);
		const reason = 'failed to write /w/Plate.vtproj: No space left on device';
		save.mockImplementationOnce(() => Promise.reject(reason));
		engine.send('Terminated', { code: 0, signal: null });
		await settle();
		expect(runner.status).toBe('Idle');
		expect(platform.logs).toEqual([
			{ message: OK, level: 'info' },
			{ message: `${OK}, but the project could not be saved: ${reason}`, level: 'error' }
		]);
		expect(platform.files.has('/w/Plate.vtproj')).toBe(false);
		expect(runs()).toEqual([{ group: '', name: 'r1', dir: 'simulations/Plate/r1' }]);
		await projectStore.save();
		expect(JSON.parse(platform.files.get('/w/Plate.vtproj')!).data.postprocessor).toEqual(runs());
	});

	it('records the run in the project it started in and leaves a project opened meanwhile alone', async () => {
		const runner = new SimulationRunner();
		const engine = await started(runner);
		const first = projectStore.active;
		await projectStore.new();
		engine.send('Terminated', { code: 0, signal: null });
		await settle();
		expect(first.data.postprocessor).toEqual([{ group: '', name: 'r1', dir: 'simulations/Plate/r1' }]);
		expect(projectStore.active.data.postprocessor).toEqual([]);
		expect(save).not.toHaveBeenCalled();
		expect(platform.logs).toEqual([{ message: OK, level: 'info' }]);
	});

	it('records and saves the run when a cached set-up was loaded into the project meanwhile', async () => {
		const runner = new SimulationRunner();
		const engine = await started(runner);
		platform.files.set('/w/simulations/Plate/r0/.vtcache', JSON.stringify(tree()));
		await projectStore.loadCache('/w/simulations/Plate/r0/.vtcache');
		engine.send('Terminated', { code: 0, signal: null });
		await settle();
		expect(runs()).toEqual([{ group: '', name: 'r1', dir: 'simulations/Plate/r1' }]);
		expect(save).toHaveBeenCalledOnce();
		await settle();
		expect(JSON.parse(platform.files.get('/w/Plate.vtproj')!).data.postprocessor).toEqual(runs());
	});

	it('takes the engine named by the project at the start', async () => {
		projectStore.active!.data.preprocessor.binary = 'QuellionLight';
		expect((await started(new SimulationRunner())).program).toBe('binaries/QuellionLight');
	});

	it.each([
		['a single run', '\\', 'D:\\w', 'r1', 'D:\\w\\simulations\\Plate\\r1', { group: '', name: 'r1', dir: 'simulations\\Plate\\r1' }],
		['a sweep run', '\\', 'D:\\w', 'sweep1\\XStart10', 'D:\\w\\simulations\\Plate\\sweep1\\XStart10', { group: 'sweep1', name: 'XStart10', dir: 'simulations\\Plate\\sweep1\\XStart10' }],
		['a sweep run without identifier', '/', '/w', 'sweep1/', '/w/simulations/Plate/sweep1', { group: 'sweep1', name: '', dir: 'simulations/Plate/sweep1' }]
	])('builds paths and the record with the platform separator: %s', async (_label, sep, folder, name, runFolder, record) => {
		platform = freshPlatform({ sep: sep as '/' | '\\' });
		openProject(platform, folder, folder + sep + 'Plate.vtproj');
		const engine = await started(new SimulationRunner(), name);
		expect(engine.options.cwd).toBe(runFolder);
		expect(platform.files.has(runFolder + sep + 'qliondat')).toBe(true);
		engine.send('Terminated', { code: 0, signal: null });
		await settle();
		expect(runs()).toEqual([record]);
		expect(platform.logs[0].message).toBe(`Simulation ${name} ended successfully`);
	});

	it.each([
		['no file path', () => (projectStore.activePath = null)],
		['no tree', () => ((projectStore.active.data as { tree: unknown }).tree = null)],
		['no name', () => ((projectStore.active as { name: unknown }).name = null)],
		['no project', () => ((projectStore as { active: unknown }).active = null)]
	])('does nothing for a project with %s', async (_label, spoil) => {
		spoil();
		const runner = new SimulationRunner();
		await runner.run('r1', tree());
		await settle();
		expect(platform.bridge.calls).toEqual([]);
		expect(runner.status).toBe('Idle');
	});
});

describe('SimulationRunner failures', () => {
	type Case = [string, (runner: SimulationRunner) => Promise<void>, string, string | null, boolean];
	const REFUSED = 'Qlion6: qliondat: line 11: transmitter: immersion probes are not supported by this engine';
	// label, what goes wrong, the run's log line, the cause logged after it, whether a cache file
	// is written before removal
	it.each<Case>([
		['an exit code with the engine\'s reason', async (r) => {
			const engine = await started(r);
			for (const line of ['reading qliondat', REFUSED, '', '  ']) engine.send('Stderr', line);
			engine.send('Stdout', 'progress 0 1');
			engine.send('Terminated', { code: 1, signal: null });
		}, FAILED, REFUSED, true],
		['a flood of error lines in batches, then the end in the last', async (r) => {
			const engine = await started(r);
			const long = 'x'.repeat(5000) + 'the last 4 KiB of the error stream'.padStart(4096, 'y');
			engine.sendBatch(Array.from({ length: 20000 }, (_, i) => ['Stderr', `error line ${i}`]));
			engine.sendBatch([['Stderr', long], ['Stdout', 'progress 1 1'], ['Stderr', ''], ['Terminated', { code: 3, signal: null }]]);
		}, FAILED, 'the last 4 KiB of the error stream'.padStart(4096, 'y'), true],
		['exit code 2 without a reason', async (r) => (await started(r)).send('Terminated', { code: 2, signal: null }), FAILED, 'The engine ended with exit code 2', true],
		['no exit code', async (r) => (await started(r)).send('Terminated', { code: null, signal: 15 }), FAILED, null, true],
		['stop while running', async (r) => { await started(r); r.stop(); }, FAILED, null, true],
		['an error of the process', async (r) => (await started(r)).send('Error', 'broken pipe'), FAILED, 'broken pipe', false],
		['a missing engine program', async (r) => { platform.missingPrograms.add('binaries/Qlion6'); await started(r); }, NOT_STARTED,
			`failed to start binaries/Qlion6: No such file or directory (program /opt/veltrano/Qlion6, working folder ${FOLDER})`, false],
		['a start refused later', async (r) => { platform.holdStarts = true; (await started(r)).refuse('Permission denied'); }, NOT_STARTED,
			'Permission denied', false],
		['an input file that cannot be written', async (r) => {
			platform.bridge.handlers.set('plugin:fs|write_text_file', () => { throw 'disk full'; });
			await started(r);
		}, NOT_STARTED, 'disk full', false],
		['a set-up that cannot be converted', async (r) => {
			const t = tree();
			delete t.Defect_Position_Y;
			await started(r, 'r1', t);
		}, NOT_STARTED, 'Cannot read Defect_Position_Y: the entry is missing', false]
	])('%s: logged with its cause, status Stopped, folder removed, no record', async (_label, fail, message, cause, cached) => {
		const runner = new SimulationRunner();
		await fail(runner);
		await settle();
		const causes = cause === null ? [] : [{ message: cause, level: 'error' }];
		expect(platform.logs).toEqual([{ message, level: 'error' }, ...causes]);
		expect([runner.status, runner.progress, runner.busy]).toEqual(['Stopped', 1, false]);
		expect(platform.below(FOLDER)).toEqual([]);
		expect(platform.dirs.has('/w/simulations/Plate')).toBe(true);
		expect(runs()).toEqual([]);
		expect(save).not.toHaveBeenCalled();
		const cacheWrite = platform.bridge.calls.findIndex((c) => c.cmd === 'plugin:fs|write_text_file' && c.args.path.endsWith('.vtcache'));
		if (cached) {
			expect(cacheWrite).toBeGreaterThan(-1);
			expect(cacheWrite).toBeLessThan(cmds().indexOf('plugin:fs|remove'));
			expect(platform.bridge.calls[cacheWrite].args.options).toEqual({});
		} else expect(cacheWrite).toBe(-1);
	});

	it('keeps only the tail of a long error line, and no line of an earlier run', async () => {
		const runner = new SimulationRunner();
		const first = await started(runner);
		first.send('Stderr', 'the first run failed');
		first.send('Terminated', { code: 3, signal: null });
		await settle();
		platform.logs.length = 0;
		const engine = await started(runner, 'r2');
		engine.send('Stderr', 'x'.repeat(10000) + 'the end of it');
		engine.send('Terminated', { code: 3, signal: null });
		await settle();
		expect(platform.logs[1].message).toHaveLength(4096);
		expect(platform.logs[1].message.endsWith('the end of it')).toBe(true);
		const again = await started(runner, 'r3');
		again.send('Terminated', { code: 4, signal: null });
		await settle();
		expect(platform.logs.slice(-1)).toEqual([{ message: 'The engine ended with exit code 4', level: 'error' }]);
	});

	it.each([
		['a successful run', 0],
		['a failed run', 1]
	])("writes no cache file through a link put in its place during the run: %s", async (_what, code) => {
		const runner = new SimulationRunner();
		const engine = await started(runner);
		platform.addDir('/home/u');
		platform.files.set('/home/u/notes.txt', 'mine');
		platform.links.set(`${FOLDER}/.vtcache`, '/home/u/notes.txt');
		engine.send('Terminated', { code, signal: null });
		await settle();
		expect(platform.files.get('/home/u/notes.txt')).toBe('mine');
		expect(platform.links.get(`${FOLDER}/.vtcache`)).toBe('/home/u/notes.txt');
		expect(runs()).toEqual(code === 0 ? [{ group: '', name: 'r1', dir: 'simulations/Plate/r1' }] : []);
	});

	// The run is recorded, and its results load; only its set-up cannot be opened later, and the
	// log says so.
	it.each<[string, () => void, string]>([
		['the host refuses the write', () => platform.failing.set('plugin:fs|write_text_file', 'denied'), 'denied'],
		[
			'a link stands at its place',
			() => {
				platform.addDir('/home/u');
				platform.files.set('/home/u/notes.txt', 'mine');
				platform.links.set(`${FOLDER}/.vtcache`, '/home/u/notes.txt');
			},
			`${FOLDER}/.vtcache is no file that the run wrote, so it was not written`
		]
	])('says that a successful run is recorded without its set-up when its cache file cannot be written: %s', async (_what, fail, why) => {
		const runner = new SimulationRunner();
		const engine = await started(runner);
		fail();
		engine.send('Terminated', { code: 0, signal: null });
		await settle();
		expect(runs()).toEqual([{ group: '', name: 'r1', dir: 'simulations/Plate/r1' }]);
		expect(platform.logs.slice(0, 2)).toEqual([
			{ message: OK, level: 'info' },
			{ message: recordedWithoutSetUp('r1', why), level: 'error' }
		]);
	});

	it('removes the folder also when the cache file cannot be written', async () => {
		const runner = new SimulationRunner();
		const engine = await started(runner);
		platform.failing.set('plugin:fs|write_text_file', 'denied');
		engine.send('Terminated', { code: 1, signal: null });
		await settle();
		expect(platform.below(FOLDER)).toEqual([]);
	});

	/** Puts files (relative to the run folder) on the fake disk, with every folder on the way. */
	function leave(files: string[]): void {
		for (const f of files) {
			const path = platform.join(FOLDER, f);
			for (let d = f === '' || f.endsWith('/') ? path : platform.dirname(path); d !== '/'; d = platform.dirname(d)) platform.dirs.add(d);
			if (f !== '' && !f.endsWith('/')) platform.files.set(path, 'left');
		}
	}

	// Everything but what a run writes before its end, unknown to every record and to every running
	// program, is somebody's data.
	it.each<[string, string[], (() => void)?]>([
		['a cache file, written only at the end', ['qliondat', 'qlioncontrol', 'utKorast-A.dat', 'utKorast-C.dat', 'utKorast.txt', '.vtcache']],
		// Its project file records it when it is opened again (finished-runs.test.ts).
		['the whole result of an engine that ended before the run was recorded', ['qliondat', 'qlioncontrol', 'utKorast-A.dat', 'utKorast-C.dat', 'utKorast.txt']],
		['the whole result of a sweep run that ended before it was recorded', ['X1/qliondat', 'X1/utKorast-A.dat', 'X1/utKorast-C.dat', 'X1/utKorast.txt']],
		['an empty folder of the user beside a run cut off', ['qliondat', 'qlioncontrol', 'mine/']],
		['a live run of another program', ['qliondat', 'qlioncontrol', '.vtlock'], () => platform.lockedElsewhere.add(FOLDER)],
		['a live sweep run of another program', ['X1/qliondat', 'X1/.vtlock', 'X2/qliondat'], () => platform.lockedElsewhere.add(FOLDER + '/X1')],
		['a result file beside a file of the user', ['qliondat', 'utKorast.txt', 'utKorast.txt.bak']],
		['a file of the user', ['notes.txt']],
		['a folder deeper than a sweep\'s runs', ['a/b/qliondat']],
		['a folder listed by a record', ['qliondat'], () => runs().push({ group: '', name: 'r1', dir: 'simulations/Plate/r1' })],
		['a folder with a record below it', ['x/qliondat'], () => runs().push({ group: 'r1', name: 'x', dir: 'simulations/Plate/r1/x' })]
	])('refuses to start in a run folder that already exists and holds %s, and leaves it alone', async (_what, files, prepare) => {
		leave(files);
		prepare?.();
		const before = platform.below(FOLDER);
		const runner = new SimulationRunner();
		await started(runner);
		expect(platform.logs).toEqual([{ message: TAKEN, level: 'error' }]);
		expect(runner.status).toBe('Stopped');
		expect(platform.below(FOLDER)).toEqual(before);
		expect(cmds()).not.toContain('plugin:fs|remove');
		expect(cmds()).not.toContain('plugin:shell|spawn');
	});

	it.each<[string, string[]]>([
		['the input and progress files of a run cut off', ['qliondat', 'qlioncontrol']],
		['a progress file cut off while the engine wrote it', ['qliondat', 'qlioncontrol', 'qlioncontrol.part']],
		['nothing', ['']],
		['the runs of a sweep cut off', ['X1/qliondat', 'X1/qlioncontrol', 'X2/qliondat', 'X3/']],
		['the lock files of a run and of a sweep run whose program died', ['.vtlock', 'qliondat', 'X1/.vtlock', 'X1/qliondat']],
		['an A-scan cut off while the engine wrote it', ['.vtlock', 'qliondat', 'qlioncontrol', 'qlioncontrol.part', 'utKorast-A.dat.part']],
		['a C-scan cut off while the engine wrote it', ['qliondat', 'qlioncontrol', 'utKorast-A.dat', 'utKorast-C.dat.part']],
		['a report cut off while the engine wrote it', ['qliondat', 'qlioncontrol', 'utKorast-A.dat', 'utKorast-C.dat', 'utKorast.txt.part']],
		['the results of sweep runs cut off', ['X1/qliondat', 'X1/utKorast-A.dat.part', 'X2/qliondat', 'X2/utKorast.txt']]
	])('clears a folder that holds only %s and runs there', async (_what, files) => {
		leave(files);
		const runner = new SimulationRunner();
		const engine = await started(runner);
		expect(engine.options.cwd).toBe(FOLDER);
		expect(platform.below(FOLDER)).toEqual([FOLDER, FOLDER + '/.vtlock', FOLDER + '/.vtrun', FOLDER + '/qliondat']);
		expect(platform.files.get(FOLDER + '/qliondat')).not.toBe('left');
		expect(runner.status).toBe('Running');
	});

	it('does not take the folder of a run of this program that is under way as a leftover', async () => {
		platform.holdStarts = true;
		const first = new SimulationRunner();
		const engine = await started(first);
		expect(platform.below(FOLDER)).toEqual([FOLDER, FOLDER + '/.vtlock', FOLDER + '/.vtrun', FOLDER + '/qliondat']);
		const second = new SimulationRunner();
		await started(second);
		expect(second.status).toBe('Stopped');
		expect(platform.processes).toEqual([engine]);
		expect(platform.below(FOLDER)).toEqual([FOLDER, FOLDER + '/.vtlock', FOLDER + '/.vtrun', FOLDER + '/qliondat']);
		engine.confirm();
		await settle();
		expect(first.status).toBe('Running');
	});

	it('lets only one of two starts of one name at the same moment clear a leftover and run there', async () => {
		leave(['qliondat', 'qlioncontrol']);
		const first = new SimulationRunner();
		const second = new SimulationRunner();
		// Neither start waits for the other: both are asked for before any answer of the platform.
		void first.run('r1', tree());
		void second.run('r1', tree());
		await settle();
		expect([first.status, second.status]).toEqual(['Running', 'Stopped']);
		expect(platform.processes).toHaveLength(1);
		expect(platform.logs).toEqual([{ message: TAKEN, level: 'error' }]);
		expect(platform.below(FOLDER)).toEqual([FOLDER, FOLDER + '/.vtlock', FOLDER + '/.vtrun', FOLDER + '/qliondat']);
		expect(platform.files.get(FOLDER + '/qliondat')).not.toBe('left');
		platform.processes[0].send('Terminated', { code: 0, signal: null });
		await settle();
		expect(runs()).toEqual([{ group: '', name: 'r1', dir: 'simulations/Plate/r1' }]);
		// The lock goes with the run; its name is then its record's.
		expect(platform.below(FOLDER)).toEqual([FOLDER, FOLDER + '/.vtcache', FOLDER + '/.vtrun', FOLDER + '/qliondat']);
		expect(platform.runLocks.size).toBe(0);
	});

	it('makes a new folder but leaves it to another program that locks it first', async () => {
		platform.bridge.calls.length = 0;
		const runner = new SimulationRunner();
		// Another program takes the folder between this one's making and locking it.
		const lock = platform.bridge.handlers.get('plugin:fs|lock_run_folder')!;
		platform.bridge.handlers.set('plugin:fs|lock_run_folder', async (a) => {
			platform.lockedElsewhere.add(a.path);
			return lock(a);
		});
		await started(runner);
		expect(runner.status).toBe('Stopped');
		expect(platform.dirs.has(FOLDER)).toBe(true);
		expect(cmds()).not.toContain('plugin:fs|remove');
		expect(cmds()).not.toContain('plugin:shell|spawn');
	});

	it('does not make a project folder that has gone again, and says why', async () => {
		platform.dirs.delete('/w');
		const runner = new SimulationRunner();
		await started(runner);
		expect(platform.logs).toEqual([
			{ message: NOT_STARTED, level: 'error' },
			{ message: 'The project folder /w is not there any more; was it moved or renamed?', level: 'error' }
		]);
		expect([...platform.dirs]).toEqual([]);
		expect(cmds()).not.toContain('plugin:fs|mkdir');
		expect(runner.status).toBe('Stopped');
	});

	it('reports a run folder that cannot be made as a refused start', async () => {
		platform.failing.set('plugin:fs|mkdir', 'Permission denied');
		const runner = new SimulationRunner();
		await expect(runner.run('r1', tree())).resolves.toBeUndefined();
		await settle();
		expect(platform.logs).toEqual([
			{ message: NOT_STARTED, level: 'error' },
			{ message: 'Permission denied', level: 'error' }
		]);
		expect(runner.status).toBe('Stopped');
		expect(cmds()).not.toContain('plugin:fs|remove');
	});
});

describe('SimulationRunner event orders', () => {
	it('an end that arrives before the start confirmation decides the run', async () => {
		platform.holdStarts = true;
		const runner = new SimulationRunner();
		const engine = await started(runner);
		engine.send('Terminated', { code: 0, signal: null });
		engine.confirm();
		await settle();
		expect([runner.status, runner._process]).toEqual(['Idle', engine.pid]);
		expect(platform.logs).toEqual([{ message: OK, level: 'info' }]);
		await vi.advanceTimersByTimeAsync(500);
		expect(cmds()).not.toContain('plugin:fs|read_text_file');
		expect(platform.killed).toEqual([]);
	});

	it('after an error the engine is killed and its later end is ignored', async () => {
		platform.killEnds = false;
		const runner = new SimulationRunner();
		const engine = await started(runner);
		engine.send('Error', 'pipe closed');
		engine.send('Terminated', { code: 0, signal: null });
		await settle();
		expect(platform.killed).toEqual([engine.pid]);
		expect(platform.logs).toEqual([
			{ message: FAILED, level: 'error' },
			{ message: 'pipe closed', level: 'error' }
		]);
		expect(runner.status).toBe('Stopped');
		expect(platform.files.has(FOLDER + '/.vtcache')).toBe(false);
		expect(runs()).toEqual([]);
	});

	it('an error before the start confirmation kills the engine once its id arrives', async () => {
		platform.holdStarts = true;
		platform.killEnds = false;
		const runner = new SimulationRunner();
		const engine = await started(runner);
		engine.send('Error', 'spawn failed half-way');
		engine.confirm();
		await settle();
		expect(platform.killed).toEqual([engine.pid]);
		expect(runner.status).toBe('Stopped');
	});

	it('a stop before the start confirmation kills the engine as its id arrives; never a success', async () => {
		platform.holdStarts = true;
		platform.killEnds = false;
		const runner = new SimulationRunner();
		const engine = await started(runner);
		runner.stop();
		expect(platform.killed).toEqual([]);
		engine.confirm();
		await settle();
		expect(platform.killed).toEqual([engine.pid]);
		engine.send('Terminated', { code: 0, signal: null });
		await settle();
		expect(runner.status).toBe('Stopped');
		expect(platform.logs).toEqual([{ message: FAILED, level: 'error' }]);
		expect(runs()).toEqual([]);
		expect(platform.below(FOLDER)).toEqual([]);
	});

	it('a stop while the input file is being written starts no engine', async () => {
		let written!: () => void;
		platform.bridge.handlers.set('plugin:fs|write_text_file', (a) => (a.path.endsWith('/qliondat') ? new Promise<void>((r) => (written = r)) : null));
		const runner = new SimulationRunner();
		const run = runner.run('r1', tree());
		await settle();
		expect(runner.busy).toBe(true);
		runner.stop();
		written();
		await run;
		await settle();
		expect(platform.processes).toEqual([]);
		expect(runner.status).toBe('Stopped');
		expect(platform.logs).toEqual([{ message: FAILED, level: 'error' }]);
	});

	it('an engine that ends with code 0 just as it is stopped is a success', async () => {
		platform.killEnds = false;
		const runner = new SimulationRunner();
		const engine = await started(runner);
		runner.stop();
		engine.send('Terminated', { code: 0, signal: null });
		await settle();
		expect(platform.killed).toEqual([engine.pid]);
		expect(runner.status).toBe('Idle');
		expect(runs()).toHaveLength(1);
		expect(platform.files.has(FOLDER + '/qliondat')).toBe(true);
	});

	it('stop without a run, or after the end, sends no kill', async () => {
		const runner = new SimulationRunner();
		runner.stop();
		const engine = await started(runner);
		engine.send('Terminated', { code: 0, signal: null });
		await settle();
		runner.stop();
		expect(platform.killed).toEqual([]);
	});

	it('serves the next run with the same runner and watcher', async () => {
		const runner = new SimulationRunner();
		(await started(runner)).send('Terminated', { code: 3, signal: null });
		await settle();
		const second = await started(runner, 'r2');
		expect([runner.status, runner.progress, runner._process]).toEqual(['Running', 0, second.pid]);
		second.send('Terminated', { code: 0, signal: null });
		await settle();
		expect(runner.status).toBe('Idle');
		expect(runs().map((r) => r.name)).toEqual(['r2']);
	});
});

describe('a project folder renamed while a run runs', () => {
	const MOVED = '/moved/simulations/Plate/r1';
	/** The folder "/w" renamed "/moved" mid-run, and a copy of the project file put under the old name. */
	async function moveDuringRun(end: (runner: SimulationRunner, engine: Awaited<ReturnType<typeof started>>) => void) {
		await claim('/w/Plate.vtproj');
		const runner = new SimulationRunner();
		const engine = await started(runner);
		platform.moveFolder('/w', '/moved');
		platform.addDir('/w');
		platform.files.set('/w/Plate.vtproj', 'the copy');
		end(runner, engine);
		await settle();
		return runner;
	}

	it('records a finished run in the moved file, its cache in the moved run folder; the copy is not written', async () => {
		await moveDuringRun((_r, engine) => engine.send('Terminated', { code: 0, signal: null }));
		expect(platform.logs).toEqual([{ message: OK, level: 'info' }]);
		expect(JSON.parse(platform.read('/moved/Plate.vtproj')!).data.postprocessor).toEqual([{ group: '', name: 'r1', dir: 'simulations/Plate/r1' }]);
		expect(platform.files.has(MOVED + '/.vtcache')).toBe(true);
		expect(platform.files.has(MOVED + '/.vtlock')).toBe(false);
		expect(platform.below('/w')).toEqual(['/w', '/w/Plate.vtproj']);
		expect(platform.read('/w/Plate.vtproj')).toBe('the copy');
		expect(projectStore.activePath).toBe('/moved/Plate.vtproj');
	});

	it('removes a stopped run from the moved folder, and nothing at the old path', async () => {
		platform.killEnds = true;
		await moveDuringRun((runner) => runner.stop());
		expect(platform.below(MOVED)).toEqual([]);
		expect(platform.below('/w')).toEqual(['/w', '/w/Plate.vtproj']);
		expect(platform.read('/w/Plate.vtproj')).toBe('the copy');
	});

	it('writes and removes nothing once the project file cannot be found', async () => {
		await claim('/w/Plate.vtproj');
		const runner = new SimulationRunner();
		const engine = await started(runner);
		platform.moveFolder('/w', '/gone');
		for (const p of platform.below('/gone')) (platform.dirs.delete(p), platform.files.delete(p));
		platform.addDir('/w/simulations/Plate/r1');
		platform.files.set('/w/simulations/Plate/r1/theirs', 'kept');
		engine.send('Terminated', { code: 0, signal: null });
		await settle();
		expect(platform.below('/w')).toEqual(['/w', '/w/simulations', '/w/simulations/Plate', '/w/simulations/Plate/r1', '/w/simulations/Plate/r1/theirs']);
		expect(runs()).toHaveLength(1);
		expect(platform.logs[1].message).toMatch(/the project could not be saved: .*no longer there/);
	});
});

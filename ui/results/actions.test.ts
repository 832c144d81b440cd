import { posix } from 'node:path';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { FakePlatform } from '$platform/fake-platform';
import { claim, claimedPath, exists, identity, lockRunFolder, readDir, readTextFile, realPath, remove, runFolderLocked, unlockRunFolder } from '$platform/fs';
import { basename, dirname, join } from '$platform/path';
import { removeFakeBridge } from '$platform/testing';
import type { RunRecord } from '$model/project.svelte';
import { deleteRun, inspectRun, loadRun, noRunInFolder, notARunFolder, runFolderInUse, runFolderKept, runFolderLockUnknown, runGroups, type ActionContext } from './actions';
import { startMetadata } from './metadata';
import { ResultsCursor, ResultsStore, ResultsView } from './state.svelte';

afterEach(() => removeFakeBridge());

const META = {
	...startMetadata(),
	coordinates: { x: { start: 0, end: 60, increment: 4 }, y: { start: -30, end: 30, increment: 1 } },
	samples: 4001
};

/** A host that answers the results commands and records them; `fail` names a command that is refused. */
function fakeHost(fail?: string, message = 'Failed to find file, or file is invalid') {
	const calls: [string, Record<string, unknown> | undefined][] = [];
	const invoke = async <T>(cmd: string, args?: Record<string, unknown>): Promise<T> => {
		calls.push([cmd, args]);
		if (cmd === fail) throw message;
		const answers: Record<string, unknown> = {
			results_load: null,
			loaded_results_metadata: META,
			loaded_results_top: [[0, 0, -1]],
			loaded_results_signal: [0.5, 1],
			loaded_results_side: [[0, 0, 1]],
			loaded_results_front: [[0, 0, 2]]
		};
		return answers[cmd] as T;
	};
	return { calls, invoke };
}

/**
 * A small disk: the files that are there, links (a path and the absolute path it leads to), and
 * files that may not be removed. The project in /p has the run folders r1, r2 and locked, each
 * with its input file; locked also holds a result file that may not be removed.
 */
interface Disk {
	paths: string[];
	links: Record<string, string>;
	locked?: string[];
}

const DISK: Disk = {
	paths: ['/p/proj.vtproj', ...['r1', 'r2', 'locked'].map((r) => `/p/simulations/proj/${r}/qliondat`), '/p/simulations/proj/locked/utKorast-A.dat'],
	links: {},
	locked: ['/p/simulations/proj/locked/utKorast-A.dat']
};

/** The disk laid out on the stand-in platform, and the test's view of it: what is there now. */
/** The stand-in platform of the latest `context`. */
let lastPlatform: FakePlatform | null = null;

function onPlatform(start: Disk) {
	const platform = new FakePlatform({ links: start.links });
	lastPlatform = platform;
	const disk = {
		get paths(): string[] {
			return [...platform.files.keys()];
		},
		set paths(paths: string[]) {
			platform.files.clear();
			for (const p of paths) {
				platform.addDir(posix.dirname(p));
				platform.files.set(p, '');
			}
		},
		get links(): Record<string, string> {
			return Object.fromEntries(platform.links);
		},
		locked: [...(start.locked ?? [])]
	};
	disk.paths = [...start.paths];
	platform.hook = (cmd, a) => {
		if (cmd === 'plugin:fs|remove' && disk.locked.includes(a.path)) throw `failed to remove ${a.path}: Permission denied`;
	};
	return disk;
}

function context(host = fakeHost(), activePath: string | null = '/p/proj.vtproj', runs: RunRecord[] = [], start: Disk = DISK, name = 'proj') {
	const events: string[] = [];
	const store = new ResultsStore(host.invoke);
	const disk = onPlatform(start);
	const project = {
		activePath,
		active: { name, data: { postprocessor: runs } },
		save: vi.fn(async () => {
			events.push('save');
		}),
		loadCache: vi.fn(async (path: string) => {
			events.push(`loadCache ${path}`);
			if (path.startsWith('/missing')) throw 'File does not exist';
		}),
		// As the project store asks: where this program's claim on the file has followed it.
		locate: vi.fn(async () => {
			if (project.activePath === null) return null;
			project.activePath = (await claimedPath(project.activePath)) ?? project.activePath;
			return project.activePath;
		})
	};
	const ctx: ActionContext = {
		store,
		view: new ResultsView(),
		cursor: new ResultsCursor(),
		project,
		platform: {
			// The platform's own commands, as the results page binds them, over the stand-in.
			...{ join, dirname, basename, realPath, identity, exists, list: readDir, read: (p: string) => readTextFile(p) },
			lock: (p: string) => lockRunFolder(p),
			unlock: (p: string) => unlockRunFolder(p),
			locked: (p: string) => runFolderLocked(p),
			remove: vi.fn(async (p: string, recursive: boolean) => {
				events.push(`remove ${p}`);
				await remove(p, { recursive });
			}),
			sep: '/',
			message: vi.fn(async (t: string) => {
				events.push(`message ${t}`);
			}),
			navigate: vi.fn(async (r: string) => {
				events.push(`navigate ${r}`);
			}),
			logError: () => undefined
		}
	};
	return { ctx, events, project, store, disk };
}

const run = (name: string, group = ''): RunRecord => ({ group, name, dir: `simulations/proj/${name}` });

describe('Load', () => {
	it('loads the run folder, fills the store at the middle of the grid and samples, then moves the cursor there', async () => {
		const host = fakeHost();
		const { ctx, store } = context(host);
		ctx.view.downsampleEnabled = true;
		expect(await loadRun(ctx, run('r1'))).toBe('/p/simulations/proj/r1');
		expect(host.calls).toEqual([
			['results_load', { path: '/p/simulations/proj/r1', downsample: 20 }],
			['loaded_results_metadata', undefined],
			['loaded_results_top', undefined],
			['loaded_results_signal', { x: 28, y: 0 }],
			['loaded_results_side', { y: 0 }],
			['loaded_results_front', { x: 28 }]
		]);
		expect([ctx.cursor.x, ctx.cursor.y, ctx.cursor.z]).toEqual(['28', '0', '100']);
		expect(store.signal).toEqual([{ x: 0, y: 0.5 }, { x: 1, y: 1 }]);
		expect(store.factor).toBe(20);
	});

	it('shows a failed load in a message box and leaves the cursor and the cleared fields', async () => {
		const { ctx, events, store } = context(fakeHost('results_load', 'Invalid coordinates'));
		store.top = [[1, 1, 1]];
		ctx.cursor.x = '12';
		expect(await loadRun(ctx, run('r1'))).toBeNull();
		expect(events).toEqual(['message Invalid coordinates']);
		expect(ctx.cursor.x).toBe('12');
		expect(store.top).toEqual([]);
		expect(store.metadata).toEqual({});
		expect(store.factor).toBe(1);
	});

	it('stops at a failed query after the load, and then holds no data', async () => {
		const host = fakeHost('loaded_results_side');
		const { ctx, events, store } = context(host);
		expect(await loadRun(ctx, run('r1'))).toBeNull();
		expect(events).toEqual(['message Failed to find file, or file is invalid']);
		expect(host.calls.map((c) => c[0])).not.toContain('loaded_results_front');
		expect(ctx.cursor.z).toBe('0');
		// the top and the signal came before the failure; the reloads that follow find nothing either
		expect([store.loaded, store.metadata, store.top, store.signal]).toEqual([false, {}, [], []]);
		await store.loadSignal(30, 0);
		expect(store.signal).toEqual([]);
	});

	it('leaves the run loaded before a failed load nowhere, also for the reloads after it', async () => {
		let failing = false;
		const host = fakeHost();
		const invoke = async <T>(cmd: string, args?: Record<string, unknown>): Promise<T> => {
			if (failing && cmd === 'results_load') throw 'Invalid top data';
			return host.invoke<T>(cmd, args);
		};
		const { ctx, store } = context({ calls: host.calls, invoke });
		expect(await loadRun(ctx, run('r1'))).not.toBeNull();
		expect([store.loaded, store.signal.length, store.top.length]).toEqual([true, 2, 1]);
		failing = true;
		expect(await loadRun(ctx, run('nocscan'))).toBeNull();
		// the host still answers with the earlier run's traces
		await Promise.all([store.loadSignal(28, 0), store.loadSide(0), store.loadFront(28), store.loadTop()]);
		expect([store.loaded, store.metadata, store.signal, store.side, store.front, store.top]).toEqual([false, {}, [], [], [], []]);
	});

	it('does nothing without a project file', async () => {
		const host = fakeHost();
		const { ctx } = context(host, null);
		expect(await loadRun(ctx, run('r1'))).toBeNull();
		expect(host.calls).toEqual([]);
	});
});

describe('Delete', () => {
	const r1Removal = ['remove /p/simulations/proj/r1/qliondat', 'remove /p/simulations/proj/r1'];

	it('removes what the run wrote, its mark last, then the folder and every equal record, and saves without waiting', async () => {
		const runs = [run('r1'), run('r2'), run('r1')];
		const written = ['utKorast.txt', 'utKorast-A.dat', '.vtcache', '.vtrun', 'qlioncontrol', '.vtlock', '..vtcache.77-0.tmp'];
		const { ctx, events, disk } = context(fakeHost(), '/p/proj.vtproj', runs, {
			...DISK,
			paths: [...DISK.paths, ...written.map((f) => `/p/simulations/proj/r1/${f}`)]
		});
		expect(await deleteRun(ctx, runs[0])).toBe(true);
		expect(runs).toEqual([run('r2')]);
		// A result file goes first, so that a Delete cut off never leaves a finished run.
		expect(events.slice(0, 2).sort()).toEqual(['remove /p/simulations/proj/r1/utKorast-A.dat', 'remove /p/simulations/proj/r1/utKorast.txt']);
		expect(events.slice(-4)).toEqual(['remove /p/simulations/proj/r1/qliondat', 'remove /p/simulations/proj/r1/.vtrun', 'remove /p/simulations/proj/r1', 'save']);
		expect(events).toHaveLength(written.length + 2);
		expect(disk.paths.filter((p) => p.includes('/r1'))).toEqual([]);
	});

	it("keeps the user's files and folders in a run folder, and the folder with them, and says so", async () => {
		const runs = [run('r1')];
		const mine = ['/p/simulations/proj/r1/notes.txt', '/p/simulations/proj/r1/z/deep.dat'];
		const { ctx, events, disk, project } = context(fakeHost(), '/p/proj.vtproj', runs, {
			...DISK,
			paths: [...DISK.paths, '/p/simulations/proj/r1/utKorast.txt', ...mine]
		});
		expect(await deleteRun(ctx, runs[0])).toBe(true);
		expect(runs).toEqual([]);
		expect(project.save).toHaveBeenCalledTimes(1);
		expect(events).toEqual([
			'remove /p/simulations/proj/r1/utKorast.txt',
			'remove /p/simulations/proj/r1/qliondat',
			'save',
			`message ${runFolderKept('/p/simulations/proj/r1')}`
		]);
		expect(disk.paths.filter((p) => p.includes('/r1'))).toEqual(mine);
	});

	// A run of this program or of another, on a copy of the project, writes the folder; or its lock
	// cannot be asked.
	it.each([
		{ what: 'another program', hold: (p: FakePlatform) => p.lockedElsewhere.add('/p/simulations/proj/r1'), message: runFolderInUse },
		{ what: 'this program', hold: (p: FakePlatform) => p.runLocks.add('/p/simulations/proj/r1'), message: runFolderInUse },
		{
			what: 'a file system without locks where the lock cannot be asked',
			hold: (p: FakePlatform) => {
				p.bridge.handlers.set('plugin:fs|lock_run_folder', () => null);
				p.bridge.handlers.set('plugin:fs|run_folder_locked', () => null);
			},
			message: runFolderLockUnknown
		}
	])('removes nothing of a run folder held by $what, keeps the records and says why', async ({ hold, message }) => {
		const runs = [run('r1'), run('r2')];
		const paths = [...DISK.paths, '/p/simulations/proj/r1/qlioncontrol', '/p/simulations/proj/r1/notes.txt'];
		const { ctx, events, disk, project } = context(fakeHost(), '/p/proj.vtproj', runs, { ...DISK, paths });
		hold(lastPlatform!);
		expect(await deleteRun(ctx, runs[0])).toBe(false);
		expect(events).toEqual([`message ${message('/p/simulations/proj/r1')}`]);
		expect(runs).toEqual([run('r1'), run('r2')]);
		expect(project.save).not.toHaveBeenCalled();
		expect(disk.paths.filter((p) => !p.endsWith('/.vtlock'))).toEqual(paths);
	});

	it('removes a run folder on a file system without locks when no running program is known to hold it', async () => {
		const runs = [run('r1')];
		const { ctx, disk } = context(fakeHost(), '/p/proj.vtproj', runs, { ...DISK, paths: [...DISK.paths, '/p/simulations/proj/r1/.vtlock'] });
		lastPlatform!.bridge.handlers.set('plugin:fs|lock_run_folder', () => null);
		expect(await deleteRun(ctx, runs[0])).toBe(true);
		expect(disk.paths.filter((p) => p.includes('/r1'))).toEqual([]);
	});

	it('shows a removal that fails partway and keeps the list; once the obstacle has gone, Delete takes the folder', async () => {
		const runs = [run('locked')];
		const { ctx, events, disk, project } = context(fakeHost(), '/p/proj.vtproj', runs);
		expect(await deleteRun(ctx, runs[0])).toBe(false);
		expect(runs).toEqual([run('locked')]);
		expect(events.at(-1)).toBe('message failed to remove /p/simulations/proj/locked/utKorast-A.dat: Permission denied');
		expect(disk.paths).toContain('/p/simulations/proj/locked/qliondat');
		expect(project.save).not.toHaveBeenCalled();

		disk.locked = [];
		expect(await deleteRun(ctx, runs[0])).toBe(true);
		expect(runs).toEqual([]);
		expect(disk.paths.filter((p) => p.includes('locked'))).toEqual([]);
		expect(project.save).toHaveBeenCalledTimes(1);
	});

	// A Delete cut off before any one of its removals (a kill, a file it may not remove) leaves a
	// folder that the next Delete takes, in the project and through a link of the user's at
	// "simulations", listed in either order.
	it.each([
		['in the project', {}, '/p/simulations/proj/r9'],
		['through a link at the simulations folder', { '/p/simulations': '/big/sims' }, '/big/sims/proj/r9']
	])('a Delete cut off at any step is taken up by the next one: %s', async (_where, links, at) => {
		const written = ['utKorast.txt', '.vtcache', 'qlioncontrol', 'qliondat', '.vtrun'];
		const left: string[] = [];
		for (const order of [written, [...written].reverse()])
			for (let cut = 0; cut < written.length; cut++) {
				const record = run('r9');
				const runs = [record];
				const { ctx, events, disk } = context(fakeHost(), '/p/proj.vtproj', runs, { paths: ['/p/proj.vtproj'], links });
				lastPlatform!.addDir(at);
				for (const f of order) lastPlatform!.files.set(`${at}/${f}`, f === '.vtrun' ? JSON.stringify({ project: 'proj.vtproj', run: 'r9', setup: {} }) : '');
				let removals = 0;
				lastPlatform!.hook = (cmd, a) => {
					if (cmd === 'plugin:fs|remove' && removals++ === cut) throw `failed to remove ${a.path}: Permission denied`;
				};
				expect(await deleteRun(ctx, record)).toBe(false);
				lastPlatform!.hook = null;
				const failed = events.length;
				await deleteRun(ctx, record);
				const there = disk.paths.filter((p) => p.startsWith(at));
				if (there.length > 0 || runs.length > 0 || events.slice(failed).some((e) => e.startsWith('message'))) left.push(`${cut}: ${there.join()} ${events.slice(failed).join()}`);
			}
		expect(left).toEqual([]);
	});

	it('shows a failed save after the removal', async () => {
		const runs = [run('r1')];
		const { ctx, events, project } = context(fakeHost(), '/p/proj.vtproj', runs);
		project.save.mockImplementation(async () => {
			events.push('save');
			throw 'failed to write /p/proj.vtproj: No space left on device';
		});
		expect(await deleteRun(ctx, runs[0])).toBe(true);
		await vi.waitFor(() => expect(events).toContain('message failed to write /p/proj.vtproj: No space left on device'));
		expect(events).toEqual([...r1Removal, 'save', 'message failed to write /p/proj.vtproj: No space left on device']);
	});

	it('changes nothing while the project folder is not there, and says why; once it is back, Delete takes the run', async () => {
		// The project folder /p was renamed to /p2 after the project was opened.
		const renamed: Disk = { paths: DISK.paths.map((p) => p.replace('/p/', '/p2/')), links: {} };
		const runs = [run('r1'), run('r2'), { group: '', name: 'x', dir: '/elsewhere/inner' }];
		const before = structuredClone(runs);
		const { ctx, events, project, disk } = context(fakeHost(), '/p/proj.vtproj', runs, renamed);
		for (const record of [...runs]) expect(await deleteRun(ctx, record)).toBe(false);
		expect(runs).toEqual(before);
		expect(events).toEqual(Array(3).fill('message The project folder /p is not there any more; was it moved or renamed?'));
		expect(project.save).not.toHaveBeenCalled();
		expect(disk.paths).toEqual(renamed.paths);

		disk.paths = [...DISK.paths];
		expect(await deleteRun(ctx, runs[0])).toBe(true);
		expect(runs).toEqual(before.slice(1));
		expect(disk.paths.filter((p) => p.includes('/r1'))).toEqual([]);
	});

	// The save that follows fails: after the removal (a full disk), and after a record whose folder
	// had gone when the project folder went between the check and the save.
	it.each([
		{ what: 'after the removal', remove: ['remove /p/simulations/proj/r1/qliondat', 'remove /p/simulations/proj/r1'], dir: 'simulations/proj/r1' },
		{ what: 'of a record whose folder has gone', remove: [], dir: 'simulations/proj/gone' }
	])('puts the records back in their places when the save $what fails', async ({ remove, dir }) => {
		const record = { group: '', name: 'x', dir };
		const runs = [record, run('r2'), { ...record }, run('locked')];
		const before = structuredClone(runs);
		const { ctx, events, project } = context(fakeHost(), '/p/proj.vtproj', runs);
		const failure = 'failed to write /p/proj.vtproj: No such file or directory';
		project.save.mockImplementation(async () => {
			events.push('save');
			expect(runs).toEqual([run('r2'), run('locked')]);
			throw failure;
		});
		expect(await deleteRun(ctx, record)).toBe(true);
		await vi.waitFor(() => expect(events).toContain(`message ${failure}`));
		expect(events).toEqual([...remove, 'save', `message ${failure}`]);
		expect(runs).toEqual(before);
	});

	const input = (folder: string) => `${folder}/qliondat`;
	// Each looks like a run folder from inside (it holds an input file) unless said otherwise. None
	// is removed; each record leaves the list, and the project is saved.
	const elsewhere: { what: string; dir: string; folder: string; disk?: Partial<Disk>; message?: (f: string) => string }[] = [
		{ what: 'a folder beside the project file', dir: 'Thesis', folder: '/p/Thesis' },
		{ what: 'another project file', dir: 'Other.vtproj', folder: '/p/Other.vtproj' },
		{ what: 'the simulations folder itself', dir: 'simulations', folder: '/p/simulations' },
		{ what: "the project's own folder in simulations", dir: 'simulations/proj', folder: '/p/simulations/proj' },
		{ what: 'a run of another project (as a copy saved under another name lists)', dir: 'simulations/Weld/r1', folder: '/p/simulations/Weld/r1' },
		{ what: 'a run folder without its input file', dir: 'simulations/proj/bare', folder: '/p/simulations/proj/bare', message: noRunInFolder },
		{ what: 'a file where the run folder would be', dir: 'simulations/proj/bare/utKorast.txt', folder: '/p/simulations/proj/bare/utKorast.txt', message: noRunInFolder },
		{ what: 'a link on the way out of the project', dir: 'simulations/proj/lnk/inner', folder: '/p/simulations/proj/lnk/inner', disk: { links: { '/p/simulations/proj/lnk': '/elsewhere' } } },
		{ what: 'a link at the end out of the project', dir: 'simulations/proj/out', folder: '/p/simulations/proj/out', disk: { links: { '/p/simulations/proj/out': '/elsewhere/inner' } } },
		{ what: 'a link to the project folder outside simulations', dir: 'simulations/proj/up', folder: '/p/simulations/proj/up', disk: { links: { '/p/simulations/proj/up': '/p/Thesis' } } },
		{ what: "a link to another project's run", dir: 'simulations/proj/weld', folder: '/p/simulations/proj/weld', disk: { links: { '/p/simulations/proj/weld': '/p/simulations/Weld/r1' } } },
		{ what: 'a simulations folder that is a link out of the project', dir: 'simulations/proj/r9', folder: '/p/simulations/proj/r9', disk: { links: { '/p/simulations': '/big/sims' } } },
		{ what: '".." out of simulations', dir: 'simulations/proj/../../Thesis', folder: '/p/Thesis' },
		{ what: '".." out of the project', dir: 'simulations/../../elsewhere/inner', folder: '/elsewhere/inner' },
		{ what: 'an absolute folder elsewhere', dir: '/elsewhere/inner', folder: '/elsewhere/inner' }
	];
	it.each(elsewhere)('leaves $what, takes its record off the list and says so', async ({ dir, folder, disk, message = notARunFolder }) => {
		const record = { group: '', name: 'x', dir };
		const runs = [record, run('r1')];
		const paths = [
			...DISK.paths,
			...['/p/Thesis', '/p/simulations', '/p/simulations/proj', '/p/simulations/Weld/r1', '/elsewhere/inner', '/big/sims/proj/r9'].map(input),
			'/p/Other.vtproj',
			'/p/simulations/proj/bare/utKorast.txt'
		];
		const { ctx, events, project, disk: after } = context(fakeHost(), '/p/proj.vtproj', runs, { paths, links: disk?.links ?? {} });
		expect(await deleteRun(ctx, record)).toBe(true);
		expect(events).toEqual(['save', `message ${message(folder)}`]);
		expect(runs).toEqual([run('r1')]);
		expect(project.save).toHaveBeenCalledTimes(1);
		expect(after.paths).toEqual(paths);
		expect(after.links).toEqual(disk?.links ?? {});
	});

	// The user keeps the runs on another disk: "simulations", or the project's folder in it, is a
	// link. A folder whose mark names this project file and this run is this project's run there;
	// a link below the project's runs, or a mark of another project file or run, is not.
	const mark = (project: string, run: string) => JSON.stringify({ project, run, setup: {} });
	const linked: { what: string; links: Record<string, string>; at: string; mark?: string; home?: string; removed: boolean }[] = [
		{ what: 'the simulations folder', links: { '/p/simulations': '/big/sims' }, at: '/big/sims/proj/r9', removed: true },
		{ what: "the project's folder in simulations", links: { '/p/simulations/proj': '/big/proj' }, at: '/big/proj/r9', removed: true },
		{ what: 'the simulations folder, with a mark of another project file', links: { '/p/simulations': '/big/sims' }, at: '/big/sims/proj/r9', mark: mark('Weld.vtproj', 'r9'), removed: false },
		{ what: 'the simulations folder, with a mark of another run', links: { '/p/simulations': '/big/sims' }, at: '/big/sims/proj/r9', mark: mark('proj.vtproj', 'r1'), removed: false },
		// A copy of the whole project folder keeps the link: its file of the same name reaches the
		// same runs, which only the mark's project folder tells apart.
		{ what: 'the simulations folder, with a mark of this project folder', links: { '/p/simulations': '/big/sims' }, at: '/big/sims/proj/r9', home: '/p', removed: true },
		{ what: 'the simulations folder, with a mark of the folder this one was copied from', links: { '/p/simulations': '/big/sims' }, at: '/big/sims/proj/r9', home: '/original', removed: false },
		{ what: "the project's folder in simulations, with a mark of the folder this one was copied from", links: { '/p/simulations/proj': '/big/proj' }, at: '/big/proj/r9', home: '/original', removed: false },
		{
			what: 'the simulations folder, the run folder itself a link out of it',
			links: { '/p/simulations': '/big/sims', '/big/sims/proj/r9': '/elsewhere/r9' },
			at: '/elsewhere/r9',
			removed: false
		}
	];
	/**
	 * Deletes `record`, whose run folder really is `at` (a run's files there and its mark
	 * `markText`), behind the user's `links`: `removed` tells whether Delete takes it.
	 */
	async function deleteBehindLinks(record: RunRecord, links: Record<string, string>, at: string, markText: string, removed: boolean, home?: string) {
		const runs = [record, run('r1')];
		const paths = [...DISK.paths, ...['qliondat', 'utKorast.txt', '.vtcache', '.vtrun'].map((f) => `${at}/${f}`)];
		const { ctx, events, disk: after } = context(fakeHost(), '/p/proj.vtproj', runs, { paths, links });
		if (home !== undefined) {
			// The mark names the project folder by its identity, as a run's start writes it.
			lastPlatform!.addDir(home);
			markText = JSON.stringify({ ...JSON.parse(markText), home: await identity(home) });
		}
		lastPlatform!.files.set(`${at}/.vtrun`, markText);
		expect(await deleteRun(ctx, record)).toBe(true);
		expect(runs).toEqual([run('r1')]);
		const folder = `/p/${record.dir}`;
		if (removed) {
			expect(events.slice(-3)).toEqual([`remove ${folder}/.vtrun`, `remove ${folder}`, 'save']);
			expect(after.paths.filter((p) => p.startsWith(at))).toEqual([]);
		} else {
			expect(events).toEqual(['save', `message ${notARunFolder(folder)}`]);
			expect(after.paths).toEqual(paths);
		}
		expect(after.links).toEqual(links);
	}
	it.each(linked)('through a link at $what: removes the run only where its own run wrote it', ({ links, at, mark: text = mark('proj.vtproj', 'r9'), removed, home }) =>
		deleteBehindLinks(run('r9'), links, at, text, removed, home)
	);

	// A sweep's run lies one level deeper, in its group folder. Through a link of the user's at
	// "simulations" or at its group folder it is removed like a single run where its own mark names
	// it; a group folder linked to another sweep's folder never leads a removal to that sweep's run.
	const swept: { what: string; links: Record<string, string>; at: string; run: string; removed: boolean }[] = [
		{ what: 'a link at the simulations folder', links: { '/p/simulations': '/big/sims' }, at: '/big/sims/proj/g/m1', run: 'g/m1', removed: true },
		{ what: "a group folder linked to another sweep's", links: { '/p/simulations/proj/g': '/p/simulations/proj/h' }, at: '/p/simulations/proj/h/m1', run: 'h/m1', removed: false },
		{
			what: "a group folder linked to another sweep's, through a link at the simulations folder",
			links: { '/p/simulations': '/big/sims', '/big/sims/proj/g': '/big/sims/proj/h' },
			at: '/big/sims/proj/h/m1',
			run: 'h/m1',
			removed: false
		},
		{ what: "a group folder linked to another sweep's, where a start of its own wrote", links: { '/p/simulations/proj/g': '/p/simulations/proj/h' }, at: '/p/simulations/proj/h/m1', run: 'g/m1', removed: true },
		{ what: 'a group folder linked out of the project', links: { '/p/simulations/proj/g': '/big/g' }, at: '/big/g/m1', run: 'g/m1', removed: true },
		{ what: 'a group folder linked out of the project, with a mark of another run', links: { '/p/simulations/proj/g': '/big/g' }, at: '/big/g/m1', run: 'g/m2', removed: false },
		{ what: 'a group folder linked out of the project, the run folder a link in it', links: { '/p/simulations/proj/g': '/big/g', '/big/g/m1': '/home/u/docs' }, at: '/home/u/docs', run: 'g/m1', removed: false }
	];
	it.each(swept)("a sweep's run behind $what: removed only where its own run wrote it", ({ links, at, run: markRun, removed }) =>
		deleteBehindLinks({ group: 'g', name: 'm1', dir: 'simulations/proj/g/m1' }, links, at, mark('proj.vtproj', markRun), removed)
	);

	it("leaves the original's runs alone in a copy saved beside it under another name", async () => {
		// "Weld copy" lists the runs of Weld, which Weld still lists.
		const runs = [{ group: '', name: 'r1', dir: 'simulations/Weld/r1' }];
		const paths = ['/p/Weld.vtproj', '/p/Weld copy.vtproj', '/p/simulations/Weld/r1/qliondat', '/p/simulations/Weld/r1/utKorast.txt'];
		const { ctx, events, disk } = context(fakeHost(), '/p/Weld copy.vtproj', runs, { paths, links: {} }, 'Weld copy');
		expect(await deleteRun(ctx, runs[0])).toBe(true);
		expect(events).toEqual(['save', `message ${notARunFolder('/p/simulations/Weld/r1')}`]);
		expect(disk.paths).toEqual(paths);
		expect(runs).toEqual([]);
	});

	it('removes a link to a run folder of the project as the link, and a project reached through a link', async () => {
		const alias = { group: '', name: 'alias', dir: 'simulations/proj/alias' };
		const linked = context(fakeHost(), '/p/proj.vtproj', [alias], { paths: DISK.paths, links: { '/p/simulations/proj/alias': '/p/simulations/proj/r2' } });
		expect(await deleteRun(linked.ctx, alias)).toBe(true);
		expect(linked.events).toEqual(['remove /p/simulations/proj/alias', 'save']);
		expect(linked.disk.paths).toEqual(DISK.paths);

		const runs = [run('r1')];
		const through = context(fakeHost(), '/home/p/proj.vtproj', runs, { paths: DISK.paths, links: { '/home': '/' } });
		expect(await deleteRun(through.ctx, runs[0])).toBe(true);
		expect(through.events).toEqual(['remove /home/p/simulations/proj/r1/qliondat', 'remove /home/p/simulations/proj/r1', 'save']);
	});

	it('drops the records of a run folder that has gone, also in a copy saved in another folder without its runs, and saves', async () => {
		const gone = [run('gone'), run('r1'), run('gone')];
		const moved = context(fakeHost(), '/p/proj.vtproj', gone);
		expect(await deleteRun(moved.ctx, gone[0])).toBe(true);
		expect(gone).toEqual([run('r1')]);
		expect(moved.events).toEqual(['save']);

		const copied = [run('r1')];
		const saveAs = context(fakeHost(), '/q/proj.vtproj', copied, { ...DISK, paths: [...DISK.paths, '/q/proj.vtproj'] });
		expect(await deleteRun(saveAs.ctx, copied[0])).toBe(true);
		expect(copied).toEqual([]);
		expect(saveAs.events).toEqual(['save']);
	});

	it('does nothing without a project file', async () => {
		const runs = [run('r1')];
		const { ctx, events } = context(fakeHost(), null, runs);
		expect(await deleteRun(ctx, runs[0])).toBe(false);
		expect(events).toEqual([]);
	});

	it('lists the groups in order of first occurrence', () => {
		expect(runGroups([run('a'), run('m1', 'sweep2'), run('m1', 'sweep1'), run('m2', 'sweep2')])).toEqual(['sweep2', 'sweep1']);
	});
});

describe('Load and Delete after the project folder was renamed while the project is open', () => {
	/** The project in /p opened (its file claimed), then its folder renamed to /p2; `copy`: a copy of it put back at /p. */
	async function renamed(host: ReturnType<typeof fakeHost>, copy: boolean, gone = false) {
		const runs = [run('r1'), run('r2')];
		const opened = context(host, '/p/proj.vtproj', runs);
		const platform = lastPlatform!;
		expect(await claim('/p/proj.vtproj')).toBe(true);
		platform.moveFolder('/p', '/p2');
		if (copy) for (const p of DISK.paths) {
			platform.addDir(posix.dirname(p));
			platform.files.set(p, '');
		}
		if (gone) {
			for (const d of [...platform.dirs]) if (d.startsWith('/p2')) platform.dirs.delete(d);
			for (const f of [...platform.files.keys()]) if (f.startsWith('/p2/')) platform.files.delete(f);
		}
		return { ...opened, runs, copyPaths: copy ? DISK.paths : [] };
	}

	it.each([
		{ what: 'nothing at the old place', copy: false },
		{ what: 'a copy of the project put back at the old place', copy: true }
	])('work where the project file is now, with $what', async ({ copy }) => {
		const host = fakeHost();
		const { ctx, events, disk, runs, copyPaths } = await renamed(host, copy);
		expect(await deleteRun(ctx, runs[0])).toBe(true);
		expect(events).toEqual(['remove /p2/simulations/proj/r1/qliondat', 'remove /p2/simulations/proj/r1', 'save']);
		expect(disk.paths.filter((p) => p.startsWith('/p/'))).toEqual(copyPaths);
		expect(disk.paths.filter((p) => p.includes('/r1'))).toEqual(copyPaths.filter((p) => p.includes('/r1')));
		expect(runs).toEqual([run('r2')]);
		expect(await loadRun(ctx, runs[0])).toBe('/p2/simulations/proj/r2');
		expect(host.calls[0]).toEqual(['results_load', { path: '/p2/simulations/proj/r2', downsample: 1 }]);
	});

	it("say so, and change nothing, where the project file cannot be found any more (a copy at the old place stays untouched)", async () => {
		const host = fakeHost();
		const { ctx, events, disk, runs } = await renamed(host, true, true);
		const lost = 'The project file /p/proj.vtproj cannot be found: the project file this program has open is no longer there (its folder was removed or moved out of reach)';
		expect(await deleteRun(ctx, runs[0])).toBe(false);
		expect(await loadRun(ctx, runs[1])).toBeNull();
		expect(host.calls).toEqual([]);
		expect(events).toEqual([`message ${lost}`, `message ${lost}`]);
		expect(runs).toEqual([run('r1'), run('r2')]);
		expect(disk.paths).toEqual(DISK.paths);
	});
});

describe('Inspect', () => {
	it('opens the cache of the loaded run, then the preprocessor', async () => {
		const { ctx, events } = context();
		await inspectRun(ctx, '/p/simulations/proj/r1');
		expect(events).toEqual(['loadCache /p/simulations/proj/r1/.vtcache', 'navigate /preprocessor']);
	});

	it('does nothing before a load, and stays silently on a failed cache', async () => {
		const { ctx, events } = context();
		await inspectRun(ctx, null);
		await inspectRun(ctx, '/missing/r1');
		expect(events).toEqual(['loadCache /missing/r1/.vtcache']);
	});
});

describe('results store', () => {
	it('starts from the start values and empties every field when a load starts', async () => {
		const store = new ResultsStore(fakeHost('results_load').invoke);
		expect(store.metadata).toEqual(startMetadata());
		expect(Object.keys(store.metadata)).toEqual([
			'wavespeeds', 'coordinates', 'probe', 'defect', 'calibration', 'frequencies',
			'timegate', 'accuracy', 'maxOutput', 'samples', 'amplitude'
		]);
		store.side = [[0, 0, 1]];
		await expect(store.load('/x', 1)).rejects.toBe('Failed to find file, or file is invalid');
		expect([store.metadata, store.signal, store.top, store.side, store.front]).toEqual([{}, [], [], [], []]);
	});

	it('drops the answers that come while it holds no run: before any load and during one', async () => {
		const held: (() => void)[] = [];
		const store = new ResultsStore(async <T>(cmd: string) => {
			if (cmd === 'results_load') await new Promise<void>((r) => held.push(r));
			return (cmd === 'loaded_results_signal' ? [1, 2] : cmd === 'results_load' ? null : [[0, 0, 1]]) as T;
		});
		await Promise.all([store.loadSignal(30, 0), store.loadSide(0), store.loadMetadata()]);
		expect([store.loaded, store.signal, store.side, store.metadata]).toEqual([false, [], [], startMetadata()]);
		const loading = store.load('/p/simulations/proj/r1', 1);
		// a reload sent before the load's answer
		await store.loadFront(30);
		expect([store.loaded, store.front]).toEqual([false, []]);
		held.shift()!();
		await loading;
		await store.loadFront(30);
		expect([store.loaded, store.front]).toEqual([true, [[0, 0, 1]]]);
	});

	it('pairs an empty trace with an empty signal and keeps a field on a refused query', async () => {
		const store = new ResultsStore(async <T>(cmd: string) => {
			if (cmd === 'loaded_results_front') throw 'Invalid coordinates';
			return [] as T;
		});
		await store.load('/x', 1);
		store.front = [[1, 1, 1]];
		store.signal = [{ x: 0, y: 1 }];
		await store.loadSignal(30, 0);
		expect(store.signal).toEqual([]);
		await expect(store.loadFront(30.5)).rejects.toBe('Invalid coordinates');
		expect(store.front).toEqual([[1, 1, 1]]);
	});

	it('starts the view and the cursor at their start values', () => {
		const view = new ResultsView();
		expect([view.rectification, view.colorscale, view.downsampleEnabled, view.downsample, view.factor]).toEqual([
			'Fullwave',
			['rgb(250, 252, 254)', 'rgb(121, 175, 234)', 'rgb(23, 49, 151)', 'rgb(68, 160, 126)', 'rgb(250, 238, 24)', 'rgb(206, 117, 56)', 'rgb(141, 12, 29)'],
			false,
			20,
			1
		]);
		const c = new ResultsCursor();
		expect([c.x, c.y, c.z]).toEqual(['30', '0', '0']);
	});
});

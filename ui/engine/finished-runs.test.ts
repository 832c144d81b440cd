// Run folders whatever ended their run: a run whose engine finished is recorded by the project file
// that started it when that file is opened again, never cleared as a leftover, and never taken by
// another copy of the project; what runs remove is only what runs write.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { FakePlatform } from '$platform/fake-platform';
import { identity } from '$platform/fs';
import { recordRunsLeftUnrecorded, recordedLate, recordedWithoutSetUp } from './finished-runs';
import { ProjectData } from '$model/project.svelte';
import { Project, projectStore, type RunRecord, type SerializedTree } from './project';
import { forgetClaims, leaseRunFolder, recordedWithoutFolder, recordFinishedRuns, runFilesToRemove, runFolderState, runMarkText } from './run-folders';
import { SimulationRunner, runRecord } from './SimulationRunner.svelte';
import { savedPlate, settle, tree } from './testing';

const RUNS = '/w/simulations/Plate';
const RESULTS = ['utKorast-A.dat', 'utKorast-C.dat', 'utKorast.txt'];
const SETUP: SerializedTree = { Method_Mesh_Size_XStart: '[0,0,1]', Defect_Type: 'sdh' };

let platform: FakePlatform;
let save: ReturnType<typeof vi.fn>;
const records = () => projectStore.active.data.postprocessor;

beforeEach(() => {
	vi.useFakeTimers();
	vi.spyOn(console, 'error').mockImplementation(() => {});
	platform = savedPlate();
	platform.files.set('/w/Plate.vtproj', '{}');
	save = vi.spyOn(projectStore, 'save').mockResolvedValue(undefined) as unknown as ReturnType<typeof vi.fn>;
});
afterEach(() => vi.useRealTimers());

/** Lays out a run folder below the project's runs: its files, with a mark naming `project`. */
function runFolder(name: string, files: string[], project: string | null = 'Plate.vtproj', markedRun = name): string {
	const folder = `${RUNS}/${name}`;
	platform.addDir(folder);
	for (const f of files) platform.files.set(`${folder}/${f}`, 'left');
	if (project !== null) platform.files.set(`${folder}/.vtrun`, runMarkText(project, markedRun, SETUP, null));
	return folder;
}

const finished = ['qliondat', 'qlioncontrol', ...RESULTS];

describe('a finished run that was never recorded', () => {
	// Where the program or its page ended between the engine's end and the save that records the run.
	it.each<[string, string[]]>([
		['the engine wrote its whole result, the page had not seen its end', finished],
		['the engine had written its result but not yet ended', ['qliondat', 'qlioncontrol.part', ...RESULTS]],
		['the cache file was written, the save had not happened', [...finished, '.vtcache']],
		['a lock file left by the killed program', [...finished, '.vtlock', '.vtcache']]
	])('is recorded by its project file when that is opened: %s', async (_when, files) => {
		const folder = runFolder('r1', files);
		expect((await runFolderState('/w/Plate.vtproj', 'Plate', records(), 'r1')).kind).toBe('taken');
		await recordRunsLeftUnrecorded();
		expect(records()).toEqual([{ group: '', name: 'r1', dir: 'simulations/Plate/r1' }]);
		expect(save).toHaveBeenCalledTimes(1);
		expect(platform.logs).toEqual([{ message: recordedLate('r1'), level: 'info' }]);
		expect(platform.files.get(`${folder}/.vtcache`)).toBe(files.includes('.vtcache') ? 'left' : JSON.stringify(SETUP));
		expect(platform.files.has(`${folder}/.vtlock`)).toBe(false);
		expect(platform.runLocks.size).toBe(0);
		// Opened again: nothing more to record.
		await recordRunsLeftUnrecorded();
		expect(records()).toHaveLength(1);
	});

	// Its cache file is written from its mark; where that cannot be done the log says so.
	it.each<[string, () => void, string]>([
		[
			'its cache file cannot be written',
			() => {
				platform.hook = (cmd, a) => {
					if (cmd === 'plugin:fs|write_text_file' && a.path.endsWith('/.vtcache')) throw `failed to write ${a.path}: No space left on device`;
				};
			},
			`failed to write ${RUNS}/r1/.vtcache: No space left on device`
		],
		['its mark holds no set-up', () => platform.files.set(`${RUNS}/r1/.vtrun`, JSON.stringify({ project: 'Plate.vtproj', run: 'r1', setup: 7 })), 'its mark holds no set-up']
	])('is recorded without its cache where %s, and the log says so', async (_where, lay, why) => {
		const folder = runFolder('r1', finished);
		lay();
		await recordRunsLeftUnrecorded();
		expect(records()).toEqual([{ group: '', name: 'r1', dir: 'simulations/Plate/r1' }]);
		expect(platform.files.has(`${folder}/.vtcache`)).toBe(false);
		expect(platform.logs).toEqual([
			{ message: recordedLate('r1'), level: 'info' },
			{ message: recordedWithoutSetUp('r1', why), level: 'error' }
		]);
	});

	it("records a sweep's finished runs with their group, and a sweep run without identifier", async () => {
		runFolder('s/XStart0', finished, 'Plate.vtproj', 's/XStart0');
		runFolder('s/XStart1', ['qliondat', 'qlioncontrol'], 'Plate.vtproj', 's/XStart1');
		runFolder('flat', finished, 'Plate.vtproj', 'flat/');
		await recordRunsLeftUnrecorded();
		expect(records()).toEqual(
			expect.arrayContaining([
				{ group: 's', name: 'XStart0', dir: 'simulations/Plate/s/XStart0' },
				{ group: 'flat', name: '', dir: 'simulations/Plate/flat' }
			])
		);
		expect(records()).toHaveLength(2);
		expect(save).toHaveBeenCalledTimes(1);
	});

	it.each<[string, () => void]>([
		['its mark names a copy of the project that is there', () => runFolder('r1', finished, 'Plate-copy.vtproj')],
		['it has no mark (a run of an earlier version)', () => runFolder('r1', finished, null)],
		['its mark names another run (a folder copied)', () => runFolder('r1', finished, 'Plate.vtproj', 'r2')],
		['a running program holds it', () => platform.lockedElsewhere.add(runFolder('r1', finished))],
		['its engine was cut off', () => runFolder('r1', ['qliondat', 'qlioncontrol', 'utKorast-A.dat'])],
		['a record lists it already', () => {
			runFolder('r1', finished);
			records().push({ group: '', name: 'r1', dir: 'simulations/Plate/r1' });
		}]
	])('is not recorded here where %s', async (_where, lay) => {
		platform.files.set('/w/Plate-copy.vtproj', '{}');
		lay();
		const before = records().length;
		const disk = platform.below(RUNS);
		await recordRunsLeftUnrecorded();
		expect(records()).toHaveLength(before);
		expect(save).not.toHaveBeenCalled();
		expect(platform.below(RUNS)).toEqual(disk);
	});

	it('is recorded by a copy of the project once the file that started it is not there any more', async () => {
		runFolder('r1', finished, 'Gone.vtproj');
		await recordRunsLeftUnrecorded();
		expect(records()).toEqual([{ group: '', name: 'r1', dir: 'simulations/Plate/r1' }]);
	});

	it('is never cleared for a new run of its name, here or in a copy of the project', async () => {
		runFolder('r1', finished, 'Plate-copy.vtproj');
		platform.files.set('/w/Plate-copy.vtproj', '{}');
		const disk = platform.below(RUNS);
		const runner = new SimulationRunner();
		await runner.run('r1', tree());
		await settle();
		expect(platform.logs).toEqual([{ message: `Simulation r1 was not started: the run folder ${RUNS}/r1 already exists`, level: 'error' }]);
		expect(platform.below(RUNS)).toEqual(disk);
	});
});

describe("a finished run behind a link of the user's, which a copy of the project folder keeps", () => {
	// A copy of the whole project folder holds a file of the same name and a link at "simulations"
	// that leads to the same runs; only the mark's project folder tells whose run it is.
	it.each<[string, { linked: boolean; home: 'this' | 'the original' | null; file?: string }, boolean]>([
		['behind the link, its mark of this project folder', { linked: true, home: 'this' }, true],
		["behind the link, its mark of the original's folder", { linked: true, home: 'the original' }, false],
		["behind the link, its mark of the original's folder, whose file this copy does not have", { linked: true, home: 'the original', file: 'Gone.vtproj' }, false],
		['behind the link, its mark of an earlier version without a folder', { linked: true, home: null }, true],
		["in the folder copied whole, its mark of the original's folder", { linked: false, home: 'the original' }, true]
	])('%s', async (_where, { linked, home, file = 'Plate.vtproj' }, recorded) => {
		platform.addDir('/original');
		const ids = { this: await identity('/w'), 'the original': await identity('/original') };
		const runs = linked ? '/big/sims/Plate' : RUNS;
		if (linked) platform.links.set('/w/simulations', '/big/sims');
		platform.addDir(`${runs}/r1`);
		for (const f of finished) platform.files.set(`${runs}/r1/${f}`, 'left');
		platform.files.set(`${runs}/r1/.vtrun`, runMarkText(file, 'r1', SETUP, home === null ? null : ids[home]));
		await recordRunsLeftUnrecorded();
		expect(records()).toEqual(recorded ? [{ group: '', name: 'r1', dir: 'simulations/Plate/r1' }] : []);
		expect(save).toHaveBeenCalledTimes(recorded ? 1 : 0);
	});
});

describe('scans asked for while one is under way', () => {
	const RUNS_LEFT = ['a', 'b', 'c', 'd', 'e', 'f'];
	/** What the project file holds, as the last save wrote it. */
	let saved: RunRecord[] = [];

	/** The project replaced in the store as `loadCache` does (the same file, its runs and settings). */
	function setUpLoaded() {
		const { name, data } = projectStore.active;
		projectStore.active = new Project({ name, data: new ProjectData({ preprocessor: data.preprocessor, postprocessor: data.postprocessor }) });
	}

	/** The same file opened again, as `load` does: its project as the file holds it. */
	function openedAgain() {
		projectStore.active = new Project({ name: 'Plate', data: new ProjectData({ postprocessor: saved.map((r) => ({ ...r })) }) });
	}

	// Each case for every delay from 0 to 400 microtasks after the first scan began.
	it.each<[string, () => void]>([
		["a run's set-up loaded", setUpLoaded],
		['the project file opened again', openedAgain]
	])('record each run once: %s during the scan', async (_what, change) => {
		const twice: string[] = [];
		for (let delay = 0; delay <= 400; delay++) {
			platform = savedPlate();
			platform.files.set('/w/Plate.vtproj', '{}');
			saved = [];
			save.mockImplementation(async () => {
				saved = records().map((r) => ({ ...r }));
			});
			for (const name of RUNS_LEFT) runFolder(name, finished);
			const first = recordRunsLeftUnrecorded();
			for (let i = 0; i < delay; i++) await Promise.resolve();
			change();
			const second = recordRunsLeftUnrecorded();
			await Promise.all([first, second]);
			await settle();
			const names = records().map((r) => r.name).sort();
			const logged = platform.logs.map((l) => l.message).sort();
			if (names.join() !== RUNS_LEFT.join() || logged.join() !== RUNS_LEFT.map(recordedLate).join())
				twice.push(`${delay}: [${names.join()}], ${logged.length} logged`);
			forgetClaims();
		}
		expect(twice).toEqual([]);
	});

	it('asks the records again under the lock, so that two finds over one run list record each run once', async () => {
		const twice: string[] = [];
		for (let delay = 0; delay <= 400; delay += 3) {
			platform = savedPlate();
			for (const name of RUNS_LEFT) runFolder(name, finished);
			const list = records();
			const find = () => recordFinishedRuns('/w/Plate.vtproj', 'Plate', list, async (run) => void list.push(runRecord(run.mark.run, run.dir)));
			const first = find();
			for (let i = 0; i < delay; i++) await Promise.resolve();
			await Promise.all([first, find()]);
			if (list.length !== RUNS_LEFT.length) twice.push(`${delay}: [${list.map((r) => r.name).join()}]`);
		}
		expect(twice).toEqual([]);
	});
});

describe('a failed run cut off while its folder was being removed (its cache file written)', () => {
	const cut = ['qliondat', 'qlioncontrol', 'utKorast-C.dat', '.vtcache'];

	it('is a leftover to the project file that started it', async () => {
		runFolder('r1', cut);
		expect((await runFolderState('/w/Plate.vtproj', 'Plate', records(), 'r1')).kind).toBe('leftover');
	});

	it('is taken to a copy of the project, which could be the one that recorded it', async () => {
		runFolder('r1', cut, 'Plate-copy.vtproj');
		platform.files.set('/w/Plate-copy.vtproj', '{}');
		expect((await runFolderState('/w/Plate.vtproj', 'Plate', records(), 'r1')).kind).toBe('taken');
	});

	// A sweep's run lies in the sweep's folder, whose name the run dialog checks: nothing else lists,
	// records or deletes such a run, so only the sweep's next start can clear it.
	it.each<[string, string, string]>([
		['the project file that started it', 'Plate.vtproj', 'leftover'],
		['a copy of the project', 'Plate-copy.vtproj', 'taken']
	])("in a sweep's folder, is a leftover of the sweep only to the project file that started it: %s", async (_who, project, kind) => {
		platform.files.set('/w/Plate-copy.vtproj', '{}');
		runFolder('sw/XEnd400', cut, project);
		runFolder('sw/XEnd402', ['qliondat', '.vtlock'], project);
		expect((await runFolderState('/w/Plate.vtproj', 'Plate', records(), 'sw')).kind).toBe(kind);
	});

	// The host lists a folder in no particular order: whichever comes first, a removal cut off after
	// any of its steps leaves a folder that the project file which started the run can clear.
	it.each<[string, (names: string[]) => string[]]>([
		['in name order', (names) => [...names].sort()],
		['in reverse name order', (names) => [...names].sort().reverse()]
	])("leaves a leftover after every step of its folder's removal, listed %s", async (_order, order) => {
		const files = [...cut, '.vtrun'];
		const entries = order(files).map((name) => ({ name, isFile: true, isDirectory: false, isSymlink: false }));
		const removal = runFilesToRemove(entries);
		expect([...removal].sort()).toEqual([...files].sort());
		const states: string[] = [];
		for (let done = 0; done < removal.length; done++) {
			platform = savedPlate();
			platform.files.set('/w/Plate.vtproj', '{}');
			const folder = runFolder('r1', [], null);
			for (const name of removal.slice(done)) platform.files.set(`${folder}/${name}`, name === '.vtrun' ? runMarkText('Plate.vtproj', 'r1', SETUP, null) : 'left');
			states.push(`${removal.slice(done).join(' ')}: ${(await runFolderState('/w/Plate.vtproj', 'Plate', records(), 'r1')).kind}`);
		}
		expect(states).toEqual(removal.map((_, done) => `${removal.slice(done).join(' ')}: leftover`));
	});
});

describe('what a run removes is only what runs write', () => {
	it("keeps a file and an empty folder of the user's in a stopped run's folder, and the folder with them", async () => {
		const runner = new SimulationRunner();
		await runner.run('r1', tree());
		await settle();
		const folder = `${RUNS}/r1`;
		platform.files.set(`${folder}/notes.txt`, 'mine');
		platform.addDir(`${folder}/mine`);
		platform.files.set(`${folder}/qlioncontrol`, 'step 1 2\r\n');
		runner.stop();
		await settle();
		expect(runner.status).toBe('Stopped');
		expect(platform.below(folder)).toEqual([folder, `${folder}/mine`, `${folder}/notes.txt`]);
		expect(platform.runLocks.size).toBe(0);
	});

	it('takes a folder with a link that leads nowhere at its place for taken, at the name check and at the start alike', async () => {
		platform.addDir(RUNS);
		platform.links.set(`${RUNS}/r1`, '/nowhere');
		expect((await runFolderState('/w/Plate.vtproj', 'Plate', records(), 'r1')).kind).toBe('taken');
		const runner = new SimulationRunner();
		await runner.run('r1', tree());
		await settle();
		expect(platform.logs).toEqual([
			{ message: `Simulation r1 was not started: ${RUNS}/r1 is a link that leads nowhere, so the run folder ${RUNS}/r1 cannot be made`, level: 'error' }
		]);
		expect(platform.links.get(`${RUNS}/r1`)).toBe('/nowhere');
	});
});

describe('a recorded run whose folder was removed by hand', () => {
	it('holds its name at the name check and at the start alike, which says why, and is never recorded twice', async () => {
		const record = { group: '', name: 'r1', dir: 'simulations/Plate/r1' };
		records().push(record);
		platform.addDir(RUNS);
		expect((await runFolderState('/w/Plate.vtproj', 'Plate', records(), 'r1')).kind).toBe('taken');
		const runner = new SimulationRunner();
		await runner.run('r1', tree());
		await settle();
		expect(platform.logs).toEqual([{ message: `Simulation r1 was not started: ${recordedWithoutFolder('r1', `${RUNS}/r1`)}`, level: 'error' }]);
		expect(platform.below(RUNS)).toEqual([RUNS]);
		expect(records()).toEqual([record]);
	});
});

describe('the lease of a run folder', () => {
	it('holds the name for this program from its first moment, so that a start losing the race cannot let it go', async () => {
		// Both asked for in the same moment: the second must see the first's claim, not only the
		// host's lock (which a sweep's group lets go of before its folder is removed).
		const first = leaseRunFolder('/w/Plate.vtproj', 'Plate', [], 's', { group: true });
		const second = leaseRunFolder('/w/Plate.vtproj', 'Plate', [], 's', { group: true });
		await expect(second.ready).rejects.toThrow(`The run folder ${RUNS}/s already exists`);
		await first.ready;
		await first.unlock();
		expect(platform.runLocks.size).toBe(0);
		// Unlocked but still held by this program: its folder is no leftover for anyone here.
		expect((await runFolderState('/w/Plate.vtproj', 'Plate', records(), 's')).kind).toBe('taken');
		await first.release();
		expect((await runFolderState('/w/Plate.vtproj', 'Plate', records(), 's')).kind).toBe('leftover');
		forgetClaims();
	});
});

// @vitest-environment jsdom
// A Load with the cursor's reloads running, as on the results page: the host calls per load.
import { flushSync } from 'svelte';
import { afterEach, describe, expect, it } from 'vitest';
import { FakePlatform } from '$platform/fake-platform';
import { exists, identity, lockRunFolder, readDir, readTextFile, realPath, remove, runFolderLocked, unlockRunFolder } from '$platform/fs';
import { basename, dirname, join } from '$platform/path';
import { removeFakeBridge } from '$platform/testing';
import { loadRun, type ActionContext } from './actions';
import { startMetadata } from './metadata';
import { followCursor, ResultsCursor, ResultsStore, ResultsView } from './state.svelte';

const META = {
	...startMetadata(),
	coordinates: { x: { start: 0, end: 60, increment: 4 }, y: { start: -30, end: 30, increment: 1 } },
	samples: 4001
};

/** A host that answers after a turn of the event loop, as the real one does, and records the calls. */
function fakeHost() {
	const calls: [string, Record<string, unknown> | undefined][] = [];
	let fail: string | null = null;
	const invoke = async <T>(cmd: string, args?: Record<string, unknown>): Promise<T> => {
		calls.push([cmd, args]);
		await new Promise((r) => setTimeout(r, 1));
		if (cmd === fail) throw 'Invalid coordinates';
		const answers: Record<string, unknown> = {
			results_load: null,
			loaded_results_metadata: META,
			loaded_results_top: [[0, 0, -1]],
			loaded_results_signal: [0.5, Number(args?.x ?? 0)],
			loaded_results_side: [[0, Number(args?.y ?? 0), 1]],
			loaded_results_front: [[Number(args?.x ?? 0), 0, 2]]
		};
		return answers[cmd] as T;
	};
	return { calls, invoke, failing: (cmd: string | null) => (fail = cmd) };
}

afterEach(() => removeFakeBridge());

function page() {
	new FakePlatform({ files: { '/p/proj.vtproj': '' } });
	const host = fakeHost();
	const store = new ResultsStore(host.invoke);
	const cursor = new ResultsCursor();
	const view = new ResultsView();
	const ctx: ActionContext = {
		store,
		view,
		cursor,
		project: { activePath: '/p/proj.vtproj', active: { name: 'proj', data: { postprocessor: [] } }, save: async () => {}, loadCache: async () => {}, locate: async () => '/p/proj.vtproj' },
		platform: {
			// The platform's own commands, as the results page binds them, over the stand-in.
			...{ join, dirname, basename, realPath, identity, exists, list: readDir, read: (p: string) => readTextFile(p) },
			remove: (p, recursive) => remove(p, { recursive }),
			lock: (p) => lockRunFolder(p),
			unlock: (p) => unlockRunFolder(p),
			locked: (p) => runFolderLocked(p),
			sep: '/',
			message: async () => {},
			navigate: async () => {},
			logError: () => undefined
		}
	};
	const stop = followCursor(store, cursor);
	/** Lets the reloads that a cursor change started run, and their answers come. */
	const settle = async () => {
		flushSync();
		await new Promise((r) => setTimeout(r, 20));
	};
	/** The calls of the results commands since `from`, by name, with their arguments. */
	const since = (from: number) => host.calls.slice(from).map(([cmd, args]) => (args === undefined ? cmd : `${cmd} ${JSON.stringify(args)}`));
	return { host, store, cursor, view, ctx, stop, settle, since };
}

const RUN = { group: '', name: 'r1', dir: 'simulations/proj/r1' };
const ONCE_AT_THE_MIDDLE = [
	'results_load',
	'loaded_results_metadata',
	'loaded_results_top',
	'loaded_results_signal {"x":28,"y":0}',
	'loaded_results_side {"y":0}',
	'loaded_results_front {"x":28}'
];

describe('host calls per load', () => {
	it.each([
		{ factor: 'without downsampling', enabled: false, z: '2000', cursor: ['30', '0'] },
		{ factor: 'at factor 20', enabled: true, z: '100', cursor: ['30', '0'] },
		{ factor: 'with the cursor already at the middle', enabled: false, z: '2000', cursor: ['28', '0'] },
		{ factor: 'with the cursor moved off the old grid', enabled: true, z: '100', cursor: ['7', '-3'] }
	])('a first load $factor asks each plot once, at the middle, and the top once', async ({ enabled, z, cursor: [x, y] }) => {
		const p = page();
		p.view.downsampleEnabled = enabled;
		p.cursor.x = x;
		p.cursor.y = y;
		await p.settle();
		const from = p.host.calls.length;
		expect(await loadRun(p.ctx, RUN)).not.toBeNull();
		await p.settle();
		expect(p.since(from).map((c) => c.replace(/^results_load .*/, 'results_load'))).toEqual(ONCE_AT_THE_MIDDLE);
		expect([p.cursor.x, p.cursor.y, p.cursor.z]).toEqual(['28', '0', z]);
		expect([p.store.signal, p.store.side, p.store.front]).toEqual([
			[{ x: 0, y: 0.5 }, { x: 1, y: 28 }],
			[[0, 0, 1]],
			[[28, 0, 2]]
		]);
		p.stop();
	});

	it('loads in a row each ask once; cursor moves after a load ask what they change, a move back included', async () => {
		const p = page();
		await p.settle();
		for (let k = 0; k < 3; k++) {
			const from = p.host.calls.length;
			await loadRun(p.ctx, RUN);
			await p.settle();
			expect(p.since(from).map((c) => c.replace(/^results_load .*/, 'results_load'))).toEqual(ONCE_AT_THE_MIDDLE);
		}
		let from = p.host.calls.length;
		p.cursor.x = '32';
		await p.settle();
		p.cursor.x = '28';
		await p.settle();
		expect(p.since(from)).toEqual([
			'loaded_results_signal {"x":32,"y":0}',
			'loaded_results_front {"x":32}',
			'loaded_results_signal {"x":28,"y":0}',
			'loaded_results_front {"x":28}'
		]);
		expect(p.store.front).toEqual([[28, 0, 2]]);
		// the page opened again over the same load: its data is there, nothing is asked
		p.stop();
		from = p.host.calls.length;
		const again = followCursor(p.store, p.cursor);
		await p.settle();
		expect(p.since(from)).toEqual([]);
		again();
	});

	it('asks again where the query failed, and asks every position before a run is held', async () => {
		const p = page();
		await p.settle();
		let from = p.host.calls.length;
		p.cursor.x = '31';
		await p.settle();
		p.cursor.x = '30';
		await p.settle();
		expect(p.since(from).filter((c) => c.startsWith('loaded_results_front'))).toEqual(['loaded_results_front {"x":31}', 'loaded_results_front {"x":30}']);
		await loadRun(p.ctx, RUN);
		await p.settle();
		from = p.host.calls.length;
		p.host.failing('loaded_results_side');
		p.cursor.y = '1';
		await p.settle();
		p.host.failing(null);
		p.cursor.y = '0';
		await p.settle();
		p.cursor.y = '1';
		await p.settle();
		expect(p.since(from).filter((c) => c.startsWith('loaded_results_side'))).toEqual([
			'loaded_results_side {"y":1}',
			'loaded_results_side {"y":0}',
			'loaded_results_side {"y":1}'
		]);
		expect(p.store.side).toEqual([[0, 1, 1]]);
		p.stop();
	});
});

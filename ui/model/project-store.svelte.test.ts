// @vitest-environment jsdom
import { flushSync } from 'svelte';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { FakePlatform } from '$platform/fake-platform';
import { removeFakeBridge } from '$platform/testing';
import fixture from './fixtures/default-tree.json';
import { BooleanParameter, NumberParameter, SelectParameter } from './nodes.svelte';
import { ParameterTree } from './parameter-tree';
import { ProjectStore, openElsewhereText } from './project-store.svelte';
import type { RunRecord } from './project.svelte';

const FOLDER = '/work/plates';
const PLATE = `${FOLDER}/Plate.vtproj`;
const OTHER = `${FOLDER}/Other.vtproj`;

/** The project file of a default project named `name`, written out by hand. */
function defaultFileText(name: string, tree: [string, string][] = fixture.serialized as [string, string][]): string {
	const treeLines = tree.map(([k, v]) => `            "${k}": "${v}"`).join(',\n');
	return [
		'{',
		`    "name": "${name}",`,
		'    "data": {',
		'        "tree": {',
		treeLines,
		'        },',
		'        "preprocessor": {',
		'            "accuracy": "1",',
		'            "binary": "Qlion6",',
		'            "parametric": {',
		'                "enabled": false,',
		'                "processes": 1',
		'            },',
		'            "viewport": {',
		'                "origin": true,',
		'                "axes": true,',
		'                "grid": true',
		'            }',
		'        },',
		'        "postprocessor": []',
		'    }',
		'}'
	].join('\n');
}

function fileWith(data: Record<string, unknown>, name: unknown = 'Plate'): string {
	return JSON.stringify({ name, data });
}

/** A deferred promise, to hold a platform command back until the test lets it go. */
function gate(): { promise: Promise<void>; open: () => void } {
	let open!: () => void;
	const promise = new Promise<void>((resolve) => (open = resolve));
	return { promise, open };
}

let fs: FakePlatform;
let store: ProjectStore;

beforeEach(() => {
	fs = new FakePlatform({ dirs: [FOLDER] });
	store = new ProjectStore();
});
afterEach(() => removeFakeBridge());

describe('a new project', () => {
	it('starts untitled and cannot be saved before it has a path', async () => {
		expect(store.active.name).toBe('Untitled Project');
		expect(store.activePath).toBeNull();
		await expect(store.save()).rejects.toBe('Project has no path set');
		expect(fs.writes).toEqual([]);
	});

	it('saveAs writes the file byte for byte under the name from the path, then save writes it again', async () => {
		await store.saveAs(PLATE);
		expect(fs.read(PLATE)).toBe(defaultFileText('Plate'));
		expect([store.active.name, store.activePath]).toEqual(['Plate', PLATE]);
		await store.save();
		expect(fs.writes.map((w) => w.path)).toEqual([PLATE, PLATE]);
		expect(fs.read(PLATE)).toBe(defaultFileText('Plate'));
		await store.load(PLATE);
		await store.save();
		expect(fs.read(PLATE)).toBe(defaultFileText('Plate'));
	});

	it.each([
		['a path without the extension', `${FOLDER}/Plate`, `${FOLDER}/Plate.vtproj`, 'Plate'],
		['another extension', `${FOLDER}/Plate.json`, `${FOLDER}/Plate.json.vtproj`, 'Plate.json'],
		['an upper-case extension', `${FOLDER}/Plate.VTPROJ`, `${FOLDER}/Plate.VTPROJ.vtproj`, 'Plate.VTPROJ'],
		['a bare extension', `${FOLDER}/.vtproj`, `${FOLDER}/.vtproj.vtproj`, '.vtproj']
	])('saveAs with %s saves a file that opens again', async (_, given, written, name) => {
		await store.saveAs(given);
		expect([store.active.name, store.activePath]).toEqual([name, written]);
		expect(fs.read(written)).toBe(defaultFileText(name));
		await store.load(written);
		expect(store.active.name).toBe(name);
	});

	it('new replaces a saved project by a fresh untitled one', async () => {
		await store.saveAs(PLATE);
		const before = store.active;
		store.active.data.tree.findChildByPattern<NumberParameter>('Method:Mesh:Size:XEnd').value = 40;
		await store.new();
		expect(store.active).not.toBe(before);
		expect([store.active.name, store.activePath]).toEqual(['Untitled Project', null]);
		expect(ParameterTree.serialize(store.active.data.tree)).toEqual(Object.fromEntries(fixture.serialized));
		expect(store.active.data.postprocessor).toEqual([]);
		expect(store.active.data.preprocessor.parametric.enabled).toBe(false);
	});
});

describe('save, load and save again', () => {
	it('gives the same text, with the settings and the run list as held', async () => {
		const records = [
			{ group: '', name: 'r1', dir: 'simulations/Plate/r1' },
			// Read from an older file: other key order and a key of its own, kept as they are.
			{ dir: 'simulations/Plate/sweep/a', name: 'a', group: 'sweep', note: 'kept' },
			{ group: 'odd', name: 'q"\\\u0007é😀', dir: 'simulations\\Plate\\odd\\q' }
		];
		const tree = ParameterTree.serialize(ParameterTree.new());
		tree.Method_Mesh_Size_XStart = '[0.30000000000000004,1e+21,1.5e-7]';
		tree.Defect_Specification_Variant = '19';
		tree.Method_Calibration_Type = '7';
		fs.files.set(
			PLATE,
			fileWith({
				tree,
				preprocessor: {
					grid: 'ignored',
					viewport: { grid: false, axes: true, origin: false },
					parametric: { processes: '4', enabled: true },
					binary: 'QuellionLight',
					accuracy: '5'
				},
				postprocessor: records,
				extra: 'dropped'
			})
		);
		await store.load(PLATE);
		await store.save();
		const first = fs.read(PLATE)!;
		await store.load(PLATE);
		await store.save();
		expect(fs.read(PLATE)).toBe(first);

		const saved = JSON.parse(first);
		expect(Object.keys(saved)).toEqual(['name', 'data']);
		expect(Object.keys(saved.data)).toEqual(['tree', 'preprocessor', 'postprocessor']);
		expect(saved.data.tree).toEqual(tree);
		expect(JSON.stringify(saved.data.preprocessor)).toBe(
			'{"accuracy":"5","binary":"QuellionLight","parametric":{"enabled":true,"processes":"4"},"viewport":{"origin":false,"axes":true,"grid":false}}'
		);
		expect(saved.data.postprocessor).toEqual(records);
		expect(Object.keys(saved.data.postprocessor[1])).toEqual(['dir', 'name', 'group', 'note']);
		expect(first).toContain('"name": "q\\"\\\\\\u0007é😀"');
		expect(first).toContain('"Method_Mesh_Size_XStart": "[0.30000000000000004,1e+21,1.5e-7]"');
	});

	it('fills in settings that a file lacks or holds in another type, and a missing run list', async () => {
		fs.files.set(
			PLATE,
			fileWith({ tree: {}, preprocessor: { accuracy: 3, parametric: { enabled: 'yes', processes: 2 }, viewport: null } })
		);
		await store.load(PLATE);
		const s = store.active.data.preprocessor;
		expect([s.accuracy, s.binary, s.parametric.enabled, s.parametric.processes]).toEqual(['1', 'Qlion6', false, 2]);
		expect([s.viewport.origin, s.viewport.axes, s.viewport.grid]).toEqual([true, true, true]);
		expect(store.active.data.postprocessor).toEqual([]);
		fs.files.set(PLATE, fileWith({ tree: {} }));
		await store.load(PLATE);
		await store.save();
		expect(fs.read(PLATE)).toBe(defaultFileText('Plate'));
	});

	it('load of a partial tree gives the default tree with that leaf changed', async () => {
		fs.files.set(PLATE, fileWith({ tree: { Method_Mesh_Size_XStart: '[10,20,5]' } }));
		await store.load(PLATE);
		const leaf = store.active.data.tree.findChildByPattern<NumberParameter>('Method:Mesh:Size:XStart');
		expect([leaf.value, leaf.end, leaf.increment]).toEqual([10, 20, 5]);
		const expected = Object.fromEntries(fixture.serialized);
		expected.Method_Mesh_Size_XStart = '[10,20,5]';
		expect(ParameterTree.serialize(store.active.data.tree)).toEqual(expected);
		expect([store.active.name, store.activePath]).toEqual(['Plate', PLATE]);
	});
});

describe('loadCache', () => {
	it('replaces only the tree, and save then writes the cached set-up', async () => {
		await store.saveAs(PLATE);
		const run: RunRecord = { group: '', name: 'r1', dir: 'simulations/Plate/r1' };
		store.active.data.postprocessor.push(run);
		store.active.data.preprocessor.accuracy = '3';
		const { preprocessor, postprocessor } = store.active.data;
		const before = store.active;
		const cache = `${FOLDER}/simulations/Plate/r1/.vtcache`;
		const cached = ParameterTree.serialize(ParameterTree.new());
		cached.Defect_Position_X = '[12,12,1]';
		fs.files.set(cache, JSON.stringify(cached));

		await store.loadCache(cache);
		expect(store.active).not.toBe(before);
		expect(store.active.name).toBe('Plate');
		expect(store.activePath).toBe(PLATE);
		expect(store.active.data.preprocessor).toBe(preprocessor);
		expect(store.active.data.postprocessor).toEqual([run]);
		expect(store.active.data.postprocessor).toBe(postprocessor);
		expect(store.active.data.tree.findChildByPattern<NumberParameter>('Defect:Position:X').value).toBe(12);
		expect(fs.read(PLATE)).toBe(defaultFileText('Plate')); // nothing written yet

		await store.save();
		const saved = JSON.parse(fs.read(PLATE)!);
		expect(saved.data.tree).toEqual(cached);
		expect(saved.data.preprocessor.accuracy).toBe('3');
		expect(saved.data.postprocessor).toEqual([run]);
	});
});

describe('failures leave the store as it was', () => {
	const validFile = fileWith({ tree: {} });
	type Case = [name: string, arrange: (s: ProjectStore) => void, act: (s: ProjectStore) => Promise<void>, error: string | RegExp];
	const cases: Case[] = [
		['save without an active project', (s) => (s.active = null as never), (s) => s.save(), 'No active project'],
		['saveAs without an active project', (s) => (s.active = null as never), (s) => s.saveAs(PLATE), 'No active project'],
		['save without a tree', (s) => (s.active.data.tree = null as never), (s) => s.save(), 'No tree data is loaded'],
		['saveAs without a tree', (s) => (s.active.data.tree = null as never), (s) => s.saveAs(PLATE), 'No tree data is loaded'],
		['saveAs into a missing folder', () => {}, (s) => s.saveAs('/work/nowhere/Other.vtproj'), 'Invalid path'],
		['saveAs of a bare file name', () => {}, (s) => s.saveAs('Other.vtproj'), 'Invalid path'],
		['saveAs of a folder path', () => {}, (s) => s.saveAs(`${FOLDER}/`), 'Invalid path'],
		['saveAs below a file', () => {}, (s) => s.saveAs(`${PLATE}/Other.vtproj`), `failed to write ${PLATE}/Other.vtproj: Not a directory`],
		['a failed write of save', () => (fs.hook = failWrites), (s) => s.save(), 'Disk full'],
		['a failed write of saveAs', () => (fs.hook = failWrites), (s) => s.saveAs(`${FOLDER}/Other.vtproj`), 'Disk full'],
		['saveAs onto a file another running program has open', () => fs.claimedElsewhere.add(OTHER), (s) => s.saveAs(OTHER), openElsewhereText(OTHER)],
		['load of a file another running program has open', () => (put(fileWith({ tree: {} })), fs.claimedElsewhere.add(OTHER)), (s) => s.load(OTHER), openElsewhereText(OTHER)],
		['save with an empty number', (s) => (leaf(s).end = null), (s) => s.save(), 'Cannot save Method_Mesh_Size_XEnd: its end is empty'],
		['saveAs with a non-finite number', (s) => (leaf(s).value = Infinity), (s) => s.saveAs(`${FOLDER}/Other.vtproj`), 'Cannot save Method_Mesh_Size_XEnd: its value is not a finite number'],
		['load of a missing file', () => {}, (s) => s.load(`${FOLDER}/Missing.vtproj`), 'File does not exist or is not a valid project file'],
		['load of a json file', () => fs.files.set(`${FOLDER}/P.json`, validFile), (s) => s.load(`${FOLDER}/P.json`), 'File does not exist or is not a valid project file'],
		['load of an upper-case extension', () => fs.files.set(`${FOLDER}/P.VTPROJ`, validFile), (s) => s.load(`${FOLDER}/P.VTPROJ`), 'File does not exist or is not a valid project file'],
		['load of a path without extension', () => fs.files.set(`${FOLDER}/P`, validFile), (s) => s.load(`${FOLDER}/P`), 'File does not exist or is not a valid project file'],
		['load of a file that is not JSON', () => put('{"name": "P",'), (s) => s.load(OTHER), /JSON/],
		['load of an unknown tree key', () => put(fileWith({ tree: { Method_Nope: '1' } })), (s) => s.load(OTHER), 'Could not find child node Nope'],
		['load of a key below a leaf', () => put(fileWith({ tree: { Method_Material_Density_X: '1' } })), (s) => s.load(OTHER), 'Could not find children of node Density'],
		['load of a value its leaf cannot take', () => put(fileWith({ tree: { Method_Mesh_Size_XEnd: '60' } })), (s) => s.load(OTHER), 'Value of Method_Mesh_Size_XEnd is not an array of three numbers: 60'],
		['loadCache of a missing file', () => {}, (s) => s.loadCache(`${FOLDER}/r/.vtcache`), 'File does not exist'],
		['loadCache of a file that is not JSON', () => put('[1,'), (s) => s.loadCache(OTHER), /JSON/],
		['loadCache of a list', () => put('["Method_Mesh_Size_XEnd"]'), (s) => s.loadCache(OTHER), 'The set-up data is not a JSON object'],
		['loadCache of an unknown key', () => put('{"Defect_Shape":"1"}'), (s) => s.loadCache(OTHER), 'Could not find child node Shape']
	];

	// Files that try to reach outside the project folder, or that lack what the pages build on.
	const hostile: [string, unknown, Record<string, unknown>, string][] = [
		['a name that climbs out', '../../etc', { tree: {} }, 'The project name "../../etc" is not a plain folder name'],
		['a name with a separator', 'a/b', { tree: {} }, 'The project name "a/b" is not a plain folder name'],
		['a name with a backslash', 'a\\b', { tree: {} }, 'The project name "a\\b" is not a plain folder name'],
		['an empty name', '', { tree: {} }, 'The project name "" is not a plain folder name'],
		['the name "."', '.', { tree: {} }, 'The project name "." is not a plain folder name'],
		['the name ".."', '..', { tree: {} }, 'The project name ".." is not a plain folder name'],
		['a name that is no text', 42, { tree: {} }, 'The project file has no name'],
		// Bytes, not characters: 128 of "é" take 256.
		['a name longer than a folder name can be', 'é'.repeat(128), { tree: {} }, `The project name "${'é'.repeat(128)}" is too long to name its runs folder: it has 256 bytes, and a file name holds at most 255`],
		['no tree', 'P', {}, 'The project file holds no set-up tree'],
		['a tree that is a list', 'P', { tree: [] }, 'The project file holds no set-up tree'],
		['a run list that is no list', 'P', { tree: {}, postprocessor: { dir: 'x' } }, 'The run list of the project file is not a list'],
		['a run record that is no record', 'P', { tree: {}, postprocessor: ['simulations/P/r'] }, 'Run record 1 of the project file has no folder'],
		['a run record without a folder', 'P', { tree: {}, postprocessor: [runAt('a'), { group: '', name: 'r' }] }, 'Run record 2 of the project file has no folder'],
		...['/etc', '\\\\server\\share', 'C:\\Users', 'c:x', '..', 'simulations/../../x', 'simulations\\P\\..\\..\\..', 'simulations/P/..', '', '.', './/.'].map(
			(dir): [string, unknown, Record<string, unknown>, string] => [
				`a run folder "${dir}"`,
				'P',
				{ tree: {}, postprocessor: [runAt('simulations/P/ok'), runAt(dir)] },
				`Run folder "${dir}" lies outside the project folder`
			]
		)
	];
	for (const [what, name, data, error] of hostile) {
		cases.push([`load of a file with ${what}`, () => put(JSON.stringify({ name, data })), (s) => s.load(OTHER), error]);
	}
	cases.push(['load of a file that holds a list', () => put('[]'), (s) => s.load(OTHER), 'The project file holds no project']);

	it.each(cases)('%s', async (_, arrange, act, error) => {
		await store.saveAs(PLATE);
		leaf(store).value = 50;
		arrange(store);
		const active = store.active;
		const state = active ? [active.name, active.data, active.data.tree, active.data.preprocessor, active.data.postprocessor] : null;
		const files = new Map(fs.files);
		const writes = fs.writes.length;
		const value = active?.data.tree ? leaf(store).value : undefined;

		const outcome = act(store);
		if (typeof error === 'string') await expect(outcome).rejects.toBe(error);
		else await expect(outcome).rejects.toMatch(error);

		expect(store.active).toBe(active);
		if (active) expect([active.name, active.data, active.data.tree, active.data.preprocessor, active.data.postprocessor]).toEqual(state);
		expect(store.activePath).toBe(PLATE);
		expect(fs.files).toEqual(files);
		expect(fs.writes).toHaveLength(writes);
		if (active?.data.tree) expect(leaf(store).value).toBe(value);
		// The file still open here is the one claimed; a claim the failure made was given back.
		expect(fs.claims).toEqual(new Map([[PLATE, 1]]));
	});
});

describe('the claim on the project file', () => {
	it('follows the active file through saveAs, load and new', async () => {
		put(fileWith({ tree: {} }, 'Other'));
		const held = () => Object.fromEntries(fs.claims);
		await store.saveAs(PLATE);
		expect(held()).toEqual({ [PLATE]: 1 });
		await store.save();
		await store.load(PLATE); // the same file again
		expect(held()).toEqual({ [PLATE]: 1 });
		await store.load(OTHER);
		expect(held()).toEqual({ [OTHER]: 1 });
		await store.saveAs(PLATE);
		expect(held()).toEqual({ [PLATE]: 1 });
		await store.new();
		expect(held()).toEqual({});
	});

	it('is not needed where none can be made: the project opens and saves as before', async () => {
		put(fileWith({ tree: {} }, 'Other'));
		fs.unclaimable.add(OTHER);
		await store.saveAs(PLATE);
		await store.load(OTHER);
		expect([store.active.name, store.activePath]).toEqual(['Other', OTHER]);
		await store.save();
		await store.saveAs(PLATE);
		expect(Object.fromEntries(fs.claims)).toEqual({ [PLATE]: 1 });
	});
});

describe('a project file reached through a link', () => {
	// The file's own folder holds its runs, however the file is reached: a link at the file's own
	// name is followed to the file; a link to a folder on the way leads to that very folder anyway.
	const cases: { what: string; links: Record<string, string>; opened: string; active: string }[] = [
		{ what: 'a link in another folder', links: { '/desk/Plate.vtproj': PLATE }, opened: '/desk/Plate.vtproj', active: PLATE },
		{ what: 'a relative link', links: { '/desk/Plate.vtproj': '../work/plates/Plate.vtproj' }, opened: '/desk/Plate.vtproj', active: PLATE },
		{ what: 'a link of another name', links: { '/desk/Mine.vtproj': PLATE }, opened: '/desk/Mine.vtproj', active: PLATE },
		{ what: 'a link to a link', links: { '/desk/Plate.vtproj': '/desk/via.vtproj', '/desk/via.vtproj': PLATE }, opened: '/desk/Plate.vtproj', active: PLATE },
		{ what: 'a link to its folder', links: { '/desk/plates': FOLDER }, opened: '/desk/plates/Plate.vtproj', active: '/desk/plates/Plate.vtproj' },
		{ what: 'its own path', links: {}, opened: PLATE, active: PLATE }
	];
	it.each(cases)('opened through $what, is the file itself, saved there', async ({ links, opened, active }) => {
		fs = new FakePlatform({ dirs: [FOLDER, '/desk'], links });
		fs.files.set(PLATE, fileWith({ tree: {} }, 'Plate'));
		await store.load(opened);
		expect(store.activePath).toBe(active);
		store.active.data.postprocessor.push(runAt('simulations/Plate/h1', 'h1'));
		await store.save();
		expect(JSON.parse(fs.read(PLATE)!).data.postprocessor.map((r: RunRecord) => r.name)).toEqual(['h1']);
		expect(Object.fromEntries(fs.links)).toEqual(links);
		expect([...fs.claims.keys()]).toEqual([PLATE]);
	});
	it('saved as onto a link, is the file it leads to; onto a link that leads nowhere, the file made there', async () => {
		fs = new FakePlatform({ dirs: [FOLDER, '/desk'], links: { '/desk/Plate.vtproj': PLATE, '/desk/Gone.vtproj': '/nowhere/Gone.vtproj' } });
		fs.files.set(PLATE, 'an older save');
		await store.saveAs('/desk/Plate.vtproj');
		expect([store.active.name, store.activePath]).toEqual(['Plate', PLATE]);
		await store.saveAs('/desk/Gone.vtproj');
		expect(store.activePath).toBe('/desk/Gone.vtproj');
	});
});

describe('a project folder renamed while the project is open', () => {
	const MOVED = '/work/moved/Plate.vtproj';

	it('saves into the moved file, whose path becomes the active one; a copy under the old name stays as it is', async () => {
		await store.saveAs(PLATE);
		fs.moveFolder(FOLDER, '/work/moved');
		fs.addDir(FOLDER);
		fs.files.set(PLATE, 'the copy');
		fs.claimedElsewhere.add(PLATE);
		store.active.data.postprocessor.push(runAt('simulations/Plate/r1', 'r1'));
		await store.save();
		expect(fs.read(PLATE)).toBe('the copy');
		expect(JSON.parse(fs.read(MOVED)!).data.postprocessor.map((r: RunRecord) => r.name)).toEqual(['r1']);
		expect(store.activePath).toBe(MOVED);
		// The claim is let go by the path it has now.
		await store.new();
		expect(fs.claims.size).toBe(0);
		expect(fs.files.has('/work/moved/.Plate.vtproj.lock')).toBe(false);
	});

	it('learns the new path when asked where the file is, and says when it has gone', async () => {
		await store.saveAs(PLATE);
		expect(await store.locate()).toBe(PLATE);
		fs.moveFolder(FOLDER, '/work/moved');
		expect(await store.locate()).toBe(MOVED);
		expect(store.activePath).toBe(MOVED);
		for (const p of fs.below('/work/moved')) (fs.dirs.delete(p), fs.files.delete(p));
		await expect(store.locate()).rejects.toMatch('cannot be found');
		await expect(store.save()).rejects.toMatch('no longer there');
	});
});

describe('overlapping saves', () => {
	it('write one after the other, each with the project as it is at its turn', async () => {
		await store.saveAs(PLATE);
		const held: { open: () => void; promise: Promise<void> }[] = [];
		const started: string[] = [];
		fs.hook = (cmd, args) => {
			if (!isWrite(cmd)) return;
			started.push(JSON.parse(args.contents).data.postprocessor.map((r: RunRecord) => r.name).join(','));
			const g = gate();
			held.push(g);
			return g.promise;
		};
		const list = store.active.data.postprocessor;
		list.push(runAt('simulations/Plate/s/a', 'a'));
		const first = store.save();
		list.push(runAt('simulations/Plate/s/b', 'b'));
		const second = store.save();
		await tick();
		expect(started).toEqual(['a,b']); // the second has not started while the first is writing
		list.push(runAt('simulations/Plate/s/c', 'c'));
		held[0].open();
		await first;
		await tick();
		expect(started).toEqual(['a,b', 'a,b,c']);
		held[1].open();
		await second;
		expect(JSON.parse(fs.read(PLATE)!).data.postprocessor.map((r: RunRecord) => r.name)).toEqual(['a', 'b', 'c']);
	});

	it('a save called while saveAs writes goes to the new file after it', async () => {
		await store.saveAs(PLATE);
		const g = gate();
		fs.hook = (cmd) => (isWrite(cmd) ? g.promise : undefined);
		const other = `${FOLDER}/Other.vtproj`;
		const saveAs = store.saveAs(other);
		const save = store.save();
		store.active.data.preprocessor.accuracy = '4';
		g.open();
		await Promise.all([saveAs, save]);
		expect(fs.writes.map((w) => w.path)).toEqual([PLATE, other, other]);
		expect(JSON.parse(fs.read(other)!).data.preprocessor.accuracy).toBe('4');
		expect(fs.read(PLATE)).toBe(defaultFileText('Plate'));
	});

	it('a failed save does not stop the ones after it', async () => {
		await store.saveAs(PLATE);
		let fail = true;
		fs.hook = (cmd) => {
			if (isWrite(cmd) && fail) {
				fail = false;
				throw 'Disk full';
			}
		};
		const results = await Promise.allSettled([store.save(), store.save()]);
		expect(results.map((r) => r.status)).toEqual(['rejected', 'fulfilled']);
	});
});

it('lets readers follow the active project, its path and its run list', async () => {
	const seen: string[] = [];
	const stop = $effect.root(() => {
		$effect(() => {
			seen.push(`${store.active.name}|${store.activePath}|${store.active.data.postprocessor.length}`);
		});
	});
	flushSync();
	await store.saveAs(PLATE);
	flushSync();
	store.active.data.postprocessor.push(runAt('simulations/Plate/r1'));
	flushSync();
	store.active.data.postprocessor.splice(0, 1);
	flushSync();
	await store.new();
	flushSync();
	stop();
	expect(seen).toEqual([
		'Untitled Project|null|0',
		`Plate|${PLATE}|0`,
		`Plate|${PLATE}|1`,
		`Plate|${PLATE}|0`,
		'Untitled Project|null|0'
	]);
});

it('uses the platform separator and path commands', async () => {
	fs = new FakePlatform({ sep: '\\', dirs: ['C:\\Work'] });
	store = new ProjectStore();
	await store.saveAs('C:\\Work\\Plate');
	expect([store.active.name, store.activePath]).toEqual(['Plate', 'C:\\Work\\Plate.vtproj']);
	store.active.data.postprocessor.push(runAt('simulations\\Plate\\r1'));
	await store.save();
	await store.load('C:\\Work\\Plate.vtproj');
	expect(store.active.data.postprocessor[0].dir).toBe('simulations\\Plate\\r1');
	expect(store.active.data.tree.findChildByPattern<BooleanParameter>('Transmitter:ShapeandElements:AutoNumElements').value).toBe(true);
	expect(store.active.data.tree.findChildByPattern<SelectParameter>('Defect:Specification:Variant').value).toBe(1);
});

function put(text: string): void {
	fs.files.set(OTHER, text);
	fs.files.set(`${FOLDER}/Other.vtcache`, text);
}

function runAt(dir: string, name = 'r'): RunRecord {
	return { group: '', name, dir };
}

function leaf(s: ProjectStore): NumberParameter {
	return s.active.data.tree.findChildByPattern<NumberParameter>('Method:Mesh:Size:XEnd');
}

/** A write of a file: a save writes the file it has claimed (wherever that is now), Save As a new one. */
function isWrite(cmd: string): boolean {
	return cmd === 'plugin:fs|write_text_file' || cmd === 'plugin:fs|write_claimed_file';
}

function failWrites(cmd: string): void {
	if (isWrite(cmd)) throw 'Disk full';
}

function tick(): Promise<void> {
	return new Promise((resolve) => setTimeout(resolve, 0));
}

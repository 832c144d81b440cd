import { afterEach, describe, expect, it } from 'vitest';
import { invoke } from './core';
import { FakePlatform } from './fake-platform';
import { BaseDirectory, exists, lockRunFolder, mkdir, readTextFile, remove, runFolderLocked, unlockRunFolder, writeTextFile } from './fs';
import { atRoot, comparable, expected, treeAt, type Cases } from './host-cases.js';
import table from './host-cases.json';
import { basename, dirname, extname, join } from './path';
import { removeFakeBridge } from './testing';

afterEach(() => removeFakeBridge());

// The same cases run against the host in tests/e2e/host-cases.test.mjs.
describe('the stand-in platform answers as the host does', () => {
	const all = table as unknown as Cases;
	it.each(all.cases.map((c, i) => [c.name, c, i] as const))('%s', async (_name, c, i) => {
		const root = `/home/user/cases/${i}`;
		const tree = treeAt(all, c, root, (...p) => [...p].join('/'));
		const platform = new FakePlatform({ dirs: [root, ...tree.dirs], links: Object.fromEntries(tree.links) });
		for (const [path, text] of tree.files) platform.put(path, text);
		for (const [path, bytes] of tree.bytes) platform.put(path, Uint8Array.from(bytes));
		const outcomes = [];
		for (const step of c.steps) {
			const outcome = await invoke(step.cmd, atRoot(step.args, root)).then(
				(value) => ({ ok: true, value: comparable(step.cmd, value) }),
				(error) => ({ ok: false, error: String(error) })
			);
			outcomes.push({ step: step.cmd, ...outcome });
		}
		expect(outcomes).toEqual(c.steps.map((s) => ({ step: s.cmd, ...expected(s, root) })));
		expect(platform.bridge.calls).toHaveLength(c.steps.length);
	});
});

describe('the stand-in platform', () => {
	it('writes into existing folders only, reads back and removes', async () => {
		const fs = new FakePlatform({ dirs: ['/p'] });
		await expect(writeTextFile('/p/a/b.txt', 'x')).rejects.toBe('failed to write /p/a/b.txt: No such file or directory');
		await mkdir('/p/a/c', { recursive: true });
		await writeTextFile('/p/a/b.txt', 'x');
		expect(await readTextFile('/p/a/b.txt')).toBe('x');
		expect([await exists('/p/a'), await exists('/p/a/c'), await exists('/p/z')]).toEqual([true, true, false]);
		await expect(remove('/p/a')).rejects.toBe('failed to remove /p/a: Directory not empty');
		await remove('/p/a', { recursive: true });
		expect([await exists('/p/a/b.txt'), await exists('/p/a'), await exists('/p')]).toEqual([false, false, true]);
		expect(fs.writes).toEqual([{ path: '/p/a/b.txt', contents: 'x' }]);
	});

	it('resolves base folders, skips a byte-order mark and lets a hook fail a command', async () => {
		const fs = new FakePlatform({ files: { '/home/user/Documents/Veltrano/probes.json': '\uFEFF[]' } });
		expect(await readTextFile('Veltrano/probes.json', { baseDir: BaseDirectory.Document })).toBe('[]');
		fs.hook = (cmd) => {
			if (cmd === 'plugin:fs|read_text_file') throw 'Permission denied (os error 13)';
		};
		await expect(readTextFile('/home/user/Documents/Veltrano/probes.json')).rejects.toBe('Permission denied (os error 13)');
	});

	it('locks a run folder once, as the host does, with its lock file in it while held', async () => {
		const fs = new FakePlatform({ dirs: ['/p/r1', '/p/r2'] });
		fs.lockedElsewhere.add('/p/r2');
		expect([await lockRunFolder('/p/r1'), await lockRunFolder('/p/r1'), await lockRunFolder('/p/r2'), await lockRunFolder('/p/none')]).toEqual([true, false, false, null]);
		expect([await runFolderLocked('/p/r1'), await runFolderLocked('/p/r2'), await runFolderLocked('/p/none')]).toEqual([true, true, false]);
		expect(fs.read('/p/r1/.vtlock')).toBe('');
		await unlockRunFolder('/p/r1');
		await unlockRunFolder('/p/r2');
		expect([await runFolderLocked('/p/r1'), await runFolderLocked('/p/r2'), await exists('/p/r1/.vtlock')]).toEqual([false, true, false]);
	});

	it.each([
		['/', ['/a', 'b', 'c.vtproj'], '/a/b/c.vtproj', '/a/b', 'vtproj'],
		['\\', ['C:\\a', 'b', 'c.vtproj'], 'C:\\a\\b\\c.vtproj', 'C:\\a\\b', 'vtproj']
	] as const)('answers path commands with separator %s', async (sep, parts, joined, folder, ext) => {
		new FakePlatform({ sep });
		const path = await join(...parts);
		expect([path, await dirname(path), await extname(path), await basename(path, '.vtproj')]).toEqual([joined, folder, ext, 'c']);
		await expect(extname(folder)).rejects.toMatch(/^Couldn't get the extension of /);
	});
});

// How the page modules name each other: a module of another subsystem folder through that folder's
// alias, a module of the same folder (or of its subfolders) by a relative path that stays inside it.
import { readdirSync, readFileSync } from 'node:fs';
import { dirname, join, posix, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { describe, expect, it } from 'vitest';
import config from '../svelte.config.js';

const HERE = fileURLToPath(import.meta.url);
const UI = resolve(dirname(HERE), '..');

/** Alias → folder of ui/, as svelte.config.js declares them. */
const ALIASES: Record<string, string> = config.kit?.alias ?? {};

/** Module specifiers of a source: static and dynamic imports, re-exports and mocked modules. */
function specifiers(source: string): string[] {
	const found = source.matchAll(/(?:\bfrom|\bimport|\bvi\.(?:mock|doMock|unmock|importActual))\s*\(?\s*(['"])([^'"\n]+)\1/g);
	return [...found].map((m) => m[2]);
}

/**
 * What breaks the rule in `source`, the text of `file` (relative to ui/, with '/'): each import as
 * "file: specifier" with how it should name the module.
 */
function breaks(file: string, source: string, aliases: Record<string, string>): [string, string][] {
	const folders = new Map(Object.entries(aliases).map(([alias, folder]) => [folder, alias]));
	const own = file.split('/')[0];
	const found: [string, string][] = [];
	for (const spec of specifiers(source)) {
		if (spec.startsWith('.')) {
			const target = posix.normalize(posix.join(posix.dirname(file), spec)).split('/')[0];
			const alias = folders.get(target);
			if (target !== own && alias !== undefined) found.push([`${file}: ${spec}`, `through ${alias}`]);
		} else {
			const alias = Object.keys(aliases).find((a) => spec === a || spec.startsWith(`${a}/`));
			if (alias !== undefined && aliases[alias] === own) found.push([`${file}: ${spec}`, 'relatively']);
		}
	}
	return found;
}

/** The page sources and tests under ui/, relative to it with '/'; not this file, whose cases break the rule. */
function sources(): string[] {
	const folders = [...Object.values(ALIASES), 'src'];
	const walk = (dir: string): string[] =>
		readdirSync(join(UI, dir), { withFileTypes: true }).flatMap((e) => {
			const path = `${dir}/${e.name}`;
			if (e.isDirectory()) return walk(path);
			return /\.(ts|js|svelte)$/.test(e.name) && join(UI, path) !== HERE ? [path] : [];
		});
	return folders.flatMap(walk);
}

describe('import paths between the page folders', () => {
	it.each([
		['another folder, relatively', 'rules/summary.ts', "import { NumberParameter } from '../model';", [['rules/summary.ts: ../model', 'through $model']]],
		['a module deep in another folder, relatively', 'results/actions.ts', "import type { RunRecord } from '../model/project.svelte';", [['results/actions.ts: ../model/project.svelte', 'through $model']]],
		['a re-export', 'app/frame.ts', "export { settle } from '../engine/testing';", [['app/frame.ts: ../engine/testing', 'through $engine']]],
		['a mocked module', 'results/x.test.ts', "vi.mock('../setup-view/state.svelte', () => ({}));", [['results/x.test.ts: ../setup-view/state.svelte', 'through $setup-view']]],
		['a dynamic import', 'results/x.test.ts', "const m = await import('../platform/core');", [['results/x.test.ts: ../platform/core', 'through $platform']]],
		['its own folder through its alias', 'results/units.ts', "import { keys } from '$results/keys';", [['results/units.ts: $results/keys', 'relatively']]],
		['its own folder through the bare alias', 'app/frame.ts', "import { help } from '$appframe';", [['app/frame.ts: $appframe', 'relatively']]],
		['a subfolder up to its own folder', 'setup-view/shapes/CrackPlane.svelte', "\timport { keepEqual } from '../scene-model';\n\timport { sep } from '$platform/path';", []],
		['a route: its styles, the kit and a folder', 'src/routes/+layout.svelte', "\timport '../app.css';\n\timport { goto } from '$app/navigation';\n\timport AppLayout from '$appframe/AppLayout.svelte';", []],
		['packages and its own folder', 'engine/close.ts', "import { posix } from 'node:path';\nimport { untrack } from 'svelte';\nimport { x } from './project';", []]
	])('%s', (_case, file, source, expected) => {
		expect(breaks(file, source, ALIASES)).toEqual(expected);
	});

	it('holds in every page source and test', () => {
		const files = sources();
		expect(files).toContain('rules/summary.ts');
		expect(files).toContain('src/routes/+layout.svelte');
		const found = files.flatMap((f) => breaks(f, readFileSync(join(UI, f), 'utf8'), ALIASES));
		expect(found).toEqual([]);
	});
});

// The cases of ui/platform/host-cases.json against the real host: the page tests' stand-in
// platform answers the same cases (ui/platform/fake-platform.test.ts), so a difference between
// the two fails one of them. Each case's tree is laid out in a folder of its own below the bench's
// home folder.
import assert from 'node:assert/strict';
import { mkdirSync, mkdtempSync, readFileSync, realpathSync, symlinkSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { describe, it } from 'node:test';
import { pathToFileURL } from 'node:url';
import { invoke, repoRoot, useProgram } from './harness.mjs';

const { atRoot, comparable, expected, treeAt } = await import(pathToFileURL(path.join(repoRoot, 'ui', 'platform', 'host-cases.js')).href);
const table = JSON.parse(readFileSync(path.join(repoRoot, 'ui', 'platform', 'host-cases.json'), 'utf8'));

describe('the host answers the cases of the stand-in platform', () => {
	const session = useProgram();
	let base;

	table.cases.forEach((c, i) => {
		it(c.name, async () => {
			// The bench's home may lie behind a link (/tmp): its real path is what the host answers.
			base ??= realpathSync(mkdtempSync(path.join(session.bench.home, 'cases-')));
			const root = path.join(base, String(i));
			const tree = treeAt(table, c, root, path.join);
			mkdirSync(root);
			for (const d of tree.dirs) mkdirSync(d, { recursive: true });
			for (const [file, text] of tree.files) writeFileSync(file, text);
			for (const [file, bytes] of tree.bytes) writeFileSync(file, Buffer.from(bytes));
			for (const [link, target] of tree.links) symlinkSync(target, link);
			const outcomes = [];
			for (const step of c.steps) {
				const outcome = await invoke(session.browser, step.cmd, atRoot(step.args, root));
				outcomes.push({ step: step.cmd, ...(outcome.ok ? { ok: true, value: comparable(step.cmd, outcome.value) } : outcome) });
			}
			assert.deepEqual(outcomes, c.steps.map((s) => ({ step: s.cmd, ...expected(s, root) })));
		});
	});
});

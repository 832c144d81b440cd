// How a runner reads the cases of host-cases.json, the same for the stand-in (vitest) and for the
// host (tests/e2e/host-cases.test.mjs): plain JavaScript, so that both can import it.

/**
 * @typedef {{ cmd: string, args: Record<string, unknown>, answer?: unknown, error?: string }} Step
 * @typedef {{ dirs?: string[], files?: Record<string, string>, bytes?: Record<string, number[]>, links?: Record<string, string> }} Tree
 * @typedef {{ name: string, tree: string | Tree, steps: Step[] }} Case
 * @typedef {{ trees: Record<string, Tree>, cases: Case[] }} Cases
 * @typedef {{ ok: true, value: unknown } | { ok: false, error: string }} Outcome
 */

/**
 * The value with every "<root>" in its texts replaced by `root`.
 * @template T
 * @param {T} value
 * @param {string} root
 * @returns {T}
 */
export function atRoot(value, root) {
	if (typeof value === 'string') return /** @type {T} */ (value.replaceAll('<root>', root));
	if (Array.isArray(value)) return /** @type {T} */ (value.map((v) => atRoot(v, root)));
	if (value !== null && typeof value === 'object')
		return /** @type {T} */ (Object.fromEntries(Object.entries(value).map(([k, v]) => [k, atRoot(v, root)])));
	return value;
}

/**
 * The case's tree, its paths joined to `root` with `join` and "<root>" in link targets replaced.
 * @param {Cases} all
 * @param {Case} c
 * @param {string} root
 * @param {(...parts: string[]) => string} join
 */
export function treeAt(all, c, root, join) {
	/** @type {Tree} */
	const tree = typeof c.tree === 'string' ? all.trees[c.tree] : c.tree;
	/** @param {Record<string, any> | undefined} entries */
	const placed = (entries) => Object.entries(entries ?? {}).map(([p, v]) => /** @type {[string, any]} */ ([join(root, p), atRoot(v, root)]));
	return {
		dirs: (tree.dirs ?? []).map((d) => join(root, d)),
		files: placed(tree.files),
		bytes: placed(tree.bytes),
		links: placed(tree.links)
	};
}

/**
 * What the step should come to, as the runner compares it.
 * @param {Step} step
 * @param {string} root
 * @returns {Outcome}
 */
export function expected(step, root) {
	return 'answer' in step ? { ok: true, value: comparable(step.cmd, atRoot(step.answer, root)) } : { ok: false, error: atRoot(step.error ?? '', root) };
}

/**
 * An answer as it is compared: a folder's entries in name order (the host lists them in no
 * particular one), undefined as null.
 * @param {string} cmd
 * @param {unknown} answer
 */
export function comparable(cmd, answer) {
	if (cmd === 'plugin:fs|read_dir' && Array.isArray(answer)) return [...answer].sort((a, b) => (a.name < b.name ? -1 : a.name > b.name ? 1 : 0));
	return answer === undefined ? null : answer;
}

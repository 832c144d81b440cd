// Where a project is written and who has it open: "Save project as" through the host's real
// chooser, answered with X key presses, asks about the very file it then writes, whatever dots the
// typed name holds; and a project file open in one running program is refused by a second one
// until the first has gone, even by a kill.
import assert from 'node:assert/strict';
import { mkdirSync, mkdtempSync, readFileSync, readdirSync, rmSync, writeFileSync } from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { after, before, describe, it } from 'node:test';
import { WAIT, close, repoRoot, startBench } from './harness.mjs';
import { centre, closeMenus, fileMenu, waitForCentreName } from './app-window-helpers.mjs';
import { closeWith, keysTo, useNativeDialogs, waitForNativeWindow } from './native-dialogs.mjs';
import { processesOn, waitFor } from './journey-helpers.mjs';

const SHOTS = path.join(repoRoot, 'tests', 'e2e', 'artifacts', 'project-files');
const TITLE = 'Save project as';

/** A project file as an earlier session left it: one run recorded. */
function projectText(name) {
	return JSON.stringify(
		{
			name,
			data: {
				tree: {},
				preprocessor: { accuracy: '3', binary: 'Qlion6', parametric: { enabled: false, processes: 1 }, viewport: { origin: true, axes: true, grid: true } },
				postprocessor: [{ group: '', name: 'r1', dir: `simulations/${name}/r1` }]
			}
		},
		null,
		4
	);
}

const messages = (b) =>
	b.execute(() => window.__veltranoProbe.dialogs.calls.filter((c) => c.cmd === 'plugin:dialog|message').map((c) => c.args.message));

describe('"Save project as" through the real chooser', { timeout: 300000 }, () => {
	let bench;
	let b;
	let dir;
	const read = (name) => readFileSync(path.join(dir, name), 'utf8');

	before(async () => {
		mkdirSync(SHOTS, { recursive: true });
		dir = mkdtempSync(path.join(os.tmpdir(), 'veltrano-save-as-'));
		for (const name of ['Block 2.5mm', 'Weld v1.2']) writeFileSync(path.join(dir, `${name}.vtproj`), projectText(name));
		bench = await startBench();
		b = await bench.launch();
	});
	after(async () => {
		if (b) await close(b);
		await bench?.stop();
		rmSync(dir, { recursive: true, force: true });
	});

	/** File > Save project as, the whole path typed into the chooser's name box, then Return. */
	async function typeInChooser(typed) {
		await useNativeDialogs(b);
		await fileMenu(b, 'save-project-as');
		const chooser = await waitForNativeWindow(bench.display, TITLE);
		await keysTo(bench.display, chooser, [{ type: path.join(dir, typed) }]);
		await closeWith(bench.display, TITLE, chooser);
		return chooser;
	}

	// A name with a dot of its own got no ".vtproj" from the chooser, so the chooser asked nothing,
	// and the pages then wrote the existing "<name>.vtproj" without a question.
	for (const [typed, answer] of [
		['Block 2.5mm', 'Escape'],
		['Weld v1.2', 'alt+o']
	]) {
		it(`asks before it replaces "${typed}.vtproj" when "${typed}" is typed, and ${answer === 'Escape' ? 'keeps it on Cancel' : 'replaces it on OK'}`, async () => {
			await fileMenu(b, 'new-project');
			await closeMenus(b);
			await waitForCentreName(b, 'Untitled Project');
			const before = read(`${typed}.vtproj`);
			const chooser = await typeInChooser(typed);
			const question = await waitForNativeWindow(bench.display, TITLE, WAIT, [chooser]);
			await bench.screenshot(b, `project-files/replace-${typed.replace(/\W+/g, '-')}`);
			await closeWith(bench.display, TITLE, question, answer);
			await closeMenus(b);
			if (answer === 'Escape') {
				// Nothing written: the file keeps its runs, the project stays untitled.
				await new Promise((r) => setTimeout(r, 500));
				assert.equal(read(`${typed}.vtproj`), before);
				assert.deepEqual((await centre(b))?.text, 'Untitled Project');
			} else {
				await waitForCentreName(b, typed);
				const written = JSON.parse(read(`${typed}.vtproj`));
				assert.equal(written.name, typed);
				assert.deepEqual(written.data.postprocessor, []);
			}
			assert.deepEqual(readdirSync(dir).filter((f) => !f.startsWith('.')).sort(), ['Block 2.5mm.vtproj', 'Weld v1.2.vtproj']);
		});
	}

	it('writes "Plate.vtproj" when "Plate.VTPROJ" is typed: the file that opens again as a project', async () => {
		await fileMenu(b, 'new-project');
		await closeMenus(b);
		await typeInChooser('Plate.VTPROJ');
		await closeMenus(b);
		await waitForCentreName(b, 'Plate');
		assert.equal(JSON.parse(read('Plate.vtproj')).name, 'Plate');
		assert.deepEqual(readdirSync(dir).filter((f) => !f.startsWith('.')).sort(), ['Block 2.5mm.vtproj', 'Plate.vtproj', 'Weld v1.2.vtproj']);
		assert.deepEqual(await messages(b), []);
	});
});

describe('one running program per project', { timeout: 300000 }, () => {
	let first;
	let second;
	let b1;
	let b2;
	let dir;
	let file;
	const refused = () => `The project file is open in another running program: ${file}`;

	before(async () => {
		dir = mkdtempSync(path.join(os.tmpdir(), 'veltrano-claim-'));
		file = path.join(dir, 'Plate.vtproj');
		writeFileSync(file, projectText('Plate'));
		first = await startBench();
		second = await startBench();
		b1 = await first.launch();
		b2 = await second.launch();
	});
	after(async () => {
		for (const b of [b1, b2]) await close(b).catch(() => {});
		await first?.stop();
		await second?.stop();
		rmSync(dir, { recursive: true, force: true });
	});

	it('refuses to open or save onto a project another running program has open, until that program is killed', async () => {
		await fileMenu(b1, 'open-project', file);
		await closeMenus(b1);
		await waitForCentreName(b1, 'Plate');
		const text = readFileSync(file, 'utf8');

		await fileMenu(b2, 'open-project', file);
		await closeMenus(b2);
		await fileMenu(b2, 'save-project-as', file);
		await closeMenus(b2);
		await b2.waitUntil(async () => (await messages(b2)).length === 2, { timeout: WAIT, timeoutMsg: 'no message box said why' });
		assert.deepEqual(await messages(b2), [refused(), refused()]);
		assert.equal((await centre(b2))?.text, 'Untitled Project');
		assert.equal(readFileSync(file, 'utf8'), text);

		// The first program ends without a word: its claim ends with it.
		const [program] = processesOn(first.display, ['veltrano']);
		assert.ok(program, 'the first program is not running');
		process.kill(program.pid, 'SIGKILL');
		await waitFor(() => processesOn(first.display, ['veltrano']).length === 0, WAIT, () => 'the first program is still running');
		await close(b1).catch(() => {});
		b1 = undefined;

		await fileMenu(b2, 'open-project', file);
		await closeMenus(b2);
		await waitForCentreName(b2, 'Plate');
		assert.equal((await messages(b2)).length, 2);
	});
});

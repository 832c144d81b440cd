// Where a project is written and who has it open: "Save project as" through the host's real
// chooser, answered with X key presses, asks about the very file it then writes, whatever dots the
// typed name holds; and a project file open in one running program is refused by a second one
// until the first has gone, even by a kill.
import assert from 'node:assert/strict';
import { mkdirSync, readFileSync, readdirSync, renameSync, rmSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { before, describe, it } from 'node:test';
import { WAIT, close, repoRoot, useProgram } from './harness.mjs';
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
	const session = useProgram({ folder: 'veltrano-save-as-' });
	let bench;
	let b;
	let dir;
	const read = (name) => readFileSync(path.join(dir, name), 'utf8');

	before(() => {
		mkdirSync(SHOTS, { recursive: true });
		({ bench, browser: b, folder: dir } = session);
		for (const name of ['Block 2.5mm', 'Weld v1.2']) writeFileSync(path.join(dir, `${name}.vtproj`), projectText(name));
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

	// The chooser starts in the Documents folder, or in the home folder on an account without one,
	// with an empty name box: what is typed after the name box's end is the whole name. A missing
	// Documents folder was proposed as the name "Documents".
	for (const [what, documents] of [
		['in the Documents folder', true],
		['in the home folder when there is no Documents folder', false]
	]) {
		it(`starts ${what}, proposing no name`, async () => {
			const docs = path.join(bench.home, 'Documents');
			await fileMenu(b, 'new-project');
			await closeMenus(b);
			if (documents) mkdirSync(docs, { recursive: true });
			else rmSync(docs, { recursive: true, force: true });
			try {
				await useNativeDialogs(b);
				await fileMenu(b, 'save-project-as');
				const chooser = await waitForNativeWindow(bench.display, TITLE);
				await keysTo(bench.display, chooser, [{ key: 'End' }, { type: 'Fresh' }]);
				await bench.screenshot(b, `project-files/save-as-start-${documents ? 'documents' : 'home'}`);
				await closeWith(bench.display, TITLE, chooser);
				await closeMenus(b);
				await waitForCentreName(b, 'Fresh', WAIT);
				const folder = documents ? docs : bench.home;
				assert.deepEqual(readdirSync(folder).filter((f) => f.endsWith('.vtproj')), ['Fresh.vtproj']);
				assert.equal(JSON.parse(readFileSync(path.join(folder, 'Fresh.vtproj'), 'utf8')).name, 'Fresh');
				rmSync(path.join(folder, 'Fresh.vtproj'));
			} finally {
				mkdirSync(docs, { recursive: true });
			}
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

	// A 240-character name is a 247-byte file name, which the file system takes; the write's
	// temporary file beside it used to be longer than any name may be.
	it('saves a project under a 240-character name and opens it again', async () => {
		const name = 'L'.repeat(240);
		await b.execute(() => {
			window.__veltranoProbe.dialogs.passThrough = false; // the path is answered for the chooser
		});
		await fileMenu(b, 'new-project');
		await closeMenus(b);
		await waitForCentreName(b, 'Untitled Project');
		await fileMenu(b, 'save-project-as', path.join(dir, name));
		await closeMenus(b);
		await waitForCentreName(b, name, 30000);
		assert.deepEqual(await messages(b), []);
		assert.equal(JSON.parse(read(`${name}.vtproj`)).name, name);
		await fileMenu(b, 'new-project');
		await closeMenus(b);
		await waitForCentreName(b, 'Untitled Project');
		await fileMenu(b, 'open-project', path.join(dir, `${name}.vtproj`));
		await closeMenus(b);
		await waitForCentreName(b, name, 30000);
		assert.deepEqual(await messages(b), []);
		assert.deepEqual(readdirSync(dir).filter((f) => f.endsWith('.tmp')), []);
	});
});

describe('one running program per project', { timeout: 300000 }, () => {
	const one = useProgram({ folder: 'veltrano-claim-' });
	const two = useProgram({ folder: one });
	let first;
	let b1;
	let b2;
	let dir;
	let file;
	const refused = () => `The project file is open in another running program: ${file}`;

	before(() => {
		({ bench: first, browser: b1, folder: dir } = one);
		({ browser: b2 } = two);
		file = path.join(dir, 'Plate.vtproj');
		writeFileSync(file, projectText('Plate'));
	});

	it('refuses to open or save onto a project another running program has open, until that program is killed', async () => {
		await fileMenu(b1, 'open-project', file);
		await closeMenus(b1);
		await waitForCentreName(b1, 'Plate');
		const text = readFileSync(file, 'utf8');

		// The probe answers the dialogs in turn, the refusal's message box too: the Save As waits
		// for the Open's refusal, so that its chooser is the one that takes the second answer.
		await fileMenu(b2, 'open-project', file);
		await closeMenus(b2);
		await b2.waitUntil(async () => (await messages(b2)).length === 1, { timeout: WAIT, timeoutMsg: 'no message box said why the open was refused' });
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
		await waitFor(() => processesOn(first.display, ['veltrano']), (left) => left.length === 0, 'the first program is still running');
		await close(b1).catch(() => {});
		b1 = one.browser = undefined;

		await fileMenu(b2, 'open-project', file);
		await closeMenus(b2);
		await waitForCentreName(b2, 'Plate');
		assert.equal((await messages(b2)).length, 2);
	});
});

// The folder of the open project renamed: this program opens it again at the new path (its own
// claim, found by the lock file itself), a second program is still refused, and once the first
// lets it go (New) the second opens it.
describe('a project whose folder was renamed while it was open', { timeout: 300000 }, () => {
	const one = useProgram({ folder: 'veltrano-moved-' });
	const two = useProgram({ folder: one });
	let b1;
	let b2;
	let dir;

	before(() => {
		({ browser: b1, folder: dir } = one);
		({ browser: b2 } = two);
		mkdirSync(path.join(dir, 'A'));
		writeFileSync(path.join(dir, 'A', 'Plate.vtproj'), projectText('Plate'));
	});

	it('opens it at the new path, refuses it to a second program, and lets it go on New', async () => {
		await fileMenu(b1, 'open-project', path.join(dir, 'A', 'Plate.vtproj'));
		await closeMenus(b1);
		await waitForCentreName(b1, 'Plate');
		renameSync(path.join(dir, 'A'), path.join(dir, 'B'));
		const moved = path.join(dir, 'B', 'Plate.vtproj');
		writeFileSync(moved, projectText('Plate B')); // so that the title bar tells the opening at the new path

		await fileMenu(b1, 'open-project', moved);
		await closeMenus(b1);
		await b1.waitUntil(async () => (await messages(b1)).length > 0 || (await centre(b1))?.text === 'Plate B', {
			timeout: 60000,
			timeoutMsg: 'the project did not open at its new path'
		});
		assert.deepEqual(await messages(b1), []);

		await fileMenu(b2, 'open-project', moved);
		await closeMenus(b2);
		await b2.waitUntil(async () => (await messages(b2)).length === 1, { timeout: 60000, timeoutMsg: 'no message box said why' });
		assert.deepEqual(await messages(b2), [`The project file is open in another running program: ${moved}`]);
		assert.equal((await centre(b2))?.text, 'Untitled Project');

		await fileMenu(b1, 'new-project');
		await closeMenus(b1);
		await waitForCentreName(b1, 'Untitled Project');
		await fileMenu(b2, 'open-project', moved);
		await closeMenus(b2);
		await waitForCentreName(b2, 'Plate B', 30000);
		assert.equal((await messages(b2)).length, 1);
	});
});

// The preprocessor page in the real program: the tree editor, the validation summary, presets,
// single runs and sweeps with the stand-in engine, stopping a run, and the console window.
import assert from 'node:assert/strict';
import { existsSync, mkdirSync, mkdtempSync, readFileSync, readdirSync, rmSync, writeFileSync } from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { after, before, describe, it } from 'node:test';
import { ORIGIN, WAIT, invoke, useProgram } from './harness.mjs';
import {
	boxValue,
	button,
	expandTo,
	listenToLog,
	nameMessages,
	nameRun,
	saveProjectAs,
	setBox,
	waitForDialog,
	waitForDialogClosed,
	waitForIdle,
	waitForLog
} from './preprocessor-helpers.mjs';

// The engine waits this long after every scan position, so that a run can be stopped (652
// positions of the default scan take about two seconds).
process.env.VELTRANO_ENGINE_STEP_MS = '3';

const FORMAT = 'The simulation name can only contain letters a-Z or A-Z, 0-9, _ and -';
const EXISTS = 'A simulation with identical name already exists';
const RESULT_FILES = ['qliondat', 'utKorast.txt', 'utKorast-C.dat', 'utKorast-A.dat', '.vtcache'];

describe('the preprocessor page', () => {
	const session = useProgram();
	let dir;
	let projectFile;
	const b = () => session.browser;
	const shot = (name) => session.bench.screenshot(b(), name);
	const project = () => JSON.parse(readFileSync(projectFile, 'utf8'));
	const runFolder = (...names) => path.join(dir, 'simulations', 'Plate', ...names);
	const records = () => project().data.postprocessor;

	before(async () => {
		dir = mkdtempSync(path.join(os.tmpdir(), 'veltrano-pre-'));
		projectFile = path.join(dir, 'Plate.vtproj');
		await listenToLog(b());
	});
	after(() => rmSync(dir, { recursive: true, force: true }));

	it('shows a fresh project as four collapsed branches beside the summary', async () => {
		const headers = await b().execute(() =>
			[...document.querySelectorAll('[data-header]')].map((h) => [h.closest('[data-path]').dataset.path, h.getAttribute('aria-expanded')])
		);
		assert.deepEqual(headers, [
			['Method', 'false'],
			['Transmitter', 'false'],
			['Receiver', 'false'],
			['Defect', 'false']
		]);
		assert.equal(await button(b(), 'Validation errors: none').isExisting(), true);
		assert.equal(await button(b(), 'start simulation').isEnabled(), false);
		await shot('preprocessor-collapsed');
	});

	it('outlines an invalid value and counts it in the summary', async () => {
		const input = await setBox(b(), 'Transmitter:Spectrum:Frequency', '13');
		await b().waitUntil(async () => (await input.getAttribute('aria-invalid')) === 'true', { timeout: WAIT });
		await button(b(), 'Validation errors: 1').waitForExist({ timeout: WAIT });
		await expandTo(b(), 'Transmitter:ShapeandElements:X');
		await shot('preprocessor-invalid-value');
		await setBox(b(), 'Transmitter:Spectrum:Frequency', '1.250');
		await button(b(), 'Validation errors: none').waitForExist({ timeout: WAIT });
		assert.equal(await boxValue(b(), 'Transmitter:Spectrum:Frequency'), '1.250'); // kept as typed
		assert.equal(await input.getAttribute('aria-invalid'), null);
		// Back to a tidy tree for the later pictures.
		await b().$('[data-path="Transmitter"] [data-header]').click();
	});

	it('applies a probe preset: its values are written and its groups opened', async () => {
		await button(b(), 'probes').click();
		const dialog = await b().$('#presetProbesModal');
		await b().waitUntil(async () => (await dialog.$$('tbody tr')).length >= 6, { timeout: WAIT, timeoutMsg: 'no built-in probes' });
		await waitForDialog(b(), 'presetProbesModal');
		await shot('dialog-probes');
		const row = await dialog.$('tr*=Angle beam 4 MHz, 60°');
		// The cells cut long texts short with an ellipsis, and the driver's own text reading gives
		// nothing for such a cell; the page's rendered text is what the user reads.
		const cells = await row.$$('td').map((td) => b().execute((el) => el.innerText, td));
		assert.deepEqual(cells.slice(0, 6), ['Angle beam 4 MHz, 60°, 8 x 9', 'Generic', '2', '4', '60', '8 x 9']);
		await row.$('button=Use').click();
		await waitForDialogClosed(b(), 'presetProbesModal');
		assert.equal(await boxValue(b(), 'Transmitter:Spectrum:Frequency'), '4');
		assert.equal(await boxValue(b(), 'Transmitter:Spectrum:Bandwidth'), '2');
		assert.equal(await boxValue(b(), 'Transmitter:BeamAngles:Angle'), '60');
		assert.equal(await boxValue(b(), 'Transmitter:ShapeandElements:X:Length'), '8');
		assert.equal(await boxValue(b(), 'Transmitter:ShapeandElements:Y:Length'), '9');
		await shot('preprocessor-probe-applied');

		await button(b(), 'materials').click();
		const materials = await b().$('#presetMaterialsModal');
		await b().waitUntil(async () => (await materials.$$('tbody tr')).length >= 5, { timeout: WAIT });
		await waitForDialog(b(), 'presetMaterialsModal');
		await shot('dialog-materials');
		await materials.$('tr*=Carbon steel').$('button=Use').click();
		await waitForDialogClosed(b(), 'presetMaterialsModal');
		assert.equal(await boxValue(b(), 'Method:Material:MetalProperties:LongitudinalVelocity'), '5920');
		await b().$('[data-path="Method"] [data-header]').click();
		await b().$('[data-path="Transmitter"] [data-header]').click();
	});

	it('runs a named single run once the project has a file, and records it', async () => {
		await saveProjectAs(b(), projectFile);
		const simulate = await nameRun(b(), '');
		assert.deepEqual(await nameMessages(b()), [FORMAT]);
		assert.equal(await simulate.isEnabled(), false);
		await b().$('#simulation_name').setValue('r 1');
		await b().waitUntil(async () => (await nameMessages(b())).includes(FORMAT), { timeout: WAIT });
		await waitForDialog(b(), 'startSimulationModal');
		await shot('dialog-simulate-refused');
		await b().$('#simulation_name').clearValue();
		await b().$('#simulation_name').setValue('r1');
		await simulate.waitForEnabled({ timeout: WAIT });
		await shot('dialog-simulate');
		await simulate.click();
		await waitForDialogClosed(b(), 'startSimulationModal');

		const line = await waitForLog(b(), 'Simulation r1 ended successfully');
		assert.equal(line.level, 'info');
		await waitForIdle(b());
		await b().waitUntil(() => records().some((r) => r.name === 'r1'), { timeout: WAIT, timeoutMsg: 'the run was not saved with the project' });
		assert.deepEqual(records(), [{ group: '', name: 'r1', dir: path.join('simulations', 'Plate', 'r1') }]);
		const files = readdirSync(runFolder('r1'));
		for (const f of RESULT_FILES) assert.ok(files.includes(f), `${f} in ${files}`);
		assert.equal(project().data.preprocessor.binary, 'QuellionLight');
	});

	it('does not start a second run under the same name', async () => {
		const simulate = await nameRun(b(), 'r1');
		await b().waitUntil(async () => (await nameMessages(b())).includes(EXISTS), { timeout: WAIT });
		assert.equal(await simulate.isEnabled(), false);
		await shot('dialog-simulate-exists');
		await b().keys('Escape');
		await waitForDialogClosed(b(), 'startSimulationModal');
	});

	it('stops a slowed run, which then leaves no folder', async () => {
		// A larger scan keeps the slowed engine busy for several seconds.
		await setBox(b(), 'Method:Mesh:Size:XEnd', '400');
		const simulate = await nameRun(b(), 'slow');
		await simulate.waitForEnabled({ timeout: WAIT });
		await simulate.click();
		await waitForDialogClosed(b(), 'startSimulationModal');
		await button(b(), 'stop simulation').waitForExist({ timeout: WAIT });
		await b().$('[data-busy]').waitForExist({ timeout: WAIT });
		await b().waitUntil(() => existsSync(path.join(runFolder('slow'), 'qliondat')), { timeout: WAIT });
		await shot('preprocessor-running');
		await button(b(), 'stop simulation').click();
		const line = await waitForLog(b(), 'Simulation slow ended unsuccessfully.');
		assert.equal(line.level, 'error');
		await waitForIdle(b());
		await b().waitUntil(() => !existsSync(runFolder('slow')), { timeout: WAIT, timeoutMsg: 'the stopped run left its folder' });
		assert.ok(!records().some((r) => r.name === 'slow'));
		await setBox(b(), 'Method:Mesh:Size:XEnd', '60');
		await b().$('[data-path="Method"] [data-header]').click();
	});

	it('runs a two-value sweep in parametric mode', async () => {
		await button(b(), 'configure simulation').click();
		const dialog = await b().$('#configureSimulationModal');
		await dialog.$('[aria-label="Parametric mode"]').click();
		assert.equal(await dialog.$('[aria-label="Experimental kernel"]').isEnabled(), false);
		await waitForDialog(b(), 'configureSimulationModal');
		await shot('dialog-configure');
		await dialog.$('button[aria-label="Close"]').click();
		await waitForDialogClosed(b(), 'configureSimulationModal');

		// The probe preset wrote start values below their ends: put them back so only X - End is swept.
		for (const axis of ['X', 'Y']) await setBox(b(), `Transmitter:ShapeandElements:${axis}:Length`, '9.5');
		await b().$('[data-path="Transmitter"] [data-header]').click();
		await setBox(b(), 'Method:Mesh:Size:XEnd', '62', 'end');
		await setBox(b(), 'Method:Mesh:Size:XEnd', '2', 'increment');
		assert.equal(await boxValue(b(), 'Method:Mesh:Size:XEnd'), '60');
		await shot('preprocessor-parametric');
		const simulate = await nameRun(b(), 'sweep');
		await simulate.waitForEnabled({ timeout: WAIT });
		await simulate.click();
		await waitForDialogClosed(b(), 'startSimulationModal');
		await waitForLog(b(), `Simulation sweep${path.sep}XEnd60 ended successfully`, 60000);
		await waitForLog(b(), `Simulation sweep${path.sep}XEnd62 ended successfully`, 60000);
		await waitForIdle(b());
		await b().waitUntil(() => records().filter((r) => r.group === 'sweep').length === 2, { timeout: WAIT });
		assert.deepEqual(
			records().filter((r) => r.group === 'sweep').map((r) => r.name).sort(),
			['XEnd60', 'XEnd62']
		);
		for (const run of ['XEnd60', 'XEnd62']) assert.ok(existsSync(path.join(runFolder('sweep', run), 'utKorast.txt')), run);
	});

	it('opens the console window once and brings it forward on the next click', async () => {
		const main = await b().getWindowHandle();
		await button(b(), 'view simulation log').click();
		await b().waitUntil(async () => (await b().getWindowHandles()).length === 2, { timeout: WAIT, timeoutMsg: 'no console window' });
		const labels = await invoke(b(), 'plugin:window|get_all_windows', {});
		assert.deepEqual(labels.value.sort(), ['console', 'main']);
		assert.deepEqual(await invoke(b(), 'plugin:window|title', { label: 'console' }), { ok: true, value: 'Console' });
		assert.deepEqual(await invoke(b(), 'plugin:window|is_decorated', { label: 'console' }), { ok: true, value: false });
		const consoleHandle = (await b().getWindowHandles()).find((h) => h !== main);
		await b().switchToWindow(consoleHandle);
		await b().waitUntil(async () => (await b().getUrl()) === `${ORIGIN}/console`, { timeout: WAIT });
		await b().switchToWindow(main);

		// Shown anew (to the results page and back): the page finds the open window by its label.
		await b().$('a[data-tab="results"]').click();
		await b().waitUntil(async () => (await b().getUrl()) === `${ORIGIN}/results`, { timeout: WAIT });
		await b().$('a[data-tab="preprocessor"]').click();
		await button(b(), 'view simulation log').waitForExist({ timeout: WAIT });
		await b().execute(() => {
			window.__consoleErrors = [];
			const original = console.error;
			console.error = (...args) => {
				window.__consoleErrors.push(args.map(String).join(' '));
				original(...args);
			};
		});
		await button(b(), 'view simulation log').click();
		await b().pause(1500); // give a wrongly made second window time to appear
		assert.equal((await b().getWindowHandles()).length, 2);
		assert.deepEqual(await b().execute(() => window.__consoleErrors), []);
		assert.deepEqual(await invoke(b(), 'plugin:window|close', { label: 'console' }), { ok: true, value: null });
	});
	it('lists a user library of 20 000 probes and materials after the built-in ones, down to the last', async () => {
		const folder = path.join(session.bench.home, 'Documents', 'Veltrano');
		mkdirSync(folder, { recursive: true });
		const N = 20000;
		// the second entry is no object and the third has no dimensions: both keep their place
		const probes = Array.from({ length: N }, (_, i) => ({ name: `User probe ${i}`, manufacturer: 'Maker', frequency: 2 + (i % 5), pb: 50, angle: 45, dimensions: { x: 6, y: 7 } }));
		probes[1] = 7;
		delete probes[2].dimensions;
		writeFileSync(path.join(folder, 'probes.json'), JSON.stringify(probes));
		writeFileSync(path.join(folder, 'materials.json'), JSON.stringify(Array.from({ length: N }, (_, i) => ({ name: `User material ${i}`, velocityLong: 5000 + i, velocityShear: 3000 }))));
		try {
			// every showing of the page reads the libraries again
			await b().execute(() => document.querySelector('a[data-tab="results"]').click());
			await b().waitUntil(async () => (await b().getUrl()) === `${ORIGIN}/results`, { timeout: WAIT });
			await b().execute(() => document.querySelector('a[data-tab="preprocessor"]').click());
			const count = (id) => b().execute((id) => Number(document.querySelector(`#${id} [data-presets]`)?.getAttribute('data-presets')), id);
			await b().waitUntil(async () => (await count('presetProbesModal')) > N && (await count('presetMaterialsModal')) > N, {
				timeout: 30000,
				timeoutMsg: 'the user libraries were not read'
			});
			const builtIn = (await count('presetProbesModal')) - N;

			await b().execute(() => document.querySelector('button[aria-label="probes"]').click());
			await waitForDialog(b(), 'presetProbesModal');
			const rows = (id) =>
				b().execute((id) => [...document.querySelectorAll(`#${id} tbody tr[data-row]`)].map((tr) => [...tr.querySelectorAll('td')].slice(0, 6).map((td) => td.textContent)), id);
			const scroll = (id, top) =>
				b().execute(
					async (id, top) => {
						const area = document.querySelector(`#${id} [data-presets]`);
						area.scrollTop = top === 'end' ? area.scrollHeight : top;
						// the page's scroll event comes with its next frame
						await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
					},
					id,
					top
				);
			// at the top: the built-in entries, then the user's first ones
			await scroll('presetProbesModal', 0);
			const top = await rows('presetProbesModal');
			assert.ok(top.length < 80, `${top.length} rows rendered of ${builtIn + N}`);
			assert.deepEqual(top.slice(builtIn, builtIn + 3), [
				['User probe 0', 'Maker', '1', '2', '45', '6 x 7'],
				['Untitled Probe', '', '0', '', '', ' x '],
				['User probe 2', 'Maker', '2', '4', '45', ' x ']
			]);
			await shot('dialog-probes-user-library');
			// the wheel scrolls on into rows not rendered before
			const area = await b().$('#presetProbesModal [data-presets]');
			await b().action('wheel').scroll({ origin: area, deltaY: 2000, duration: 100 }).perform();
			await b().waitUntil(async () => Number((await rows('presetProbesModal'))[0]?.[0]?.replace('User probe ', '')) > 10, {
				timeout: WAIT,
				timeoutMsg: 'the wheel did not bring in the rows further down'
			});
			await scroll('presetProbesModal', 'end');
			await b().waitUntil(async () => (await rows('presetProbesModal')).at(-1)?.[0] === `User probe ${N - 1}`, {
				timeout: WAIT,
				timeoutMsg: 'the last probe was not shown at the end of the table'
			});
			await shot('dialog-probes-user-library-end');
			await b().execute((row) => document.querySelector(`#presetProbesModal tr[data-row="${row}"] button.btn-primary`).click(), builtIn + N - 1);
			await waitForDialogClosed(b(), 'presetProbesModal');
			assert.equal(await boxValue(b(), 'Transmitter:Spectrum:Frequency'), String(2 + ((N - 1) % 5)));

			await b().execute(() => document.querySelector('button[aria-label="materials"]').click());
			await waitForDialog(b(), 'presetMaterialsModal');
			await scroll('presetMaterialsModal', 'end');
			await b().waitUntil(async () => (await rows('presetMaterialsModal')).at(-1)?.[0] === `User material ${N - 1}`, {
				timeout: WAIT,
				timeoutMsg: 'the last material was not shown at the end of the table'
			});
			await shot('dialog-materials-user-library-end');
			await b().execute(() => document.querySelector('#presetMaterialsModal button[aria-label="Close"]').click());
			await waitForDialogClosed(b(), 'presetMaterialsModal');
			await b().$('[data-path="Transmitter"] [data-header]').click();
		} finally {
			rmSync(folder, { recursive: true, force: true });
		}
	});
});

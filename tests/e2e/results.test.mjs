// Results reading through the real program: a run folder is loaded through the page's bridge,
// the five queries answer its grid, a broken folder is rejected with the loader's message, and a
// run on another grid leaves nothing of the one before.
import assert from 'node:assert/strict';
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { after, before, describe, it } from 'node:test';
import { invoke, useProgram } from './harness.mjs';

const lines = (...l) => l.map((s) => s + '\r\n').join('');

function report(xAxis, yAxis) {
	return lines(
		" The component's compressional and shear wavespeeds are:  5.9000  3.2000",
		' Scan along x axis, start, end and increment',
		`  in mm, x-coordinate (0 is above the defect):  ${xAxis}`,
		' Scan along y axis, start, end and increment',
		`  in mm, y-coordinate (0 is above the defect):  ${yAxis}`,
		' Frequency and bandwidth:  2.25  1.50',
		' The number of frequencies used are:  64',
		' The time start, end, and increment:  0.1  10.0  0.5',
		' The accuracy index is: 3',
		' SV type with beam angle:  45.0',
		' Rectangular probe with sides in x and y dirs:   10.0   10.0',
		' The x- and y- coordinates of the defect centre are:   1.5  -2.5',
		' The depth to the centre of the defect is:  20.0',
		' Defect is a side-drilled hole with diameter:  1.5'
	);
}

function floats(values) {
	const buffer = Buffer.alloc(values.length * 4);
	values.forEach((v, i) => buffer.writeFloatLE(v, i * 4));
	return buffer;
}

/** x: -10, 0, 10; y: 0, -5; 4 A-scans per row in the file, 2 samples each (float k holds k / 2). */
function writeRun(folder) {
	writeFileSync(path.join(folder, 'utKorast.txt'), report('-10.0  10.0  10.0', '0.0  -5.0  -5.0'));
	writeFileSync(path.join(folder, 'utKorast-C.dat'), floats([4, 0, 2, 0, 0, 0, 0, 3.5, 0, 0, 1, 2, 3, 4, 5, 6]));
	writeFileSync(path.join(folder, 'utKorast-A.dat'), floats(Array.from({ length: 16 }, (_, k) => k / 2)));
}

describe('results reading', () => {
	const session = useProgram();
	let home;
	before(async () => {
		home = mkdtempSync(path.join(os.tmpdir(), 'veltrano-results-e2e-'));
	});
	after(async () => {
		rmSync(home, { recursive: true, force: true });
	});

	it('loads a run folder and answers null', async () => {
		const run = mkdtempSync(path.join(home, 'run-'));
		writeRun(run);
		assert.deepEqual(await invoke(session.browser, 'results_load', { path: run, downsample: 1 }), { ok: true, value: null });
	});

	it('answers the metadata, the top view, a signal and both sections of the loaded grid', async () => {
		const metadata = (await invoke(session.browser, 'loaded_results_metadata')).value;
		// The driver's transport does not keep key order, so the page reports it.
		const keys = await session.browser.execute(async () =>
			JSON.stringify(Object.keys(await window.__VELTRANO_BRIDGE__.invoke('loaded_results_metadata', {})))
		);
		assert.deepEqual(JSON.parse(keys), [
			'wavespeeds', 'coordinates', 'probe', 'defect', 'calibration', 'frequencies',
			'timegate', 'accuracy', 'maxOutput', 'amplitude', 'samples'
		]);
		assert.deepEqual(metadata.coordinates, {
			x: { start: -10, end: 10, increment: 10 },
			y: { start: 0, end: -5, increment: -5 }
		});
		assert.equal(metadata.samples, 2);
		assert.equal(metadata.amplitude, 3.5);
		assert.equal(metadata.probe.waveProperties.typeOfProbe, 1);
		assert.deepEqual(metadata.defect.side_drilled_hole, { position: { x: 1.5, y: -2.5 }, depth: 20, diameter: 1.5 });
		assert.equal(metadata.defect.spherical_cavity, null);

		assert.deepEqual((await invoke(session.browser, 'loaded_results_top')).value, [
			[-10, 0, 1], [0, 0, 2], [10, 0, 3], [-10, -5, 4], [0, -5, 5], [10, -5, 6]
		]);
		assert.deepEqual((await invoke(session.browser, 'loaded_results_signal', { x: 0, y: -5 })).value, [5, 5.5]);
		assert.deepEqual((await invoke(session.browser, 'loaded_results_signal', { x: 5, y: 0 })).value, []);
		assert.deepEqual((await invoke(session.browser, 'loaded_results_side', { y: -5 })).value, [
			[-10, 0, 4], [-10, 1, 4.5], [0, 0, 5], [0, 1, 5.5], [10, 0, 6], [10, 1, 6.5]
		]);
		assert.deepEqual((await invoke(session.browser, 'loaded_results_front', { x: 10 })).value, [
			[0, 0, 2], [0, 1, 2.5], [-5, 0, 6], [-5, 1, 6.5]
		]);
	});

	it('rejects a broken folder with the loader\'s message and keeps the loaded traces', async () => {
		const empty = mkdtempSync(path.join(home, 'empty-'));
		assert.deepEqual(await invoke(session.browser, 'results_load', { path: empty, downsample: 1 }), {
			ok: false,
			error: 'Failed to find file, or file is invalid'
		});
		const short = mkdtempSync(path.join(home, 'short-'));
		writeRun(short);
		writeFileSync(path.join(short, 'utKorast-C.dat'), floats([4, 0, 2, 0, 0, 0, 0, 3.5, 0, 0, 1]));
		assert.deepEqual(await invoke(session.browser, 'results_load', { path: short, downsample: 1 }), {
			ok: false,
			error: 'Invalid top data, \n Debug info: length of data is 11, x length is 3, y length is 2'
		});
		assert.deepEqual((await invoke(session.browser, 'loaded_results_top')).value, []);
		assert.deepEqual((await invoke(session.browser, 'loaded_results_signal', { x: 0, y: -5 })).value, [5, 5.5]);
	});

	it('answers nothing of the run before once a run on another grid is loaded', async () => {
		const first = mkdtempSync(path.join(home, 'first-'));
		writeRun(first);
		assert.deepEqual(await invoke(session.browser, 'results_load', { path: first, downsample: 1 }), { ok: true, value: null });
		// x: 0, 10; y: 0; one sample per A-scan
		const second = mkdtempSync(path.join(home, 'second-'));
		writeFileSync(path.join(second, 'utKorast.txt'), report('0.0  10.0  10.0', '0.0  0.0  5.0'));
		writeFileSync(path.join(second, 'utKorast-C.dat'), floats([2, 0, 1, 0, 0, 0, 0, 9, 0, 0, 70, 80]));
		writeFileSync(path.join(second, 'utKorast-A.dat'), floats([100, 200]));
		assert.deepEqual(await invoke(session.browser, 'results_load', { path: second, downsample: 1 }), { ok: true, value: null });

		const ask = async (cmd, args) => (await invoke(session.browser, cmd, args)).value;
		assert.deepEqual(await ask('loaded_results_signal', { x: 0, y: 0 }), [100]);
		assert.deepEqual(await ask('loaded_results_side', { y: 0 }), [[0, 0, 100], [10, 0, 200]]);
		// positions only the first run's grid had
		assert.deepEqual(await ask('loaded_results_signal', { x: -10, y: 0 }), []);
		assert.deepEqual(await ask('loaded_results_signal', { x: 0, y: -5 }), []);
		assert.deepEqual(await ask('loaded_results_side', { y: -5 }), []);
		assert.deepEqual(await ask('loaded_results_front', { x: -10 }), []);
	});
});

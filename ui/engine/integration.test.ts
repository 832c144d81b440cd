// The runners against the real stand-in engine and the real file system. Needs the built engine:
// VELTRANO_ENGINE_DIR, or VELTRANO_BUILD_DIR, or the repository's build/ folder holding Qlion6.
import { existsSync, mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import * as path from 'node:path';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { NumberParameter, ParameterTree } from '$model';
import { NodePlatform } from './node-platform';
import { ParametricRunner } from './ParametricRunner.svelte';
import { projectStore } from './project';
import { SimulationRunner } from './SimulationRunner.svelte';
import { resetProject, tree } from './testing';

const engineDir = [process.env.VELTRANO_ENGINE_DIR, process.env.VELTRANO_BUILD_DIR, path.resolve(__dirname, '../../build')].find(
	(d) => d && existsSync(path.join(d, 'Qlion6'))
);

async function until(condition: () => boolean, ms = 30000): Promise<void> {
	const end = Date.now() + ms;
	while (!condition()) {
		if (Date.now() > end) throw new Error('timed out');
		await new Promise((r) => setTimeout(r, 20));
	}
}

describe.skipIf(!engineDir)('runs with the real engine', () => {
	let work: string;

	function open(env: Record<string, string> = {}, engines = engineDir!): NodePlatform {
		const platform = new NodePlatform(engines, env);
		resetProject();
		projectStore.active!.name = 'Plate';
		projectStore.activePath = path.join(work, 'Plate.vtproj');
		return platform;
	}

	beforeEach(() => {
		vi.spyOn(console, 'error').mockImplementation(() => {});
		work = mkdtempSync(path.join(tmpdir(), 'veltrano-runs-'));
	});
	afterEach(() => rmSync(work, { recursive: true, force: true }));

	/** The runs the project file on disk records; null while it is not there whole. Each case waits
	 * for its unawaited save, which would otherwise fail into the next case once its folder is gone. */
	function savedRuns(): unknown[] | null {
		try {
			return JSON.parse(readFileSync(path.join(work, 'Plate.vtproj'), 'utf8')).data.postprocessor;
		} catch {
			return null;
		}
	}

	it('runs the default set-up to a recorded success with its results in the run folder', async () => {
		const platform = open();
		const runner = new SimulationRunner();
		const t = tree();
		await runner.run('r1', t);
		await until(() => runner.busy === false);
		expect(platform.logs).toEqual([{ message: 'Simulation r1 ended successfully', level: 'info' }]);
		expect([runner.status, runner.progress]).toEqual(['Idle', 1]);
		const folder = path.join(work, 'simulations', 'Plate', 'r1');
		await until(() => existsSync(path.join(folder, '.vtcache')));
		expect(readFileSync(path.join(folder, '.vtcache'), 'utf8')).toBe(JSON.stringify(t));
		for (const f of ['qliondat', 'qlioncontrol', 'utKorast.txt', 'utKorast-C.dat', 'utKorast-A.dat']) expect(existsSync(path.join(folder, f))).toBe(true);
		expect(projectStore.active!.data.postprocessor).toEqual([{ group: '', name: 'r1', dir: path.join('simulations', 'Plate', 'r1') }]);
		// The save is not waited for by the runner; wait until the whole file is there.
		await until(() => savedRuns() !== null);
		expect(savedRuns()).toEqual(projectStore.active.data.postprocessor);
	}, 60000);

	it('follows the progress of a slow run and stops it, removing its folder', async () => {
		const platform = open({ VELTRANO_ENGINE_STEP_MS: '5' });
		const runner = new SimulationRunner();
		await runner.run('slow', tree());
		await until(() => runner.status === 'Running' && runner.progress > 0 && runner.progress < 1);
		runner.stop();
		await until(() => runner.busy === false);
		expect([runner.status, runner.progress]).toEqual(['Stopped', 1]);
		expect(platform.logs).toEqual([{ message: 'Simulation slow ended unsuccessfully.', level: 'error' }]);
		await until(() => !existsSync(path.join(work, 'simulations', 'Plate', 'slow')));
		expect(projectStore.active!.data.postprocessor).toEqual([]);
	}, 60000);

	it('runs a sweep of two combinations side by side', async () => {
		const platform = open();
		const root = projectStore.active!.data.tree as ReturnType<typeof ParameterTree.new>;
		(root.findChildByPattern('Defect:Position:X') as NumberParameter).end = 5;
		(root.findChildByPattern('Defect:Position:X') as NumberParameter).increment = 5;
		projectStore.active!.data.preprocessor.parametric.processes = 2;
		const sweep = new ParametricRunner();
		await sweep.run('sweep1');
		await until(() => platform.logs.length === 2);
		await until(() => sweep.status === 'Idle');
		expect(sweep.progress).toBe(1);
		expect(platform.logs.map((l) => l.message).sort()).toEqual(['Simulation sweep1/X0 ended successfully', 'Simulation sweep1/X5 ended successfully']);
		expect(projectStore.active!.data.postprocessor.map((r) => r.name).sort()).toEqual(['X0', 'X5']);
		expect(readFileSync(path.join(work, 'simulations', 'Plate', 'sweep1', 'X5', 'qliondat'), 'utf8')).toContain(' 5 , 0   X/Y Position of the Defect (XDEF, YDEF)');
		await until(() => savedRuns()?.length === 2);
	}, 60000);

	it.each([
		['an immersion transmitter', { Method_UTTechnique_Transmitter: 4 }, 'transmitter: immersion probes'],
		['a phased-array receiver', { Method_UTTechnique_ProbeType: 3, Method_UTTechnique_Receiver: -2 }, 'receiver: array probes']
	])('%s ends unsuccessfully with the engine\'s reason', async (_label, changes, reason) => {
		const platform = open();
		const runner = new SimulationRunner();
		await runner.run('r1', tree(changes));
		await until(() => runner.busy === false);
		expect(runner.status).toBe('Stopped');
		expect(platform.logs).toEqual([
			{ message: 'Simulation r1 ended unsuccessfully.', level: 'error' },
			{ message: expect.stringMatching(new RegExp(`^Qlion6: qliondat: line \\d+: ${reason}`)), level: 'error' }
		]);
		await until(() => !existsSync(path.join(work, 'simulations', 'Plate', 'r1')));
	}, 60000);

	it('runs a scan grid of half a millimetre to a recorded success', async () => {
		const platform = open();
		const runner = new SimulationRunner();
		const t = tree();
		t.Method_Mesh_Size_XIncrement = '[0.5,0.5,1]';
		t.Method_Mesh_Size_YIncrement = '[0.5,0.5,1]';
		await runner.run('fine', t);
		await until(() => runner.busy === false);
		expect(platform.logs).toEqual([{ message: 'Simulation fine ended successfully', level: 'info' }]);
		expect(projectStore.active!.data.postprocessor.map((r) => r.name)).toEqual(['fine']);
		// The cache and the save are not waited for by the runner: the folder is removed after them.
		await until(() => existsSync(path.join(work, 'simulations', 'Plate', 'fine', '.vtcache')));
		await until(() => savedRuns()?.length === 1);
	}, 60000);

	it("times a side-drilled hole's echo from the hole's surface facing the probe", async () => {
		open();
		const runner = new SimulationRunner();
		// One position: the 45 degree shear probe at X 0 looking toward -X, a 3 mm hole 40 mm deep
		// on its beam's axis.
		const t = tree({
			Method_Mesh_Size_XStart: 0,
			Method_Mesh_Size_XEnd: 0,
			Method_Mesh_Size_YStart: 0,
			Method_Mesh_Size_YEnd: 0,
			Defect_Specification_Variant: 8,
			Defect_Specification_Measurement_Diameter: 3,
			Defect_Specification_Measurement_CentreDepth: 40,
			Defect_Position_X: -40
		});
		await runner.run('hole', t);
		await until(() => runner.busy === false);
		const folder = path.join(work, 'simulations', 'Plate', 'hole');
		const floats = (f: string) => {
			const b = readFileSync(path.join(folder, f));
			return new Float32Array(b.buffer, b.byteOffset, b.byteLength / 4);
		};
		const [, , samples, start, step] = floats('utKorast-C.dat');
		const ascan = floats('utKorast-A.dat');
		expect(ascan.length).toBe(samples);
		let best = 0;
		for (let k = 0; k < ascan.length; k++) if (Math.abs(ascan[k]) > Math.abs(ascan[best])) best = k;
		// 2 x (40 / cos 45 - 1.5) / 3.23 us; the hole's centre would give 35.03
		expect(start + step * best).toBeCloseTo(34.1, 1);
		await until(() => existsSync(path.join(folder, '.vtcache')));
		await until(() => savedRuns()?.length === 1);
	}, 60000);

	it('a missing engine program is a refused start', async () => {
		// A folder without engines: the program the scope admits is not there.
		const platform = open({}, work);
		const runner = new SimulationRunner();
		await runner.run('r1', tree());
		await until(() => runner.busy === false);
		expect(platform.logs).toEqual([
			{ message: 'Simulation r1 failed to start, please re-evaluate your input parameters.', level: 'error' },
			{ message: expect.stringContaining('failed to start binaries/Qlion6: No such file or directory'), level: 'error' }
		]);
		await until(() => !existsSync(path.join(work, 'simulations', 'Plate', 'r1')));
	}, 60000);
});

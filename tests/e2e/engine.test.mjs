// The engine journey: the program starts the shipped engine in a fresh run folder through its
// process control, the engine ends with code 0, and the host loads the folder it leaves.
import assert from 'node:assert/strict';
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { after, describe, it } from 'node:test';
import { engineInput } from './engine-input.mjs';
import { RUN_WAIT, useProgram } from './harness.mjs';

// The default set-up's engine input.
const DEFAULT_INPUT = engineInput();

// Starts the engine from the page and waits for its end; then loads the folder. The answer
// avoids a member named "error", which the automation would read as a failed script.
async function runEngine(browser, dir, program) {
	return browser.execute(
		async (dir, program, limit) => {
			const bridge = window.__VELTRANO_BRIDGE__;
			const events = [];
			const ended = new Promise((resolve) => {
				const channel = bridge.channel((batch) => {
					for (const message of batch) {
						events.push(message && message.event);
						if (message && message.event === 'Terminated') resolve({ terminated: message.payload });
						if (message && message.event === 'Error') resolve({ failure: String(message.payload) });
					}
				});
				bridge
					.invoke('plugin:shell|spawn', {
						program,
						args: [],
						options: { cwd: dir, sidecar: true },
						onEvent: channel.id
					})
					.catch((e) => resolve({ failure: 'spawn refused: ' + String(e) }));
			});
			const end = await Promise.race([ended, new Promise((r) => setTimeout(() => r({ failure: 'timed out' }), limit))]);
			let load;
			try {
				load = { ok: true, value: await bridge.invoke('results_load', { path: dir, downsample: 1 }) };
			} catch (e) {
				load = { ok: false, message: String(e) };
			}
			let samples = null;
			if (load.ok) samples = JSON.parse(JSON.stringify(await bridge.invoke('loaded_results_metadata', {}))).samples;
			return { end, events, load, samples };
		},
		dir,
		program,
		RUN_WAIT
	);
}

describe('the stand-in engine', () => {
	const session = useProgram();
	let dir;
	after(async () => {
		if (dir) rmSync(dir, { recursive: true, force: true });
	});

	it('runs in a new folder, ends with code 0 and leaves a result the host loads', async () => {
		dir = mkdtempSync(path.join(os.tmpdir(), 'veltrano-run-'));
		writeFileSync(path.join(dir, 'qliondat'), DEFAULT_INPUT);
		const answer = await runEngine(session.browser, dir, 'binaries/QuellionLight');
		assert.equal(answer.end.terminated?.code, 0, JSON.stringify(answer));
		assert.deepEqual(answer.load, { ok: true, value: null });
		assert.ok(answer.samples > 0);
		assert.equal(readFileSync(path.join(dir, 'qlioncontrol'), 'utf8'), 'progress 652 652\r\n');
	});
});

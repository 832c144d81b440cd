// What a started engine holds: only its three standard streams and its own files, none of the
// program's descriptors (the web engine's libraries keep some open without close-on-exec).
import assert from 'node:assert/strict';
import { existsSync, mkdtempSync, readdirSync, readlinkSync, rmSync, writeFileSync } from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { after, before, describe, it } from 'node:test';
import { engineInput } from './engine-input.mjs';
import { WAIT, binary, invoke, useProgram } from './harness.mjs';

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// A small set-up; the engine's test slow-down (inherited from the program's environment) keeps
// it running while its descriptors are read.
const INPUT = engineInput({ x: [0, 20, 2], y: [0, 0, 1] });

// What each descriptor of a process stands for; a descriptor that closes while it is read is left out.
function descriptors(pid) {
	const out = {};
	for (const fd of readdirSync(`/proc/${pid}/fd`)) {
		try {
			out[fd] = readlinkSync(`/proc/${pid}/fd/${fd}`);
		} catch {}
	}
	return out;
}

const engine = path.join(path.dirname(binary), 'Qlion6');
describe('a started engine', { skip: !existsSync(engine) && 'no engine built' }, () => {
	process.env.VELTRANO_ENGINE_STEP_MS = '1000';
	const session = useProgram();
	let dir;
	before(() => {
		dir = mkdtempSync(path.join(os.tmpdir(), 'veltrano-children-'));
		writeFileSync(path.join(dir, 'qliondat'), INPUT);
	});
	after(() => {
		delete process.env.VELTRANO_ENGINE_STEP_MS;
		rmSync(dir, { recursive: true, force: true });
	});

	it('holds only its standard streams and files in its own folder', async () => {
		const pid = await session.browser.execute(async (cwd) => {
			const bridge = window.__VELTRANO_BRIDGE__;
			const { id } = bridge.channel(() => {});
			return bridge.invoke('plugin:shell|spawn', { program: 'binaries/Qlion6', args: [], options: { cwd, sidecar: true }, onEvent: id });
		}, dir);
		assert.ok(pid > 0);
		try {
			// Once its progress file is there, the engine runs its own code.
			const end = Date.now() + WAIT;
			while (!existsSync(path.join(dir, 'qlioncontrol')) && Date.now() < end) await sleep(50);
			assert.ok(existsSync(path.join(dir, 'qlioncontrol')), 'the engine did not start');
			const held = descriptors(pid);
			const strays = Object.entries(held).filter(([fd, target]) => Number(fd) > 2 && !target.startsWith(dir + '/'));
			assert.deepEqual(strays, [], `descriptors the engine got from the program: ${JSON.stringify(held)}`);
			assert.deepEqual(['0', '1', '2'].filter((fd) => fd in held), ['0', '1', '2']);
		} finally {
			await invoke(session.browser, 'plugin:shell|kill', { cmd: 'killChild', pid });
		}
	});
});

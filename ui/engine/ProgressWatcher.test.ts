import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { ProgressWatcher, parseProgress } from './ProgressWatcher.svelte';
import { FakePlatform, settle } from './testing';

describe('parseProgress', () => {
	it.each<[string, string, number | undefined]>([
		['fields step, 5 and 10', 'step 5 10\r\n', 0.5],
		['leading blanks give an empty first field', '   5   10\r\n', 0.5],
		['the last complete line counts', 'a 1 10\r\nb 3 10\r\nc 9 1', 0.3],
		['tabs and blanks are one separator', 'x\t 2 \t8\r\n', 0.25],
		['leading numbers of fields', 's 2.5e1abc 100kb\r\n', 0.25],
		['signs and bare fractions', 's -.5 +2\r\n', -0.25],
		['not limited to 0..1', 's 15 10\r\n', 1.5],
		['a total of 0', 's 5 0\r\n', Infinity],
		['only two fields', 'step 5\r\n', NaN],
		['a field without a number', 'step five 10\r\n', NaN],
		['no CR LF yet', 'step 5 10', undefined],
		['LF alone is no line end', 'step 5 10\n', undefined],
		['empty text', '', undefined]
	])('%s', (_label, text, expected) => {
		expect(parseProgress(text)).toBe(expected);
	});
});

describe('ProgressWatcher', () => {
	let platform: FakePlatform;
	const file = '/w/run/qlioncontrol';

	beforeEach(() => {
		vi.useFakeTimers();
		platform = new FakePlatform();
		platform.dirs.add('/w/run');
	});
	afterEach(() => vi.useRealTimers());

	const reads = () => platform.bridge.calls.filter((c) => c.cmd === 'plugin:fs|read_text_file');

	it('reads the progress file every 100 ms, the first time 100 ms after watch', async () => {
		const w = new ProgressWatcher();
		w.watch('/w/run');
		expect(w.progress).toBe(0);
		await vi.advanceTimersByTimeAsync(99);
		expect(reads()).toHaveLength(0);
		await vi.advanceTimersByTimeAsync(1);
		expect(reads()).toHaveLength(1);
		expect(reads()[0].args.path).toBe(file);
		expect(w.progress).toBe(0); // not made yet: nothing changes

		platform.files.set(file, 'step 2 8\r\n');
		await vi.advanceTimersByTimeAsync(100);
		expect(w.progress).toBe(0.25);
		platform.files.set(file, 'step 2 8\r\nstep 6');
		await vi.advanceTimersByTimeAsync(100);
		expect(w.progress).toBe(0.25);
		expect(reads()).toHaveLength(3);

		w.stop();
		expect(w.progress).toBe(1);
		await vi.advanceTimersByTimeAsync(1000);
		expect(reads()).toHaveLength(3);
	});

	it('never runs two reads at once, and a read that ends after stop keeps the final 1', async () => {
		let answer!: (text: string) => void;
		platform.bridge.handlers.set('plugin:fs|read_text_file', () => new Promise<string>((r) => (answer = r)));
		const w = new ProgressWatcher();
		w.watch('/w/run');
		await vi.advanceTimersByTimeAsync(500);
		expect(reads()).toHaveLength(1);
		w.stop();
		answer('step 1 4\r\n');
		await settle();
		expect(w.progress).toBe(1);
	});

	it('starts again at 0 on the next watch', async () => {
		platform.files.set(file, 's 1 2\r\n');
		const w = new ProgressWatcher();
		w.watch('/w/run');
		await vi.advanceTimersByTimeAsync(100);
		expect(w.progress).toBe(0.5);
		w.stop();
		w.watch('/w/run');
		expect(w.progress).toBe(0);
		w.stop();
	});
});

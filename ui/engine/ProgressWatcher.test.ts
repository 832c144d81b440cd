import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { PROGRESS_READ_BYTES, PROGRESS_TAIL_BYTES, ProgressWatcher, parseProgress, parseProgressTail } from './ProgressWatcher.svelte';
import type { FakePlatform } from '$platform/fake-platform';
import { freshPlatform, settle } from './testing';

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

describe('parseProgressTail', () => {
	// What the host answers for the file's last PROGRESS_READ_BYTES bytes.
	const tail = (whole: string) => {
		const bytes = new TextEncoder().encode(whole);
		return new TextDecoder().decode(bytes.subarray(Math.max(0, bytes.length - PROGRESS_READ_BYTES)));
	};
	const lines = (n: number, total = n) => Array.from({ length: n }, (_, i) => `step ${i + 1} ${total}\r\n`).join('');
	// A last complete line that, with what follows it, takes exactly `size` bytes.
	const lastLineOf = (size: number, after = '') => `step 3 4 ${'x'.repeat(size - 11 - after.length)}\r\n${after}`;

	it.each<[string, string]>([
		['a short file', lines(3)],
		['a file of many lines', lines(200000)],
		['no complete line', 'step 1 4'],
		['one line that is the whole file', lastLineOf(PROGRESS_TAIL_BYTES)],
		['a last line that just fits', lines(5000) + lastLineOf(PROGRESS_TAIL_BYTES, 'step 9')],
		['a last line that just fits after a cut first line', 'x'.repeat(100000) + '\r\n' + lastLineOf(PROGRESS_TAIL_BYTES)],
		['a file of fewer bytes than are read', lastLineOf(PROGRESS_READ_BYTES - 1)],
		['the line before a half-written one', lines(4000) + 'step 4001'],
		['text beyond ASCII', lines(3000) + 'étape 7 8 µs\r\n' + 'ü'.repeat(20000)],
		['a leading byte-order mark', '\uFEFF' + lines(2)]
	])('%s: as parsing the whole file', (_label, whole) => {
		expect(parseProgressTail(tail(whole))).toBe(parseProgress(whole));
	});

	it('gives no figure where the last complete line does not fit', () => {
		for (const whole of [
			lines(10) + lastLineOf(PROGRESS_TAIL_BYTES + 1),
			lastLineOf(PROGRESS_READ_BYTES),
			'x'.repeat(200000) + '\r\n'
		])
			expect(parseProgressTail(tail(whole))).toBeUndefined();
	});
});

describe('ProgressWatcher', () => {
	let platform: FakePlatform;
	const file = '/w/run/qlioncontrol';

	beforeEach(() => {
		vi.useFakeTimers();
		platform = freshPlatform();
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
		expect(reads()[0].args).toEqual({ path: file, options: { offset: -PROGRESS_READ_BYTES } });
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

	it('reads only the end of a progress file that grows without end', async () => {
		platform.files.set(file, Array.from({ length: 300000 }, (_, i) => `step ${i + 1} 400000\r\n`).join('') + 'step 300');
		const w = new ProgressWatcher();
		w.watch('/w/run');
		await vi.advanceTimersByTimeAsync(100);
		expect(w.progress).toBe(0.75);
		w.stop();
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

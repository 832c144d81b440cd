import { afterEach, describe, expect, it, vi } from 'vitest';
import {
	RunNameCheck,
	accuracyIndex,
	engineProgram,
	modeBusy,
	runButton,
	stopAllRuns,
	validRunName,
	type SingleRun,
	type Sweep
} from './run-controls.svelte';

type Status = 'Idle' | 'Running' | 'Stopped';
const single = (status: Status, busy = false): SingleRun & { stop: ReturnType<typeof vi.fn> } => ({ status, busy, stop: vi.fn() });
const sweep = (status: Status, queue = false): Sweep & { stop: ReturnType<typeof vi.fn> } => ({
	status,
	_queuer: queue ? 1 : null,
	busy: queue,
	stop: vi.fn()
});

describe('the run button', () => {
	it.each([
		['a running single run', single('Running'), sweep('Idle'), '/p.vtproj', { kind: 'stop', target: 'single' }],
		['a single run still starting', single('Idle', true), sweep('Idle'), '/p.vtproj', { kind: 'stop', target: 'single' }],
		['single before sweep', single('Running'), sweep('Running', true), '/p.vtproj', { kind: 'stop', target: 'single' }],
		['a running sweep', single('Idle'), sweep('Running'), '/p.vtproj', { kind: 'stop', target: 'sweep' }],
		['a sweep between runs, queue live', single('Stopped'), sweep('Idle', true), '/p.vtproj', { kind: 'stop', target: 'sweep' }],
		['nothing runs, saved project', single('Stopped'), sweep('Stopped'), '/p.vtproj', { kind: 'start', disabled: false }],
		['nothing runs, unsaved project', single('Idle'), sweep('Idle'), null, { kind: 'start', disabled: true }]
	])('%s', (_, s, p, path, expected) => {
		expect(runButton(s, p, true, path)).toEqual(expected);
	});

	it('is disabled without an active project', () => {
		expect(runButton(single('Idle'), sweep('Idle'), false, '/p.vtproj')).toEqual({ kind: 'start', disabled: true });
	});

	it('shows the busy dots for the runner of the current mode only', () => {
		expect(modeBusy(false, single('Running'), sweep('Idle'))).toBe(true);
		expect(modeBusy(true, single('Running'), sweep('Idle'))).toBe(false);
		expect(modeBusy(true, single('Idle'), sweep('Idle', true))).toBe(true);
		expect(modeBusy(false, single('Idle'), sweep('Running'))).toBe(false);
	});
});

describe('switching parametric mode', () => {
	it.each([
		['a single run', single('Running'), sweep('Idle'), [1, 0]],
		['a starting single run', single('Idle', true), sweep('Idle'), [1, 0]],
		['a sweep whose queue is live', single('Idle'), sweep('Idle', true), [0, 1]],
		['a running sweep', single('Idle'), sweep('Running'), [0, 1]],
		['nothing', single('Stopped'), sweep('Stopped'), [0, 0]]
	])('stops %s', (_, s, p, [singleStops, sweepStops]) => {
		stopAllRuns(s, p);
		expect(s.stop).toHaveBeenCalledTimes(singleStops);
		expect(p.stop).toHaveBeenCalledTimes(sweepStops);
	});
});

describe('the engine program', () => {
	it.each([
		['linux', false, 'QuellionLight'],
		['linux', true, 'QuellionLight'],
		['windows', false, 'Qlion6'],
		['windows', true, 'QuellionLight'],
		['macos', false, 'Qlion6']
	])('on %s with the kernel switch %s is %s', (os, experimental, program) => {
		expect(engineProgram(os, experimental)).toBe(program);
	});
});

describe('the accuracy entry', () => {
	it.each([
		['5', 0],
		['1', 4],
		['3', 2],
		['6', -1],
		[3, -1],
		['', -1]
	])('for %j is entry %i', (accuracy, index) => {
		expect(accuracyIndex(accuracy)).toBe(index);
	});
});

describe('the run name', () => {
	it.each([
		['r1', true],
		['Run_2-b', true],
		['-_-', true],
		['', false],
		['run 1', false],
		['run1 ', false],
		['lauf-ä', false],
		['a/b', false],
		['a.b', false]
	])('%j is valid: %s', (name, valid) => {
		expect(validRunName(name)).toBe(valid);
	});
});

describe('the name-exists check', () => {
	afterEach(() => vi.restoreAllMocks());

	function deferredLookup() {
		const pending = new Map<string, (found: boolean) => void>();
		const lookup = vi.fn((name: string) => new Promise<boolean>((resolve) => pending.set(name, resolve)));
		return { pending, lookup };
	}

	it('lets only the answer for the latest name set the flag, whichever answer comes first', async () => {
		for (const order of [['taken', 'free'], ['free', 'taken']]) {
			const { pending, lookup } = deferredLookup();
			const check = new RunNameCheck(lookup);
			const first = check.check('taken');
			const second = check.check('free');
			expect(check.pending).toBe(true);
			for (const name of order) pending.get(name)!(name === 'taken');
			await Promise.all([first, second]);
			expect(check.exists).toBe(false);
			expect(check.pending).toBe(false);
		}
	});

	it('sets the flag for the latest name and clears it for an empty one without asking', async () => {
		const lookup = vi.fn(async (name: string) => name === 'taken');
		const check = new RunNameCheck(lookup);
		expect(await check.check('taken')).toBe(true);
		expect(check.exists).toBe(true);
		const slow = deferredLookup();
		const slowCheck = new RunNameCheck(slow.lookup);
		const late = slowCheck.check('taken');
		await slowCheck.check('');
		slow.pending.get('taken')!(true);
		await late;
		expect(slowCheck.exists).toBe(false);
		expect(slowCheck.pending).toBe(false);
		expect(slow.lookup).toHaveBeenCalledTimes(1);
	});

	it('takes a failed check as free, so the dialog is not stuck', async () => {
		vi.spyOn(console, 'error').mockImplementation(() => {});
		const check = new RunNameCheck(() => Promise.reject('no such folder'));
		expect(await check.check('r1')).toBe(false);
		expect(check.pending).toBe(false);
	});
});

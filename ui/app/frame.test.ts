import { describe, expect, it } from 'vitest';
import { TaskbarReporter, centreField, menusToClose, taskbarProgress, wholePercent, type TaskbarProgress } from './frame';

const idle = { status: 'Idle', progress: 0 };
const stopped = { status: 'Stopped', progress: 1 };
const running = (progress: number) => ({ status: 'Running', progress });

describe('centre field', () => {
	it.each([
		['parametric, sweep running', true, running(0.4), idle, { kind: 'bar', source: 'sweep', value: 0.4 }],
		['parametric, sweep between runs, no single run', true, stopped, idle, { kind: 'name', text: 'Plate' }],
		['parametric off, a sweep running is not shown', false, running(0.4), idle, { kind: 'name', text: 'Plate' }],
		['single run running', false, idle, running(0.25), { kind: 'bar', source: 'single', value: 0.25 }],
		['parametric on but only a single run running', true, idle, running(0.5), { kind: 'bar', source: 'single', value: 0.5 }],
		['sweep before its first run (NaN progress)', true, running(NaN), idle, { kind: 'bar', source: 'sweep', value: 0 }],
		['single run stopped', false, idle, stopped, { kind: 'name', text: 'Plate' }]
	])('%s', (_, parametric, sweep, single, expected) => {
		expect(centreField(parametric, sweep, single, 'Plate')).toEqual(expected);
	});
});

describe('task-bar progress', () => {
	it.each([
		[0, 0],
		[0.129, 12],
		[0.999, 99],
		[1, 100],
		[1.7, 100],
		[-0.2, 0],
		[NaN, 0],
		[Infinity, 100]
	])('%s gives the whole percentage %s', (fraction, percent) => {
		expect(wholePercent(fraction)).toBe(percent);
	});

	it('follows the runner the parametric mode chooses', () => {
		expect(taskbarProgress(true, running(0.5), running(0.9))).toEqual({ status: 'normal', progress: 50 });
		expect(taskbarProgress(false, running(0.5), running(0.9))).toEqual({ status: 'normal', progress: 90 });
		expect(taskbarProgress(true, stopped, running(0.9))).toEqual({ status: 'none', progress: 0 });
		expect(taskbarProgress(false, running(0.5), idle)).toEqual({ status: 'none', progress: 0 });
	});

	it('sends nothing while no run has shown progress, each change once, and one "none" at the end', () => {
		const sent: TaskbarProgress[] = [];
		const reporter = new TaskbarReporter((s) => sent.push(s));
		const none = { status: 'none', progress: 0 } as const;
		reporter.update(none);
		reporter.update(none);
		expect(sent).toEqual([]);
		for (const p of [0, 0, 12, 12, 13, 100]) reporter.update({ status: 'normal', progress: p });
		reporter.update(none);
		reporter.update(none);
		expect(sent.map((s) => `${s.status} ${s.progress}`)).toEqual(['normal 0', 'normal 12', 'normal 13', 'normal 100', 'none 0']);
	});
});

describe('menu closing', () => {
	const menu = (name: string, holds: string[]) => ({ name, contains: (n: Node | null) => holds.includes(n as unknown as string) });
	const file = menu('file', ['file-summary', 'open-entry']);
	const help = menu('help', ['help-summary']);
	const names = (target: string | null) => menusToClose([file, help], target as unknown as Node).map((m) => m.name);

	it('closes every menu that does not hold the clicked target', () => {
		expect(names('open-entry')).toEqual(['help']);
		expect(names('help-summary')).toEqual(['file']);
		expect(names('page')).toEqual(['file', 'help']);
		expect(names(null)).toEqual(['file', 'help']);
	});
});

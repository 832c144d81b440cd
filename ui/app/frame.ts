// What the main window's title bar and task bar show, worked out from the runners' state; the
// components only place it.

export interface RunnerState {
	status: string;
	progress: number;
}

export type CentreField =
	| { kind: 'bar'; source: 'sweep' | 'single'; value: number }
	| { kind: 'name'; text: string };

/** A sweep's bar in parametric mode, else a single run's bar, else the project's name. */
export function centreField(parametric: boolean, sweep: RunnerState, single: RunnerState, name: string): CentreField {
	if (parametric && sweep.status === 'Running') return { kind: 'bar', source: 'sweep', value: fraction(sweep.progress) };
	if (single.status === 'Running') return { kind: 'bar', source: 'single', value: fraction(single.progress) };
	return { kind: 'name', text: name };
}

/** A fraction the bar can show: not-a-number (a sweep before its first run) counts as 0. */
function fraction(progress: number): number {
	return Number.isFinite(progress) ? Math.min(1, Math.max(0, progress)) : 0;
}

export interface TaskbarProgress {
	status: 'normal' | 'none';
	/** A whole percentage, 0 to 100. */
	progress: number;
}

/** The whole percentage of a fraction, clamped to 0..100 (not-a-number gives 0). */
export function wholePercent(progress: number): number {
	if (!Number.isFinite(progress)) return progress === Infinity ? 100 : 0;
	return Math.min(100, Math.max(0, Math.floor(progress * 100)));
}

/** The task-bar progress of the runner that the parametric mode chooses. */
export function taskbarProgress(parametric: boolean, sweep: RunnerState, single: RunnerState): TaskbarProgress {
	const runner = parametric ? sweep : single;
	if (runner.status !== 'Running') return { status: 'none', progress: 0 };
	return { status: 'normal', progress: wholePercent(runner.progress) };
}

/**
 * Hands the task-bar progress to the platform only when it changes, and never while no run has
 * shown one: at start and between runs nothing is sent; the end of a run sends one "none".
 */
export class TaskbarReporter {
	#shown: TaskbarProgress | null = null;

	constructor(private readonly send: (state: TaskbarProgress) => void) {}

	update(state: TaskbarProgress): void {
		const last = this.#shown;
		if (state.status === 'none') {
			if (last === null) return;
			this.#shown = null;
		} else {
			if (last && last.progress === state.progress) return;
			this.#shown = state;
		}
		this.send(state);
	}
}

/** The menus that a click on `target` closes: every one whose element does not hold it. */
export function menusToClose<M extends { contains(node: Node | null): boolean }>(menus: M[], target: Node | null): M[] {
	return menus.filter((menu) => !menu.contains(target));
}

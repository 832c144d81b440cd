// The main window's title-bar and task-bar state, following the active project and the window's
// two runners.
import { centreField, taskbarProgress, type CentreField, type RunnerState, type TaskbarProgress } from './frame';

export interface TitleSources {
	/** The active project's name and whether its parametric mode is on. */
	project(): { name: string; parametric: boolean };
	sweep: RunnerState;
	single: RunnerState;
}

export class TitleState {
	readonly centre: CentreField = $derived.by(() => {
		const { name, parametric } = this.sources.project();
		return centreField(parametric, this.#state(this.sources.sweep), this.#state(this.sources.single), name);
	});

	readonly taskbar: TaskbarProgress = $derived.by(() => {
		const { parametric } = this.sources.project();
		return taskbarProgress(parametric, this.#state(this.sources.sweep), this.#state(this.sources.single));
	});

	constructor(private readonly sources: TitleSources) {}

	#state(runner: RunnerState): RunnerState {
		return { status: runner.status, progress: runner.progress };
	}
}

// The preprocessor page's settings that travel with a project file. Every field is a rune, so the
// page, the runs and the title bar follow changes.

export class ParametricSettings {
	/** Parametric mode: the page starts sweeps instead of single runs. */
	enabled = $state(false);
	/** Runs of a sweep at once; the page may hold it as its decimal text. */
	processes = $state<number | string>(1);

	constructor(init: { enabled?: boolean; processes?: number | string } = {}) {
		if (init.enabled !== undefined) this.enabled = init.enabled;
		if (init.processes !== undefined) this.processes = init.processes;
	}
}

export class ViewportSettings {
	origin = $state(true);
	axes = $state(true);
	grid = $state(true);

	constructor(init: { origin?: boolean; axes?: boolean; grid?: boolean } = {}) {
		if (init.origin !== undefined) this.origin = init.origin;
		if (init.axes !== undefined) this.axes = init.axes;
		if (init.grid !== undefined) this.grid = init.grid;
	}
}

export class PreprocessorSettings {
	/** Accuracy level "1" (lowest) to "5" (highest). */
	accuracy = $state('1');
	/** The engine program below "binaries/". */
	binary = $state('Qlion6');
	parametric = $state(new ParametricSettings());
	viewport = $state(new ViewportSettings());

	constructor(
		init: { accuracy?: string; binary?: string; parametric?: ParametricSettings; viewport?: ViewportSettings } = {}
	) {
		if (init.accuracy !== undefined) this.accuracy = init.accuracy;
		if (init.binary !== undefined) this.binary = init.binary;
		if (init.parametric !== undefined) this.parametric = init.parametric;
		if (init.viewport !== undefined) this.viewport = init.viewport;
	}
}

// The pages' view of a loaded run's description, as the host answers it, and the record the
// plots read before anything is loaded.

export interface SteppedRange {
	start: number;
	end: number;
	increment: number;
}

export interface ResultMetadata {
	wavespeeds: { compressional: number; shear: number };
	coordinates: { x: SteppedRange; y: SteppedRange };
	probe: {
		frequency: number;
		bandwidth: number;
		couplant: number;
		waveProperties: ({ angle?: number | null } & Record<string, unknown>) | null;
		immersionProperties: Record<string, unknown> | null;
		trueAngle: number | null;
		focalDistance: number | null;
		[key: string]: unknown;
	};
	defect: Record<string, unknown>;
	calibration: Record<string, unknown>;
	frequencies: number;
	timegate: SteppedRange;
	accuracy: number;
	maxOutput: number;
	samples: number;
	amplitude: number;
	[key: string]: unknown;
}

/** While a load runs the store holds a record without members; afterwards the host's record. */
export type LoadedMetadata = ResultMetadata | Record<string, never>;

const range = (): SteppedRange => ({ start: 0, end: 0, increment: 0 });

/** The start record: every number 0, the optional probe members null, keys in record order. */
export function startMetadata(): ResultMetadata {
	return {
		wavespeeds: { compressional: 0, shear: 0 },
		coordinates: { x: range(), y: range() },
		probe: {
			frequency: 0,
			bandwidth: 0,
			couplant: 0,
			waveProperties: null,
			immersionProperties: null,
			trueAngle: null,
			focalDistance: null
		},
		defect: { position: { x: 0, y: 0 }, depth: 0, diameter: 0 },
		calibration: { diameter: 0, depth: 0 },
		frequencies: 0,
		timegate: range(),
		accuracy: 0,
		maxOutput: 0,
		samples: 0,
		amplitude: 0
	};
}

const START = startMetadata();

function isRecord(v: unknown): v is Record<string, unknown> {
	return typeof v === 'object' && v !== null && !Array.isArray(v);
}

function num(v: unknown, fallback: number): number {
	return typeof v === 'number' ? v : fallback;
}

function steps(v: unknown, fallback: SteppedRange): SteppedRange {
	const r = isRecord(v) ? v : {};
	return {
		start: num(r.start, fallback.start),
		end: num(r.end, fallback.end),
		increment: num(r.increment, fallback.increment)
	};
}

/** The members the plots read. */
export interface PlotMetadata {
	timegate: SteppedRange;
	wavespeeds: { compressional: number; shear: number };
	/** Degrees, or null when the record gives none. */
	trueAngle: number | null;
	waveAngle: number | null;
	amplitude: number;
	samples: number;
	coordinates: { x: SteppedRange; y: SteppedRange };
}

/**
 * The members the plots read, each missing member read as the start record's value, so that the
 * empty record of a running load (or a host answer without some member) never throws in a plot.
 */
export function plotMetadata(m: unknown): PlotMetadata {
	const r = isRecord(m) ? m : {};
	const speeds = isRecord(r.wavespeeds) ? r.wavespeeds : {};
	const coords = isRecord(r.coordinates) ? r.coordinates : {};
	const probe = isRecord(r.probe) ? r.probe : {};
	const wave = isRecord(probe.waveProperties) ? probe.waveProperties : null;
	return {
		timegate: steps(r.timegate, START.timegate),
		wavespeeds: {
			compressional: num(speeds.compressional, START.wavespeeds.compressional),
			shear: num(speeds.shear, START.wavespeeds.shear)
		},
		trueAngle: typeof probe.trueAngle === 'number' ? probe.trueAngle : null,
		waveAngle: wave && typeof wave.angle === 'number' ? wave.angle : null,
		amplitude: num(r.amplitude, START.amplitude),
		samples: num(r.samples, START.samples),
		coordinates: { x: steps(coords.x, START.coordinates.x), y: steps(coords.y, START.coordinates.y) }
	};
}

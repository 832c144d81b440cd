// The set-up scene as plain numbers: tree values in, positions, sizes, directions and flags out.
// Every length of the tree (mm) is divided by 10 (one scene unit is 10 mm); scene x is the scan's X,
// scene z the scan's Y, scene y points up from the test block's bottom face. The components only
// place what these functions answer.
import type { ParameterNode } from '$model';
import { MARKER_LINE_WIDTH } from './shapes/segments';

export type Vec3 = [number, number, number];
/** Euler angles (radians) with their order, as three.js's Euler takes them. */
export type Rotation = [number, number, number, 'XYZ' | 'YXZ'];

export interface Point2 {
	x: number;
	y: number;
}

/** The scan area in scene units; its `y` values are scene z coordinates. */
export interface ScanExtent {
	start: Point2;
	end: Point2;
}

/** The values the whole view reads, lengths already in scene units, angles in degrees. */
export interface SetupInputs {
	extent: ScanExtent;
	xIncrement: number;
	yIncrement: number;
	centreDepth: number;
	backwallDepth: number;
	variant: number;
	transmitter: { x: number; y: number; angle: number; skew: number };
	defect: DefectValues;
}

/** What the defect shapes are drawn from. */
export interface DefectValues {
	x: number;
	y: number;
	diameter: number;
	diameterParallel: number;
	diameterPerpendicular: number;
	length: number;
	height: number;
	tilt: number;
}

/** Leaves the view reads, by role. */
export const INPUT_PATHS = {
	xStart: 'Method:Mesh:Size:XStart',
	yStart: 'Method:Mesh:Size:YStart',
	xEnd: 'Method:Mesh:Size:XEnd',
	yEnd: 'Method:Mesh:Size:YEnd',
	xIncrement: 'Method:Mesh:Size:XIncrement',
	yIncrement: 'Method:Mesh:Size:YIncrement',
	centreDepth: 'Defect:Specification:Measurement:CentreDepth',
	backwallDepth: 'Defect:Surfaces:Backwall:Depth',
	variant: 'Defect:Specification:Variant',
	transmitterX: 'Transmitter:Position:X',
	transmitterY: 'Transmitter:Position:Y',
	beamAngle: 'Transmitter:BeamAngles:Angle',
	skewAngle: 'Transmitter:BeamAngles:SkewAngle',
	defectX: 'Defect:Position:X',
	defectY: 'Defect:Position:Y',
	diameter: 'Defect:Specification:Measurement:Diameter',
	diameterParallel: 'Defect:Specification:Measurement:DiameterParallel',
	diameterPerpendicular: 'Defect:Specification:Measurement:DiameterPerpendicular',
	length: 'Defect:Specification:Measurement:Length',
	height: 'Defect:Specification:Measurement:Height',
	tilt: 'Defect:Specification:Angles:TiltCrack'
} as const;

/** The surface-breaking crack: its block stands on the backwall. */
export const SURFACE_BREAKING_VARIANT = 19;

const DEG = Math.PI / 180;

/** A leaf's value as a number; an emptied box (null) counts as 0. */
export function leafNumber(tree: ParameterNode, path: string): number {
	const value = (tree.findChildByPattern(path) as unknown as { value: unknown }).value;
	return typeof value === 'number' && Number.isFinite(value) ? value : 0;
}

/** The scan grid and the depths, which the view and the block both read. */
function readGridInputs(tree: ParameterNode): Omit<BlockInputs, 'surfaceBreaking'> {
	const mm = (path: string) => leafNumber(tree, path) / 10;
	return {
		extent: readScanExtent(tree),
		xIncrement: mm(INPUT_PATHS.xIncrement),
		yIncrement: mm(INPUT_PATHS.yIncrement),
		centreDepth: mm(INPUT_PATHS.centreDepth),
		backwallDepth: mm(INPUT_PATHS.backwallDepth)
	};
}

/** Reads every input of the view from the tree (reading tracks each leaf it touches). */
export function readSetupInputs(tree: ParameterNode): SetupInputs {
	const mm = (path: string) => leafNumber(tree, path) / 10;
	return {
		...readGridInputs(tree),
		variant: leafNumber(tree, INPUT_PATHS.variant),
		transmitter: {
			x: mm(INPUT_PATHS.transmitterX),
			y: mm(INPUT_PATHS.transmitterY),
			angle: leafNumber(tree, INPUT_PATHS.beamAngle),
			skew: leafNumber(tree, INPUT_PATHS.skewAngle)
		},
		defect: {
			x: mm(INPUT_PATHS.defectX),
			y: mm(INPUT_PATHS.defectY),
			diameter: mm(INPUT_PATHS.diameter),
			diameterParallel: mm(INPUT_PATHS.diameterParallel),
			diameterPerpendicular: mm(INPUT_PATHS.diameterPerpendicular),
			length: mm(INPUT_PATHS.length),
			height: mm(INPUT_PATHS.height),
			tilt: leafNumber(tree, INPUT_PATHS.tilt)
		}
	};
}

export function readScanExtent(tree: ParameterNode): ScanExtent {
	const mm = (path: string) => leafNumber(tree, path) / 10;
	return {
		start: { x: mm(INPUT_PATHS.xStart), y: mm(INPUT_PATHS.yStart) },
		end: { x: mm(INPUT_PATHS.xEnd), y: mm(INPUT_PATHS.yEnd) }
	};
}

/** The block's own inputs, as the test block reads them. */
export interface BlockInputs {
	extent: ScanExtent;
	xIncrement: number;
	yIncrement: number;
	centreDepth: number;
	backwallDepth: number;
	surfaceBreaking: boolean;
}

export function readBlockInputs(tree: ParameterNode): BlockInputs {
	return {
		...readGridInputs(tree),
		surfaceBreaking: leafNumber(tree, INPUT_PATHS.variant) === SURFACE_BREAKING_VARIANT
	};
}

/** Mid point and extents of the scan area. */
export function extentMetrics({ start, end }: ScanExtent) {
	return {
		mx: start.x + (end.x - start.x) / 2,
		mz: start.y + (end.y - start.y) / 2,
		wx: Math.abs(start.x - end.x),
		wz: Math.abs(start.y - end.y),
		/** The scan's far end along z. */
		zf: Math.max(start.y, end.y)
	};
}

/** Block height: to the backwall for the surface-breaking crack, else one unit below the defect's centre. */
export function blockHeight(centreDepth: number, backwallDepth: number, surfaceBreaking: boolean): number {
	return surfaceBreaking ? backwallDepth : centreDepth + 1;
}

/**
 * More lines than this in one grid cannot be told apart on screen; such a grid is left out
 * rather than drawn as a solid smear.
 */
export const MAX_GRID_LINES = 1000;

/** Section lines of the grid shader land on cell lines (so no line appears off the scan grid). */
const NOMINAL_SECTION = 10;

export interface LineGrid {
	position: Vec3;
	size: [number, number];
	/** Line spacing (scene units). */
	cellSize: number;
	sectionSize: number;
	/** Lines drawn: one through the centre and every `cellSize` on both sides within the extent. */
	lines: number;
	visible: boolean;
}

/** Lines at 0, ±s, ±2s, … within ±extent/2; none for a zero spacing. */
export function gridLineCount(extent: number, spacing: number): number {
	const s = Math.abs(spacing);
	if (!(s > 0) || !Number.isFinite(extent)) return 0;
	const perSide = Math.floor(extent / 2 / s + 1e-9);
	return 2 * perSide + 1;
}

function lineGrid(position: Vec3, size: [number, number], spacing: number, across: number): LineGrid {
	const cellSize = Math.abs(spacing);
	const lines = gridLineCount(across, cellSize);
	const visible = cellSize > 0 && across > 0 && lines <= MAX_GRID_LINES;
	const sectionSize = cellSize > 0 ? cellSize * Math.max(1, Math.round(NOMINAL_SECTION / cellSize)) : NOMINAL_SECTION;
	return { position, size, cellSize: visible ? cellSize : 1, sectionSize: visible ? sectionSize : NOMINAL_SECTION, lines: visible ? lines : 0, visible };
}

export interface BlockModel {
	height: number;
	/** Box width (x), height (y), depth (z). */
	size: Vec3;
	centre: Vec3;
	/** Lines of constant x, every |XIncrement| from the centre. */
	xGrid: LineGrid;
	/** Lines of constant z, every |YIncrement| from the centre. */
	zGrid: LineGrid;
}

export function blockModel(b: BlockInputs): BlockModel {
	const { mx, mz, wx, wz } = extentMetrics(b.extent);
	const height = blockHeight(b.centreDepth, b.backwallDepth, b.surfaceBreaking);
	const gridPos: Vec3 = [mx, height + 0.01, mz];
	return {
		height,
		size: [wx + Math.abs(b.xIncrement), height, wz + Math.abs(b.yIncrement)],
		centre: [mx, height / 2, mz],
		xGrid: lineGrid(gridPos, [wx, wz], b.xIncrement, wx),
		zGrid: lineGrid(gridPos, [wx, wz], b.yIncrement, wz)
	};
}

export interface ArrowModel {
	from: Vec3;
	to: Vec3;
	label: string;
	labelAt: Vec3;
}

/** The X arrow: from the scan's X end, in the middle of its Y range, on along the scan's direction. */
export function xArrow(extent: ScanExtent): ArrowModel {
	const { mz } = extentMetrics(extent);
	const sign = extent.end.x >= extent.start.x ? 1 : -1;
	const x = extent.end.x;
	return {
		from: [x, 0, mz],
		to: [x + 2 * sign, 0, mz],
		label: sign > 0 ? 'X+' : 'X-',
		labelAt: [x + 2.2 * sign, 0.1, mz]
	};
}

export function yArrow(extent: ScanExtent): ArrowModel {
	const { mx } = extentMetrics(extent);
	const sign = extent.end.y >= extent.start.y ? 1 : -1;
	const z = extent.end.y;
	return {
		from: [mx, 0, z],
		to: [mx, 0, z + 2 * sign],
		label: sign > 0 ? 'Y+' : 'Y-',
		labelAt: [mx, 0.1, z + 2.2 * sign]
	};
}

export interface TransmitterModel {
	point: Vec3;
	beamEnd: Vec3;
	markerEnd: Vec3;
	labelAt: Vec3;
}

export const BEAM_LENGTH = 5;

/**
 * The beam goes where the engine fires it: the engine turns the beam's horizontal part from +X by
 * PSI = skew + 180 degrees (X being scene x, Y scene z), so skew 0 points it towards -x and skew 90
 * towards -z; the angle tilts it from straight down.
 */
export function transmitterModel(t: SetupInputs['transmitter'], height: number): TransmitterModel {
	const a = t.angle * DEG;
	const psi = (t.skew + 180) * DEG;
	const p: Vec3 = [t.x, height, t.y];
	return {
		point: p,
		beamEnd: [
			p[0] + BEAM_LENGTH * Math.sin(a) * Math.cos(psi),
			p[1] - BEAM_LENGTH * Math.cos(a),
			p[2] + BEAM_LENGTH * Math.sin(a) * Math.sin(psi)
		],
		markerEnd: [p[0], p[1] + 0.5, p[2]],
		labelAt: [p[0], p[1] + 0.7, p[2]]
	};
}

export interface SpotModel {
	position: Vec3;
	target: Vec3;
}

/** The spot light stands 10 units above the block's centre and aims at it. */
export function spotModel(block: BlockModel): SpotModel {
	const [x, y, z] = block.centre;
	return { position: [x, y + 10, z], target: [x, y, z] };
}

// ---- defect shapes ----------------------------------------------------------

export const DEFECT_COLOUR = '#b22929';

export interface GuideLine {
	from: Vec3;
	to: Vec3;
}

export type DefectShape =
	| { kind: 'sphere'; variant: 1 | 2; centre: Vec3; radius: number; guide: GuideLine }
	| { kind: 'disc'; variant: 3; centre: Vec3; radius: number; guide: GuideLine }
	| { kind: 'spheroid'; variant: 4; centre: Vec3; scale: Vec3; guide: GuideLine }
	| { kind: 'rectangle'; variant: 5; centre: Vec3; size: [number, number]; rotation: Rotation }
	| { kind: 'strip'; variant: 7; centre: Vec3; size: [number, number]; rotation: Rotation }
	| { kind: 'cylinder'; variant: 8; centre: Vec3; radius: number; length: number }
	| {
			kind: 'surface-breaking';
			variant: 19;
			centre: Vec3;
			size: [number, number];
			rotation: Rotation;
			/** Red: the tip's horizontal offset from the foot. */
			offsetLine: GuideLine;
			/** Green: the tip's height above the bottom face. */
			heightLine: GuideLine;
			tip: Vec3;
			corner: Vec3;
			foot: Vec3;
	  };

/** Height of every defect centre but the surface-breaking crack's: one unit above the bottom face. */
const DEFECT_LEVEL = 1;
/** Half the width of the surface-breaking crack's marker lines. */
const MARKER_HALF_WIDTH = MARKER_LINE_WIDTH / 2;

/** Ry(90°)·Rx(t): tilted about its own long axis, then turned so that the long axis lies along z. */
function stripRotation(t: number): Rotation {
	return [t, Math.PI / 2, 0, 'YXZ'];
}

type Guided = { centre: Vec3; guide: GuideLine };

// Variants 1 to 5 and 7 sit one unit above the bottom face, their guide line up to the top face.
function guided(pos: Point2, depth: number): Guided {
	const centre: Vec3 = [pos.x, DEFECT_LEVEL, pos.y];
	return { centre, guide: { from: centre, to: [pos.x, depth + DEFECT_LEVEL, pos.y] } };
}

/** Variants 1 and 2: a sphere of the diameter on its guide line. */
export function sphereShape(variant: 1 | 2, pos: Point2, depth: number, diameter: number): Extract<DefectShape, { kind: 'sphere' }> {
	return { kind: 'sphere', variant, ...guided(pos, depth), radius: diameter / 2 };
}

/** Variant 3: a horizontal disc. */
export function discShape(pos: Point2, depth: number, diameter: number): Extract<DefectShape, { kind: 'disc' }> {
	return { kind: 'disc', variant: 3, ...guided(pos, depth), radius: diameter / 2 };
}

/** Variant 4: a unit sphere scaled to the parallel (horizontal) and perpendicular (vertical) semi-axes. */
export function spheroidShape(pos: Point2, depth: number, parallel: number, perpendicular: number): Extract<DefectShape, { kind: 'spheroid' }> {
	const a = parallel / 2;
	return { kind: 'spheroid', variant: 4, ...guided(pos, depth), scale: [a, perpendicular / 2, a] };
}

/** Variant 5: a vertical rectangle turned about z by the tilt (its top edge towards -x). */
export function rectangleShape(pos: Point2, length: number, height: number, tilt: number): Extract<DefectShape, { kind: 'rectangle' }> {
	return { kind: 'rectangle', variant: 5, centre: [pos.x, DEFECT_LEVEL, pos.y], size: [length, height], rotation: [0, 0, tilt * DEG, 'XYZ'] };
}

/** Variant 7: a strip as long as the scan along z, centred on the defect, leaning by the tilt towards +x. */
export function stripShape(pos: Point2, height: number, start: Point2, end: Point2, tilt: number): Extract<DefectShape, { kind: 'strip' }> {
	const { wz } = extentMetrics({ start, end });
	return { kind: 'strip', variant: 7, centre: [pos.x, DEFECT_LEVEL, pos.y], size: [wz, height], rotation: stripRotation(tilt * DEG) };
}

/** Variant 8: a closed cylinder along z over the scan's whole Y range, on the scan's middle. */
export function cylinderShape(pos: Point2, diameter: number, start: Point2, end: Point2): Extract<DefectShape, { kind: 'cylinder' }> {
	const { mz, wz } = extentMetrics({ start, end });
	return { kind: 'cylinder', variant: 8, centre: [pos.x, DEFECT_LEVEL, mz], radius: diameter / 2, length: wz };
}

/** Variant 19: a crack rising from the bottom face, with its markers at the scan's far end. */
export function surfaceBreakingShape(position: Point2, height: number, tilt: number, start: Point2, end: Point2): Extract<DefectShape, { kind: 'surface-breaking' }> {
	const { mz, wz, zf } = extentMetrics({ start, end });
	const t = tilt * DEG;
	const h = height;
	const x0 = position.x;
	const hTip = h - MARKER_HALF_WIDTH;
	const tipY = Math.cos(t) * hTip;
	const tip: Vec3 = [x0 + Math.sin(t) * hTip, tipY, zf];
	const corner: Vec3 = [x0, tipY, zf];
	const foot: Vec3 = [x0, 0, zf];
	return {
		kind: 'surface-breaking',
		variant: SURFACE_BREAKING_VARIANT,
		centre: [x0 + (Math.sin(t) * h) / 2, (Math.cos(t) * h) / 2, mz],
		size: [wz, h],
		rotation: stripRotation(t),
		offsetLine: { from: corner, to: tip },
		heightLine: { from: corner, to: foot },
		tip,
		corner,
		foot
	};
}

/** The shape drawn for a variant, or null for a variant without one. */
export function defectShape(variant: number | null | undefined, d: DefectValues, centreDepth: number, extent: ScanExtent): DefectShape | null {
	const pos = { x: d.x, y: d.y };
	const { start, end } = extent;
	switch (variant) {
		case 1:
		case 2:
			return sphereShape(variant, pos, centreDepth, d.diameter);
		case 3:
			return discShape(pos, centreDepth, d.diameter);
		case 4:
			return spheroidShape(pos, centreDepth, d.diameterParallel, d.diameterPerpendicular);
		case 5:
			return rectangleShape(pos, d.length, d.height, d.tilt);
		case 7:
			return stripShape(pos, d.height, start, end, d.tilt);
		case 8:
			return cylinderShape(pos, d.diameter, start, end);
		case SURFACE_BREAKING_VARIANT:
			return surfaceBreakingShape(pos, d.height, d.tilt, start, end);
		default:
			return null;
	}
}

/** Structural equality of plain model values, so that an unchanged part keeps its object. */
export function sameValue(a: unknown, b: unknown): boolean {
	if (Object.is(a, b)) return true;
	if (typeof a !== 'object' || typeof b !== 'object' || a === null || b === null) return false;
	if (Array.isArray(a) !== Array.isArray(b)) return false;
	const ka = Object.keys(a);
	const kb = Object.keys(b);
	if (ka.length !== kb.length) return false;
	for (const k of ka) {
		if (!sameValue((a as Record<string, unknown>)[k], (b as Record<string, unknown>)[k])) return false;
	}
	return true;
}

/**
 * Wraps a computation so that it answers its previous result while the new one is equal, for use
 * in `$derived.by`: an edit that leaves a part of the scene unchanged then touches none of its objects.
 */
export function keepEqual<T>(compute: () => T): () => T {
	let last: { value: T } | null = null;
	return () => {
		const value = compute();
		if (last && sameValue(last.value, value)) return last.value;
		last = { value };
		return value;
	};
}

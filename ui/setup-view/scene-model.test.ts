import { Euler, Vector3 } from 'three';
import { describe, expect, it } from 'vitest';
import { NumberParameter, ParameterTree, SelectParameter, type ParameterNode } from '$model';
import {
	INPUT_PATHS,
	MAX_GRID_LINES,
	blockModel,
	defectShape,
	gridLineCount,
	keepEqual,
	readBlockInputs,
	readSetupInputs,
	spotModel,
	transmitterModel,
	xArrow,
	yArrow,
	type Rotation,
	type Vec3
} from './scene-model';

type Values = Partial<Record<keyof typeof INPUT_PATHS, number | null>>;

function treeWith(values: Values = {}): ParameterNode {
	const tree = ParameterTree.new();
	for (const [role, value] of Object.entries(values)) {
		const node = tree.findChildByPattern(INPUT_PATHS[role as keyof typeof INPUT_PATHS]);
		(node as NumberParameter | SelectParameter).value = value as number;
	}
	return tree;
}

/** Everything of the scene but the defect, from a tree. */
function scene(values: Values = {}) {
	const tree = treeWith(values);
	const inputs = readSetupInputs(tree);
	const block = blockModel(readBlockInputs(tree));
	return {
		inputs,
		block,
		x: xArrow(inputs.extent),
		y: yArrow(inputs.extent),
		transmitter: transmitterModel(inputs.transmitter, block.height),
		spot: spotModel(block)
	};
}

const close = (actual: number[], expected: number[]) =>
	expected.forEach((e, i) => expect(actual[i], `component ${i} of [${actual}]`).toBeCloseTo(e, 6));

describe('set-up scene model', () => {
	it('places the default set-up', () => {
		const s = scene();
		close(s.block.size, [6.2, 4, 4.2]);
		close(s.block.centre, [3, 2, 0]);
		expect(s.block.height).toBe(4);
		for (const grid of [s.block.xGrid, s.block.zGrid]) {
			close(grid.position, [3, 4.01, 0]);
			close(grid.size, [6, 4]);
			expect(grid.cellSize).toBeCloseTo(0.2, 12);
			expect(grid.visible).toBe(true);
		}
		expect(s.block.xGrid.lines).toBe(31);
		expect(s.block.zGrid.lines).toBe(21);
		expect(s.x).toEqual({ from: [6, 0, 0], to: [8, 0, 0], label: 'X+', labelAt: [8.2, 0.1, 0] });
		expect(s.y).toEqual({ from: [3, 0, 2], to: [3, 0, 4], label: 'Y+', labelAt: [3, 0.1, 4.2] });
		close(s.transmitter.point, [0, 4, 0]);
		close(s.transmitter.beamEnd, [-3.5355339, 0.4644661, 0]);
		close(s.transmitter.markerEnd, [0, 4.5, 0]);
		close(s.transmitter.labelAt, [0, 4.7, 0]);
		expect(s.spot).toEqual({ position: [3, 12, 0], target: [3, 2, 0] });
	});

	it('draws the block and grids alike for swapped ends and negative increments; only the arrows turn', () => {
		const base = scene();
		const cases: [string, Values, string, Vec3, Vec3][] = [
			['X reversed', { xStart: 60, xEnd: 0 }, 'X-', [0, 0, 0], [-2, 0, 0]],
			['negative increments', { xIncrement: -2, yIncrement: -2 }, 'X+', [6, 0, 0], [8, 0, 0]]
		];
		for (const [name, values, label, from, to] of cases) {
			const s = scene(values);
			expect(s.block, name).toEqual(base.block);
			expect(s.x.label, name).toBe(label);
			close(s.x.from, from);
			close(s.x.to, to);
		}
		const yReversed = scene({ yStart: 20, yEnd: -20 });
		expect(yReversed.block).toEqual(base.block);
		expect(yReversed.y).toEqual({ from: [3, 0, -2], to: [3, 0, -4], label: 'Y-', labelAt: [3, 0.1, -4.2] });
	});

	it('gives equal ends a one-increment block, a "+" arrow and grids without lines', () => {
		const s = scene({ xStart: 30, xEnd: 30 });
		close(s.block.size, [0.2, 4, 4.2]);
		close(s.block.centre, [3, 2, 0]);
		expect(s.x.label).toBe('X+');
		expect(s.block.xGrid.visible).toBe(false);
		expect(s.block.xGrid.lines).toBe(0);
	});

	it('stands the surface-breaking crack\'s block on the backwall whatever the centre depth', () => {
		const s = scene({ variant: 19, backwallDepth: 25, centreDepth: 90 });
		expect(s.block.height).toBeCloseTo(2.5, 12);
		close(s.block.xGrid.position, [3, 2.51, 0]);
		close(s.transmitter.point, [0, 2.5, 0]);
		close(s.transmitter.markerEnd, [0, 3, 0]);
		close(s.transmitter.labelAt, [0, 3.2, 0]);
		close(s.spot.position, [3, 11.25, 0]);
	});

	// The engine fires the beam along PSI = skew + 180 from +X (scene x), turning towards +Y (scene z).
	it('points the beam by angle and skew where the engine fires it', () => {
		const cases: [number, number, Vec3][] = [
			[0, 0, [0, -1, 0]],
			[0, 90, [0, -1, 0]],
			[0, 37, [0, -1, 0]],
			[90, 90, [0, 4, -5]],
			[90, 0, [-5, 4, 0]],
			[90, -90, [0, 4, 5]],
			[45, 90, [0, 0.4644661, -3.5355339]],
			[45, 180, [3.5355339, 0.4644661, 0]]
		];
		for (const [angle, skew, end] of cases) {
			const s = scene({ beamAngle: angle, skewAngle: skew, transmitterX: 0, transmitterY: 0 });
			close(s.transmitter.beamEnd, end);
		}
	});

	it('counts emptied values as 0', () => {
		const s = scene({ xEnd: null, xIncrement: null, centreDepth: null, beamAngle: null, transmitterX: null });
		expect(s.inputs.extent.end.x).toBe(0);
		close(s.block.size, [0, 1, 4.2]);
		expect(s.block.height).toBe(1);
		expect(s.block.xGrid.visible).toBe(false);
		close(s.transmitter.beamEnd, [0, -4, 0]);
	});

	it('draws no lines for a zero increment and bounds the number of lines', () => {
		const zero = scene({ xIncrement: 0, yIncrement: 0 });
		for (const grid of [zero.block.xGrid, zero.block.zGrid]) {
			expect(grid.visible).toBe(false);
			expect(Number.isFinite(grid.cellSize) && grid.cellSize > 0).toBe(true);
		}
		close(zero.block.size, [6, 4, 4]);

		// 0.001 mm over 60 mm: 60 001 lines, far past what a screen shows
		const fine = scene({ xIncrement: 0.001 });
		expect(fine.block.xGrid.visible).toBe(false);
		expect(fine.block.zGrid.visible).toBe(true);

		expect(gridLineCount(6, 0)).toBe(0);
		expect(gridLineCount(6, 0.2)).toBe(31);
		expect(gridLineCount(6, 0.25)).toBe(25);
		expect(gridLineCount(6, 0.7)).toBe(9);
		expect(gridLineCount(6, 100)).toBe(1);
		expect(gridLineCount(6, Number.NaN)).toBe(0);
		// lines come in odd numbers: the last count within the bound is drawn, the next is not
		const within = scene({ xStart: 0, xEnd: (MAX_GRID_LINES - 2) * 20, xIncrement: 20 });
		expect(within.block.xGrid.lines).toBe(MAX_GRID_LINES - 1);
		expect(within.block.xGrid.visible).toBe(true);
		expect(scene({ xStart: 0, xEnd: MAX_GRID_LINES * 20, xIncrement: 20 }).block.xGrid.visible).toBe(false);
	});

	it('puts section lines of the grid on its cell lines', () => {
		for (const increment of [2, 3, 7, 0.5, 150]) {
			const g = scene({ xIncrement: increment }).block.xGrid;
			const ratio = g.sectionSize / g.cellSize;
			expect(ratio).toBeCloseTo(Math.round(ratio), 9);
			expect(ratio).toBeGreaterThanOrEqual(1);
		}
	});

	it('keeps an equal result so that nothing downstream changes', () => {
		let n = 0;
		const source = () => ({ at: [n > 1 ? 1 : 0, 2] });
		const kept = keepEqual(source);
		const first = kept();
		n = 1;
		expect(kept()).toBe(first);
		n = 2;
		expect(kept()).not.toBe(first);
		expect(kept()).toEqual({ at: [1, 2] });
	});
});

describe('defect shapes', () => {
	const extent = { start: { x: 0, y: -2 }, end: { x: 6, y: 2 } };
	const d = { x: 0.5, y: -0.5, diameter: 0.5, diameterParallel: 0.8, diameterPerpendicular: 0.4, length: 1.2, height: 0.6, tilt: 0 };
	const guide = { from: [0.5, 1, -0.5], to: [0.5, 4, -0.5] };

	it('draws the default set-up\'s sphere on its guide line', () => {
		const shape = defectShape(1, { ...d, x: 0, y: 0 }, 3, extent);
		expect(shape).toEqual({ kind: 'sphere', variant: 1, centre: [0, 1, 0], radius: 0.25, guide: { from: [0, 1, 0], to: [0, 4, 0] } });
	});

	it('answers one shape per variant, and none for other values', () => {
		const cases: [number | null, object | null][] = [
			[1, { kind: 'sphere', centre: [0.5, 1, -0.5], radius: 0.25, guide }],
			[2, { kind: 'sphere', centre: [0.5, 1, -0.5], radius: 0.25, guide }],
			[3, { kind: 'disc', centre: [0.5, 1, -0.5], radius: 0.25, guide }],
			[4, { kind: 'spheroid', centre: [0.5, 1, -0.5], scale: [0.4, 0.2, 0.4], guide }],
			[5, { kind: 'rectangle', centre: [0.5, 1, -0.5], size: [1.2, 0.6], rotation: [0, 0, 0, 'XYZ'] }],
			[7, { kind: 'strip', centre: [0.5, 1, -0.5], size: [4, 0.6], rotation: [0, Math.PI / 2, 0, 'YXZ'] }],
			[8, { kind: 'cylinder', centre: [0.5, 1, 0], radius: 0.25, length: 4 }],
			[6, null],
			[42, null],
			[0, null],
			[null, null]
		];
		for (const [variant, expected] of cases) {
			const shape = defectShape(variant, d, 3, extent);
			if (expected === null) expect(shape, `variant ${variant}`).toBeNull();
			else expect(shape, `variant ${variant}`).toMatchObject(expected);
		}
	});

	it('places the surface-breaking crack on the bottom face with its three markers', () => {
		const shape = defectShape(19, { ...d, height: 0.5 }, 3, extent);
		expect(shape?.kind).toBe('surface-breaking');
		if (shape?.kind !== 'surface-breaking') return;
		close(shape.centre, [0.5, 0.25, 0]);
		expect(shape.size).toEqual([4, 0.5]);
		close(shape.tip, [0.5, 0.4875, 2]);
		close(shape.corner, [0.5, 0.4875, 2]);
		close(shape.foot, [0.5, 0, 2]);
		expect(shape.offsetLine).toEqual({ from: shape.corner, to: shape.tip });
		expect(shape.heightLine).toEqual({ from: shape.corner, to: shape.foot });
	});

	it('leans the cracks by a tilt of 30: the rectangle to -x, the strips to +x', () => {
		const t = { ...d, tilt: 30, height: 1 };
		const rad = Math.PI / 6;
		const up = (rotation: Rotation) => new Vector3(0, 1, 0).applyEuler(new Euler(...rotation)).toArray();
		const rect = defectShape(5, t, 3, extent);
		if (rect?.kind !== 'rectangle') throw new Error('no rectangle');
		close(up(rect.rotation), [-Math.sin(rad), Math.cos(rad), 0]);
		for (const variant of [7, 19]) {
			const strip = defectShape(variant, t, 3, extent);
			if (strip?.kind !== 'strip' && strip?.kind !== 'surface-breaking') throw new Error('no strip');
			close(up(strip.rotation), [Math.sin(rad), Math.cos(rad), 0]);
			// the long axis lies along z
			close(new Vector3(1, 0, 0).applyEuler(new Euler(...strip.rotation)).toArray().map(Math.abs), [0, 0, 1]);
		}
		const sb = defectShape(19, t, 3, extent);
		if (sb?.kind !== 'surface-breaking') throw new Error('no crack');
		const h = 1 - 0.0125;
		close(sb.centre, [0.5 + Math.sin(rad) / 2, Math.cos(rad) / 2, 0]);
		close(sb.tip, [0.5 + Math.sin(rad) * h, Math.cos(rad) * h, 2]);
		close(sb.corner, [0.5, Math.cos(rad) * h, 2]);
	});

	it('keeps the cylinder on the scan\'s middle and lets the strip follow the defect, for either Y direction', () => {
		const reversed = { start: { x: 0, y: 3 }, end: { x: 6, y: -1 } };
		const off = { ...d, y: 5 };
		const cylinder = defectShape(8, off, 3, reversed);
		const strip = defectShape(7, off, 3, reversed);
		const sb = defectShape(19, off, 3, reversed);
		expect(cylinder).toMatchObject({ centre: [0.5, 1, 1], length: 4 });
		expect(strip).toMatchObject({ centre: [0.5, 1, 5], size: [4, 0.6] });
		if (sb?.kind !== 'surface-breaking') throw new Error('no crack');
		expect(sb.foot[2]).toBe(3); // the far end along z is the start's y
		expect(sb.centre[2]).toBe(1);
	});

	it('draws an emptied diameter as a sphere of radius 0 with its guide line', () => {
		const shape = defectShape(1, { ...d, diameter: 0 }, 3, extent);
		expect(shape).toMatchObject({ radius: 0, guide });
	});

	it('reads the defect values from the tree in scene units', () => {
		const inputs = readSetupInputs(treeWith({ defectX: 12, diameter: null, tilt: 30, variant: 5 }));
		expect(inputs.defect.x).toBeCloseTo(1.2, 12);
		expect(inputs.defect.diameter).toBe(0);
		expect(inputs.defect.tilt).toBe(30);
		expect(inputs.variant).toBe(5);
	});
});

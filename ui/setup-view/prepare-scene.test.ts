import { describe, expect, it } from 'vitest';
import { isDrawn, prepareScene, programSignature, type PreparedObject } from './prepare-scene';

type Obj = PreparedObject & { name: string; program?: string };
const mesh = (name: string, program = name): Obj => ({ name, program, visible: true, material: {}, isMesh: true });

/**
 * Runs the preparation over `objects`, recording each step and the task it ran in; every step
 * takes `stepMs` of a fake clock, and the slices are `budgetMs` long (0: every step a task of its own).
 */
async function run(
	objects: Obj[],
	{ maps = 2, stopAfter = Infinity, onPause = (_n: number) => {}, stepMs = 10, budgetMs = 0, warm = false, environment = false } = {}
) {
	const steps: string[] = [];
	let task = 0;
	let pauses = 0;
	let clock = 0;
	const step = (text: string) => {
		clock += stepMs;
		steps.push(`${text} @${task}`);
	};
	const done = await prepareScene<Obj>(
		{
			...(environment ? { environment: () => step('environment') } : {}),
			compile: (o) => step(`compile ${o.name}`),
			drawKey: (o) => o.program,
			drawn: () => objects.filter((o) => o.visible),
			shadowMaps: () => maps,
			drawPixel: (shadow) =>
				step(shadow === null ? `draw ${objects.filter((o) => o.visible).map((o) => o.name).join('+')}` : `shadow ${shadow}`),
			pause: async () => {
				task++;
				pauses++;
				onPause(pauses);
			},
			stopped: () => pauses > stopAfter,
			now: () => clock,
			warm: () => {
				steps.push(`warm? @${task}`);
				return warm;
			}
		},
		budgetMs
	);
	return { done, steps: steps.filter((s) => !s.startsWith('warm?')), asked: steps.filter((s) => s.startsWith('warm?')) };
}

describe('preparing the scene before its first frame', () => {
	it('links every object, then draws one shadow map at a time, then each object alone; every object is shown again', async () => {
		// the maps come before the draws alone: an object drawn alone before they exist has its code
		// built for other textures than the first frame's, which then builds it again
		const objects = [mesh('ground'), mesh('block'), mesh('beam')];
		const { done, steps } = await run(objects);
		expect(done).toBe(true);
		expect(steps).toEqual([
			'compile ground @1',
			'compile block @2',
			'compile beam @3',
			'shadow 0 @4',
			'shadow 1 @5',
			'draw ground @6',
			'draw block @7',
			'draw beam @8'
		]);
		expect(objects.every((o) => o.visible)).toBe(true);
	});

	it('draws one object of each program alone: objects that share a program share its first draw', async () => {
		const objects = [mesh('x-axis', 'line'), mesh('ground', 'standard'), mesh('beam', 'line'), mesh('marker', 'line'), mesh('block', 'block')];
		const { steps } = await run(objects, { maps: 0 });
		expect(steps.filter((s) => s.startsWith('draw'))).toEqual(['draw x-axis @6', 'draw ground @7', 'draw block @8']);
		expect(steps.filter((s) => s.startsWith('compile'))).toHaveLength(5);
	});

	it('asks once every object is linked whether the shader cache is warm, and then draws none alone', async () => {
		const objects = [mesh('ground'), mesh('block'), mesh('beam')];
		const { steps, asked } = await run(objects, { warm: true });
		expect(asked).toEqual(['warm? @3']);
		expect(steps).toEqual(['compile ground @1', 'compile block @2', 'compile beam @3', 'shadow 0 @4', 'shadow 1 @5']);
		expect((await run(objects)).asked).toEqual(['warm? @3']);
	});

	it('runs the steps back to back within one task until the slice is used up, and starts in a task of its own', async () => {
		const objects = [mesh('ground'), mesh('block'), mesh('beam')];
		// 10 ms a step, slices of 30 ms: three steps a task
		const { steps } = await run(objects, { budgetMs: 30 });
		expect(steps).toEqual([
			'compile ground @1',
			'compile block @1',
			'compile beam @1',
			'shadow 0 @2',
			'shadow 1 @2',
			'draw ground @2',
			'draw block @3',
			'draw beam @3'
		]);
		// a step longer than the slice: each in a task of its own
		const long = await run(objects, { budgetMs: 30, stepMs: 200 });
		expect(long.steps.map((s) => Number(s.split('@')[1]))).toEqual([1, 2, 3, 4, 5, 6, 7, 8]);
	});

	it("makes the sky's lighting before any link, in a task of its own when it fills a slice", async () => {
		const objects = [mesh('ground'), mesh('block')];
		const { steps } = await run(objects, { environment: true, budgetMs: 30, warm: true });
		expect(steps).toEqual(['environment @1', 'compile ground @1', 'compile block @1', 'shadow 0 @2', 'shadow 1 @2']);
		const long = await run(objects, { environment: true, budgetMs: 30, stepMs: 200, warm: true });
		expect(long.steps).toEqual(['environment @1', 'compile ground @2', 'compile block @3', 'shadow 0 @4', 'shadow 1 @5']);
		// the view gone before it: nothing is made
		expect((await run(objects, { environment: true, stopAfter: 0 })).steps).toEqual([]);
	});

	it('skips an object hidden meanwhile and leaves it hidden', async () => {
		const objects = [mesh('ground'), mesh('defect'), mesh('beam')];
		// hidden in the pause before its draw
		const { steps } = await run(objects, { onPause: (n) => n === 7 && (objects[1].visible = false) });
		expect(steps.filter((s) => s.startsWith('draw'))).toEqual(['draw ground @6', 'draw beam @8']);
		expect(objects.map((o) => o.visible)).toEqual([true, false, true]);
	});

	it('stops at once when the view goes away, with every object shown', async () => {
		const objects = [mesh('ground'), mesh('block')];
		const { done, steps } = await run(objects, { stopAfter: 5 });
		expect(done).toBe(false);
		expect(steps).toEqual(['compile ground @1', 'compile block @2', 'shadow 0 @3', 'shadow 1 @4', 'draw ground @5']);
		expect(objects.every((o) => o.visible)).toBe(true);
	});

	it.each([
		[{ material: {}, isMesh: true }, true],
		[{ material: {}, isLine: true }, true],
		[{ material: {}, isSprite: true }, true],
		[{ material: {}, isPoints: true }, true],
		[{ isMesh: true }, false],
		[{ material: {} }, false]
	])('counts %o as drawn: %s', (o, drawn) => {
		expect(isDrawn({ visible: true, ...o })).toBe(drawn);
	});

	it('signs a set of programs on one GL whatever their order, and tells other sets and other GLs apart', () => {
		const keys = ['standard|opaque', 'standard|transparent', 'line'];
		const sign = programSignature(keys, 'llvmpipe|Mesa 22');
		expect(programSignature([...keys].reverse(), 'llvmpipe|Mesa 22')).toBe(sign);
		for (const other of [
			programSignature(keys.slice(1), 'llvmpipe|Mesa 22'),
			programSignature([...keys, 'sky'], 'llvmpipe|Mesa 22'),
			programSignature(['standard|opaqu', 'standard|transparent', 'line'], 'llvmpipe|Mesa 22'),
			programSignature(keys, 'llvmpipe|Mesa 23')
		])
			expect(other).not.toBe(sign);
	});
});

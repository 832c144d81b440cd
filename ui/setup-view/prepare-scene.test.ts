import { describe, expect, it } from 'vitest';
import { isDrawn, prepareScene, type PreparedObject } from './prepare-scene';

type Obj = PreparedObject & { name: string };
const mesh = (name: string): Obj => ({ name, visible: true, material: {}, isMesh: true });

/** Runs the preparation over `objects`, recording each step and the task it ran in. */
async function run(objects: Obj[], { maps = 2, stopAfter = Infinity, onPause = (_n: number) => {} } = {}) {
	const steps: string[] = [];
	let task = 0;
	let pauses = 0;
	const done = await prepareScene<Obj>({
		compile: async (o) => void steps.push(`compile ${o.name} @${task}`),
		drawn: () => objects.filter((o) => o.visible),
		shadowMaps: () => maps,
		drawPixel: (shadow) =>
			void steps.push(
				shadow === null
					? `draw ${objects.filter((o) => o.visible).map((o) => o.name).join('+')} @${task}`
					: `shadow ${shadow} @${task}`
			),
		pause: async () => {
			task++;
			pauses++;
			onPause(pauses);
		},
		stopped: () => pauses > stopAfter
	});
	return { done, steps };
}

describe('preparing the scene before its first frame', () => {
	it('links and draws each object alone, each in a task of its own, then one shadow map per task; every object is shown again', async () => {
		const objects = [mesh('ground'), mesh('block'), mesh('beam')];
		const { done, steps } = await run(objects);
		expect(done).toBe(true);
		expect(steps).toEqual([
			'compile ground @1',
			'draw ground @2',
			'compile block @3',
			'draw block @4',
			'compile beam @5',
			'draw beam @6',
			'shadow 0 @7',
			'shadow 1 @8'
		]);
		expect(objects.every((o) => o.visible)).toBe(true);
	});

	it('skips an object hidden meanwhile and leaves it hidden', async () => {
		const objects = [mesh('ground'), mesh('defect'), mesh('beam')];
		const { steps } = await run(objects, { onPause: (n) => n === 2 && (objects[1].visible = false) });
		expect(steps.filter((s) => s.startsWith('draw'))).toEqual(['draw ground @2', 'draw beam @6']);
		expect(objects.map((o) => o.visible)).toEqual([true, false, true]);
	});

	it('stops at once when the view goes away, with every object shown', async () => {
		const objects = [mesh('ground'), mesh('block')];
		const { done, steps } = await run(objects, { stopAfter: 2 });
		expect(done).toBe(false);
		expect(steps).toEqual(['compile ground @1', 'draw ground @2']);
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
});

// @vitest-environment jsdom
import { flushSync } from 'svelte';
import { describe, expect, it } from 'vitest';
import { BooleanParameter, NumberParameter, ParameterNode, SelectParameter, type ValidationResult } from './nodes.svelte';
import { ParameterTree } from './parameter-tree';

const ok: ValidationResult = { valid: true, message: '' };

/** Runs `read` in an effect and answers the values it saw, one per run. */
function watch<T>(read: () => T): { seen: T[]; stop: () => void } {
	const seen: T[] = [];
	const stop = $effect.root(() => {
		$effect(() => {
			seen.push(read());
		});
	});
	flushSync();
	return { seen, stop };
}

describe('node construction', () => {
	it('takes the documented defaults', () => {
		const group = new ParameterNode('G');
		expect([group.padding, group.expanded, group.visible, group.children]).toEqual([false, false, true, null]);
		const n = new NumberParameter('N', 'CP');
		expect([n.value, n.end, n.increment, n.default, n.parametric, n.identity]).toEqual([0, 0, 1, 0, false, 'CP']);
		const b = new BooleanParameter('B');
		expect([b.value, b.default, b.identity]).toEqual([false, false, null]);
		const s = new SelectParameter('S');
		expect([s.value, s.default, s.options, s.identity]).toEqual([0, 0, [], null]);
	});

	it('addChild answers the added node and keeps the order', () => {
		const root = new ParameterNode('Root');
		const a = root.addChild(new ParameterNode('A'));
		const b = root.addChild(new NumberParameter('B', null, 3));
		expect(a.addChild(new BooleanParameter('C'))).toBeInstanceOf(BooleanParameter);
		expect(root.children).toEqual([a, b]);
		expect(root.findChildByPattern('A:C').name).toBe('C');
	});
});

describe('derived disabled and validator', () => {
	it('follows a newly bound rule at the next read, without any value change', () => {
		const leaf = new NumberParameter('Frequency', 'FREQ', 1.25);
		expect(leaf.validator).toEqual({ start: ok, end: ok });
		leaf.validationFunction = (v) => ((v ?? 0) >= 1 ? ok : { valid: false, message: 'Frequency is too low' });
		leaf.end = 0.5;
		expect(leaf.validator.start).toEqual(ok);
		expect(leaf.validator.end).toEqual({ valid: false, message: 'Frequency is too low' });

		const node = new ParameterNode('Diameter');
		expect(node.disabled).toBe(false);
		node.disabler = () => true;
		expect(node.disabled).toBe(true);
	});

	it('works a verdict out again only when something it reads changes', () => {
		const root = ParameterTree.new();
		const frequency = root.findChildByPattern<NumberParameter>('Transmitter:Spectrum:Frequency');
		const bandwidth = root.findChildByPattern<NumberParameter>('Transmitter:Spectrum:Bandwidth');
		let calls = 0;
		bandwidth.validationFunction = (v) => {
			calls++;
			const f = root.findChildByPattern<NumberParameter>('Transmitter:Spectrum:Frequency').value ?? 0;
			return (v ?? 0) <= f ? ok : { valid: false, message: 'Bandwidth above frequency' };
		};
		bandwidth.end = 2;
		const w = watch(() => [bandwidth.validator.start.valid, bandwidth.validator.end.valid]);
		expect(w.seen).toEqual([[true, false]]);
		const afterFirst = calls;
		void bandwidth.validator;
		void bandwidth.validator;
		expect(calls).toBe(afterFirst);

		frequency.value = 3;
		flushSync();
		expect(w.seen.at(-1)).toEqual([true, true]);

		bandwidth.increment = 7; // never judged
		root.findChildByPattern<NumberParameter>('Defect:Position:X').value = 4; // not read by the rule
		flushSync();
		expect(w.seen).toHaveLength(2);
		w.stop();
	});

	it('recomputes disabled when the controlling node changes, and not for an equal value', () => {
		const root = ParameterTree.new();
		const type = root.findChildByPattern<SelectParameter>('Method:Calibration:Type');
		const diameter = root.findChildByPattern('Method:Calibration:Diameter');
		diameter.disabler = () => root.findChildByPattern<SelectParameter>('Method:Calibration:Type').value === 0;
		const w = watch(() => diameter.disabled);
		type.value = 1;
		flushSync();
		type.value = 1;
		flushSync();
		type.value = 0;
		flushSync();
		expect(w.seen).toEqual([true, false, true]);

		// A rule bound while someone is watching takes over at once.
		diameter.disabler = () => false;
		flushSync();
		expect(w.seen.at(-1)).toBe(false);
		w.stop();
	});

	it('notifies readers of expanded and of a leaf value', () => {
		const root = ParameterTree.new();
		const size = root.findChildByPattern('Method:Mesh:Size');
		const w = watch(() => size.expanded);
		root.findChildByPattern('Method:Mesh:Size:XStart', true);
		flushSync();
		expect(w.seen).toEqual([false, true]);
		w.stop();
	});
});

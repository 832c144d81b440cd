// @vitest-environment jsdom
import { cleanup, fireEvent, render } from '@testing-library/svelte';
import { flushSync } from 'svelte';
import { afterEach, beforeAll, beforeEach, describe, expect, it } from 'vitest';
import { NumberParameter, ParameterTree, SelectParameter, projectStore } from '$model';
import { activateFreshProject, node, numberLeaf } from '$rules/testing';
import { emulateBrowser } from './dom-testing';
import { Probe } from './presets.svelte';
import TreeView from './TreeView.svelte';

beforeAll(emulateBrowser);
beforeEach(() => activateFreshProject());
afterEach(() => cleanup());

function show() {
	return render(TreeView, { node: projectStore.active.data.tree });
}

const row = (path: string) => document.querySelector<HTMLElement>(`[data-path="${path}"]`);
const box = (path: string, which = 'value') => row(path)!.querySelector<HTMLInputElement>(`[data-box="${which}"]`)!;
const headers = () => [...document.querySelectorAll<HTMLButtonElement>('[data-header]')];

async function expand(...paths: string[]) {
	for (const path of paths) await fireEvent.click(row(path)!.querySelector('[data-header]')!);
}

async function type(input: HTMLInputElement, text: string) {
	input.value = text;
	await fireEvent.input(input);
}

describe('TreeView', () => {
	it('shows a fresh project as four collapsed branches and no row for the root', () => {
		show();
		expect(headers().map((h) => [h.textContent!.trim(), h.getAttribute('aria-expanded')])).toEqual([
			['▶ Method', 'false'],
			['▶ Transmitter', 'false'],
			['▶ Receiver', 'false'],
			['▶ Defect', 'false']
		]);
		expect(document.querySelectorAll('[data-path]')).toHaveLength(4);
		expect(row('Root')).toBeNull();
	});

	it('expands a branch to its collapsed groups and its own leaves, and collapses it again', async () => {
		show();
		await expand('Transmitter');
		expect(numberLeaf('Transmitter:Couplant')).toBeTruthy();
		expect(row('Transmitter:Couplant')!.dataset.kind).toBe('number');
		expect(row('Transmitter:DistanceProbeSurface')).not.toBeNull();
		expect(row('Transmitter:Spectrum')!.querySelector('[data-header]')!.getAttribute('aria-expanded')).toBe('false');
		expect(row('Transmitter:Spectrum:Frequency')).toBeNull();
		expect(row('Transmitter:Spectrum')!.classList.contains('pl-4')).toBe(true);
		expect(row('Transmitter')!.classList.contains('pl-4')).toBe(false);
		await expand('Transmitter:Spectrum');
		expect(row('Transmitter:Spectrum:Type')!.dataset.kind).toBe('select');
		expect(row('Transmitter:ShapeandElements')).not.toBeNull();
		await expand('Transmitter');
		expect(row('Transmitter:Spectrum')).toBeNull();
		expect(node('Transmitter:Spectrum').expanded).toBe(true); // the flag lives in the node
	});

	it('writes every input into the node: 1 then 12, 1.50 kept as typed, empty as no number', async () => {
		show();
		await expand('Method', 'Method:Mesh', 'Method:Mesh:Size');
		const input = box('Method:Mesh:Size:XStart');
		const leaf = numberLeaf('Method:Mesh:Size:XStart');
		expect(input.value).toBe('0');
		await type(input, '1');
		expect(leaf.value).toBe(1);
		await type(input, '12');
		expect(leaf.value).toBe(12);
		await type(input, '1.50');
		flushSync();
		expect(leaf.value).toBe(1.5);
		expect(input.value).toBe('1.50');
		await type(input, '');
		expect(leaf.value).toBeNull();
		expect(input.placeholder).toBe('0');
		leaf.value = 0.30000000000000004;
		flushSync();
		expect(input.value).toBe('0.30000000000000004');
	});

	it('gives a box left empty the last number its field held, so the tree can be saved', async () => {
		show();
		projectStore.active.data.preprocessor.parametric.enabled = true;
		flushSync();
		await expand('Transmitter', 'Transmitter:Spectrum');
		const leaf = numberLeaf('Transmitter:Spectrum:Frequency');
		for (const which of ['value', 'end', 'increment'] as const) {
			const input = box('Transmitter:Spectrum:Frequency', which);
			const field = which === 'value' ? 'value' : which;
			await type(input, '7.5');
			await type(input, '');
			expect(leaf[field]).toBeNull();
			await fireEvent.blur(input);
			flushSync();
			expect([leaf[field], input.value]).toEqual([7.5, '7.5']);
		}
		// A number typed is kept as typed when the box is left.
		const start = box('Transmitter:Spectrum:Frequency');
		await type(start, '4.50');
		await fireEvent.blur(start);
		flushSync();
		expect([leaf.value, start.value]).toEqual([4.5, '4.50']);
		// A value set from elsewhere is the one given back.
		leaf.value = 3;
		flushSync();
		await type(start, '');
		await fireEvent.blur(start);
		flushSync();
		expect([leaf.value, start.value]).toEqual([3, '3']);
		expect(ParameterTree.serialize(projectStore.active.data.tree).Transmitter_Spectrum_Frequency).toBe('[3,7.5,7.5]');
	});

	it('shows three boxes for every swept leaf in parametric mode, and one again when it is off', async () => {
		show();
		await expand('Method', 'Method:Mesh', 'Method:Mesh:Size');
		expect(row('Method:Mesh:Size:XEnd')!.querySelectorAll('input')).toHaveLength(1);
		projectStore.active.data.preprocessor.parametric.enabled = true;
		flushSync();
		const inputs = [...row('Method:Mesh:Size:XEnd')!.querySelectorAll('input')].map((i) => [i.dataset.box, i.value]);
		expect(inputs).toEqual([
			['value', '60'],
			['end', '60'],
			['increment', '1']
		]);
		await type(box('Method:Mesh:Size:XEnd', 'end'), '70');
		expect(numberLeaf('Method:Mesh:Size:XEnd').end).toBe(70);
		numberLeaf('Method:Mesh:Size:XEnd').parametric = false;
		flushSync();
		expect(row('Method:Mesh:Size:XEnd')!.querySelectorAll('input')).toHaveLength(1);
		projectStore.active.data.preprocessor.parametric.enabled = false;
		flushSync();
		expect(row('Method:Mesh:Size:XStart')!.querySelectorAll('input')).toHaveLength(1);
	});

	it('outlines invalid start and end boxes of enabled leaves only, never the increment', async () => {
		projectStore.active.data.preprocessor.parametric.enabled = true;
		show();
		await expand('Transmitter', 'Transmitter:Spectrum');
		const frequency = numberLeaf('Transmitter:Spectrum:Frequency');
		const outlined = (which: string) => box('Transmitter:Spectrum:Frequency', which).getAttribute('aria-invalid') === 'true';
		frequency.end = 13;
		frequency.increment = -5;
		flushSync();
		expect([outlined('value'), outlined('end'), outlined('increment')]).toEqual([false, true, false]);
		await type(box('Transmitter:Spectrum:Frequency'), '13');
		expect(outlined('value')).toBe(true);
		expect(box('Transmitter:Spectrum:Frequency').classList.contains('outline-error')).toBe(true);

		// An input spectrum switches the frequency off: its invalid value loses its outline, and gets it back.
		const spectrum = node<SelectParameter>('Transmitter:Spectrum:Type');
		spectrum.value = 0;
		flushSync();
		expect(frequency.disabled).toBe(true);
		expect([outlined('value'), outlined('end')]).toEqual([false, false]);
		expect([...row('Transmitter:Spectrum:Frequency')!.querySelectorAll('input')].every((i) => i.disabled)).toBe(true);
		spectrum.value = -1;
		flushSync();
		expect([outlined('value'), outlined('end')]).toEqual([true, true]);
	});

	it('shows a preset at once, in groups the preset opened', () => {
		show();
		Probe.from({ frequency: 5, pb: 50, angle: 60, dimensions: { x: 8, y: 9 } }).apply(projectStore.active);
		flushSync();
		expect(box('Transmitter:Spectrum:Frequency').value).toBe('5');
		expect(box('Transmitter:Spectrum:Bandwidth').value).toBe('2.5');
		expect(box('Transmitter:ShapeandElements:Y:Length').value).toBe('9');
	});

	it('matches a choice by the very same value and writes the chosen option number', async () => {
		show();
		await expand('Method', 'Method:UTTechnique');
		const select = row('Method:UTTechnique:ProbeType')!.querySelector('select')!;
		const leaf = node<SelectParameter>('Method:UTTechnique:ProbeType');
		expect(select.selectedIndex).toBe(0);
		(leaf as unknown as { value: unknown }).value = '2';
		flushSync();
		expect(select.selectedIndex).toBe(-1);
		select.selectedIndex = 3;
		await fireEvent.change(select);
		expect(leaf.value).toBe(3);
		const checkbox = (await (async () => {
			await expand('Transmitter', 'Transmitter:Wave');
			return row('Transmitter:Wave:Suppression')!.querySelector<HTMLInputElement>('input[type=checkbox]')!;
		})());
		expect(checkbox.checked).toBe(false);
		await fireEvent.click(checkbox);
		expect(node<NumberParameter & { value: unknown }>('Transmitter:Wave:Suppression').value).toBe(true);
	});
});

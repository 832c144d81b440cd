// @vitest-environment jsdom
import { cleanup, fireEvent, render } from '@testing-library/svelte';
import { flushSync } from 'svelte';
import { afterEach, beforeAll, describe, expect, it, vi } from 'vitest';
import { emulateBrowser } from './dom-testing';
import PresetMaterialsModal from './PresetMaterialsModal.svelte';
import PresetProbesModal from './PresetProbesModal.svelte';
import { Material, MaterialLibrary, Probe, ProbeLibrary } from './presets.svelte';

beforeAll(emulateBrowser);
afterEach(cleanup);

const library = <T,>(presets: T[]) => ({ presets }) as unknown as ProbeLibrary & MaterialLibrary;
const materials = (n: number) => Array.from({ length: n }, (_, i) => Material.from({ name: `M${i}`, velocityLong: 5000 + i, velocityShear: 3000 }));

/** Scrolls the table area to `top` px (the emulated DOM lays nothing out, so the position is set by hand). */
function scrollTo(area: HTMLElement, top: number) {
	Object.defineProperty(area, 'scrollTop', { configurable: true, value: top });
	area.dispatchEvent(new Event('scroll'));
	flushSync();
}

const names = (table: HTMLElement) => [...table.querySelectorAll('tbody tr[data-row]')].map((tr) => tr.querySelector('td')!.textContent);

describe('a preset table of a big library', () => {
	it('renders only the rows in view and around them, and the last ones once scrolled to the end', async () => {
		const onuse = vi.fn();
		const { container } = render(PresetMaterialsModal, { library: library(materials(20000)), onuse });
		const area = container.querySelector<HTMLElement>('[data-presets]')!;
		expect(area.getAttribute('data-presets')).toBe('20000');
		const first = names(area);
		expect(first[0]).toBe('M0');
		expect(first.length).toBeLessThan(40);
		// the space below stands for the rows not rendered, so the scroll bar tells the whole length
		const spaces = [...area.querySelectorAll<HTMLElement>('tbody tr[aria-hidden]')];
		expect(spaces).toHaveLength(1);
		expect(parseFloat(spaces[0].style.height)).toBeGreaterThan(19000 * 20);

		scrollTo(area, 1e9);
		const last = names(area);
		expect(last.at(-1)).toBe('M19999');
		expect(last.length).toBeLessThan(40);
		const buttons = area.querySelectorAll<HTMLButtonElement>('tbody tr[data-row] button');
		await fireEvent.click(buttons[buttons.length - 1]);
		expect(onuse).toHaveBeenCalledTimes(1);
		expect(onuse.mock.calls[0][0].name).toBe('M19999');
	});

	it('shows a change of the library at once, and every row of a short one', () => {
		const lib = $state({ presets: [Probe.from({ name: 'A', dimensions: { x: 1, y: 2 } })] });
		const { container } = render(PresetProbesModal, { library: lib as unknown as ProbeLibrary, onuse: () => {} });
		const area = container.querySelector<HTMLElement>('[data-presets]')!;
		expect(names(area)).toEqual(['A']);
		expect(area.querySelectorAll('tbody tr[aria-hidden]')).toHaveLength(0);
		lib.presets = [...lib.presets, Probe.from({ name: 'B' })];
		flushSync();
		expect(names(area)).toEqual(['A', 'B']);
		expect([...area.querySelectorAll('tbody tr[data-row="1"] td')].slice(0, 6).map((td) => td.textContent)).toEqual(['B', '', '0', '', '', ' x ']);
	});
});

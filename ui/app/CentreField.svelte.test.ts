// @vitest-environment jsdom
import { cleanup, render } from '@testing-library/svelte';
import { afterEach, beforeAll, describe, expect, it } from 'vitest';
import { emulateBrowser, recordTransitions } from '$preprocessor/dom-testing';
import CentreField from './CentreField.svelte';
import type { CentreField as Field } from './frame';

beforeAll(emulateBrowser);
afterEach(cleanup);

const recordFades = () =>
	recordTransitions((el) => (el.matches('[data-centre]') ? el : el.querySelector('[data-centre]'))?.getAttribute('data-centre') ?? null);

const settle = () => new Promise((r) => setTimeout(r, 0));
const name = (text: string): Field => ({ kind: 'name', text });
const bar = (source: 'single' | 'sweep', value: number): Field => ({ kind: 'bar', source, value });

describe('centre field', () => {
	it('fades in what takes the place of another over 400 ms, and nothing at its first draw', async () => {
		const fades = recordFades();
		// Drawn as a page drawn into a running window is: with intros allowed.
		const { rerender } = render(CentreField, { props: { field: name('Plate') }, intro: true });
		await settle();
		expect(fades).toEqual([]);

		const steps: [Field, { shown: string; duration: number }[]][] = [
			[bar('single', 0.1), [{ shown: 'bar', duration: 400 }]],
			// the same bar moving on is no new bar
			[bar('single', 0.5), []],
			[bar('sweep', 0.2), [{ shown: 'bar', duration: 400 }]],
			[name('Plate'), [{ shown: 'name', duration: 400 }]],
			[name('Plate 2'), []]
		];
		for (const [field, expected] of steps) {
			fades.length = 0;
			await rerender({ field });
			await settle();
			expect(fades, JSON.stringify(field)).toEqual(expected);
		}
	});
});

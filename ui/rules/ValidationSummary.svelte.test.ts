// @vitest-environment jsdom
import { cleanup, fireEvent, render, screen } from '@testing-library/svelte';
import { flushSync } from 'svelte';
import { afterEach, beforeAll, beforeEach, describe, expect, it } from 'vitest';
import { ParameterTree, Project, ProjectData, projectStore } from '$model';
import { DisablerRegistry, ValidationRegistry } from './registries';
import { summaryEntries, summaryErrors } from './summary';
import { activateFreshProject, numberLeaf, setValues } from './testing';
import ValidationSummary from './ValidationSummary.svelte';

const FREQUENCY_MESSAGE = 'Frequency is restricted from 1 to 12 MHz';
const BANDWIDTH_ABOVE =
	'Bandwidth is higher than frequency, please change the bandwidth so it is lower than the frequency. Running the simulation with this configuration will result in a calculation error.';

beforeAll(() => {
	// The DOM emulation has no modal dialogs; opening one only needs to set `open` here.
	const proto = HTMLDialogElement.prototype as HTMLDialogElement & { showModal?: () => void };
	proto.showModal ??= function (this: HTMLDialogElement) {
		this.setAttribute('open', '');
	};
});

beforeEach(() => {
	activateFreshProject();
});
afterEach(() => cleanup());

function dialog(): HTMLDialogElement {
	return document.getElementById('viewValidationErrorsModal') as HTMLDialogElement;
}

async function openDialog(): Promise<void> {
	await fireEvent.click(screen.getByRole('button', { name: /validation errors/i }));
	expect(dialog().open).toBe(true);
}

function headers(): string[] {
	return [...dialog().querySelectorAll('th')].map((th) => th.textContent!.trim());
}

function rows(): string[][] {
	return [...dialog().querySelectorAll('tbody tr')].map((tr) => [...tr.querySelectorAll('td')].map((td) => td.textContent!.trim()));
}

function badge(): string | null {
	return screen.queryByTestId('validation-error-count')?.textContent?.trim() ?? null;
}

function edit(values: Record<string, unknown>): void {
	setValues(values);
	flushSync();
}

describe('the summary list', () => {
	it('holds every enabled number leaf with copies of its verdicts', () => {
		const entries = summaryEntries(projectStore.active.data.tree);
		expect(entries).toHaveLength(132 - 78);
		const frequency = entries.find((e) => e.node === numberLeaf('Transmitter:Spectrum:Frequency'))!;
		expect(frequency.start).not.toBe(frequency.node.validator.start);
		expect(summaryErrors(entries)).toEqual([]);
		expect(summaryEntries(null)).toEqual([]);
	});
});

describe('ValidationSummary', () => {
	it('shows the check mark and "No validation errors found." for the default set-up', async () => {
		render(ValidationSummary);
		expect(screen.getByTestId('validation-ok-mark')).toBeTruthy();
		expect(badge()).toBeNull();
		await openDialog();
		expect(dialog().textContent).toContain('Validation errors');
		expect(dialog().textContent).toContain('No validation errors found.');
		expect(dialog().querySelector('table')).toBeNull();
	});

	it('counts and lists errors by display name, following every edit while open', async () => {
		render(ValidationSummary);
		await openDialog();
		edit({ 'Transmitter:Spectrum:Frequency': 13 });
		expect(badge()).toBe('1');
		expect(screen.queryByTestId('validation-ok-mark')).toBeNull();
		expect(headers()).toEqual(['Node', 'Error']);
		expect(rows()).toEqual([['Frequency', FREQUENCY_MESSAGE]]);

		edit({ 'Transmitter:Spectrum:Frequency': 0.5 });
		expect(badge()).toBe('2');
		expect(rows()).toEqual([
			['Frequency', FREQUENCY_MESSAGE],
			['Bandwidth', BANDWIDTH_ABOVE]
		]);

		edit({ 'Transmitter:Spectrum:Frequency': 5 });
		expect(badge()).toBeNull();
		expect(dialog().textContent).toContain('No validation errors found.');
		expect(dialog().open).toBe(true);
	});

	it('drops an error whose leaf its controlling node disables', () => {
		render(ValidationSummary);
		edit({ 'Method:Calibration:Type': 1, 'Method:Calibration:Diameter': 61, 'Transmitter:Spectrum:Frequency': 13 });
		expect(badge()).toBe('2');
		edit({ 'Method:Calibration:Type': 0 });
		expect(badge()).toBe('1');
		expect(rows()).toEqual([['Frequency', FREQUENCY_MESSAGE]]);
	});

	it('lists leaves with the same name as separate rows in tree order', () => {
		render(ValidationSummary);
		edit({
			'Method:Calibration:Type': 1,
			'Method:Calibration:Depth': 201,
			'Method:Mesh:Weld:Type': 1,
			'Method:Mesh:Weld:SNRatio:Depth': 201
		});
		expect(rows()).toEqual([
			['Depth', 'Depth is restricted to 200 mm'],
			['Depth', 'Depth is restricted from 0 to 200 mm']
		]);
	});

	it('in parametric mode shows the end messages too, and counts by start values only', async () => {
		render(ValidationSummary);
		await openDialog();
		const frequency = numberLeaf('Transmitter:Spectrum:Frequency');
		frequency.value = 13;
		frequency.end = 14;
		// A valid start with an invalid end adds no row and no count.
		numberLeaf('Transmitter:Position:X').end = 31;
		edit({ 'Defect:Position:X': 61 });
		expect(headers()).toEqual(['Node', 'Error']);
		expect(rows()).toEqual([
			['Frequency', FREQUENCY_MESSAGE],
			['X', 'Position is restricted to the model size 0 to 60 mm']
		]);

		projectStore.active.data.preprocessor.parametric.enabled = true;
		flushSync();
		expect(dialog().open).toBe(true);
		expect(badge()).toBe('2');
		expect(headers()).toEqual(['Node', 'Error (start value)', 'Error (end value)']);
		expect(rows()).toEqual([
			['Frequency', FREQUENCY_MESSAGE, FREQUENCY_MESSAGE],
			['X', 'Position is restricted to the model size 0 to 60 mm', '']
		]);
	});

	it('shows the errors of an opened project as soon as its rules are bound', () => {
		render(ValidationSummary);
		const map = ParameterTree.serialize(ParameterTree.new());
		map.Transmitter_Spectrum_Frequency = '[13,13,1]';
		map.Method_Material_MetalProperties_Damping = '[2,2,1]';
		projectStore.active = new Project({ data: new ProjectData({ tree: ParameterTree.deserialize(map) }) });
		flushSync();
		expect(badge()).toBeNull();
		ValidationRegistry.initialize();
		DisablerRegistry.initialize();
		flushSync();
		expect(badge()).toBe('2');
	});
});

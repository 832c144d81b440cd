// @vitest-environment jsdom
import { cleanup, fireEvent, render, screen } from '@testing-library/svelte';
import { flushSync } from 'svelte';
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { parametricRunner, simulationRunner } from '$engine';
import { NumberParameter, Project, projectStore } from '$model';
import { FakePlatform } from '$platform/fake-platform';
import { removeFakeBridge } from '$platform/testing';
import { activateFreshProject, numberLeaf } from '$rules/testing';
import { setupViewState } from '$setup-view/state.svelte';
import { emulateBrowser, recordTransitions } from './dom-testing';
import PreprocessorPage from './PreprocessorPage.svelte';

const PROBES = JSON.stringify([{ name: 'Angle 5 MHz', manufacturer: 'Maker', frequency: 5, pb: 50, angle: 60, dimensions: { x: 8, y: 9 } }]);
const USER_PROBES = JSON.stringify([{ name: 'Mine', frequency: '2', pb: '50' }]);
const MATERIALS = JSON.stringify([{ name: 'Aluminium', velocityLong: 6320, velocityShear: 3130 }]);

let fs: FakePlatform;
let messages: string[];
let windows: string[];
let destroyedListeners: ((payload: unknown) => void)[];

beforeAll(emulateBrowser);
beforeEach(() => {
	vi.spyOn(console, 'error').mockImplementation(() => {});
	messages = [];
	windows = ['main'];
	destroyedListeners = [];
	fs = new FakePlatform({
		files: {
			'/opt/veltrano/resources/probes.json': PROBES,
			'/home/user/Documents/Veltrano/probes.json': USER_PROBES,
			'/opt/veltrano/resources/materials.json': MATERIALS,
			// A run that ended, though no record lists it (another copy of the project may).
			'/w/simulations/Plate/taken/utKorast.txt': 'report',
			'/w/simulations/Plate/taken/.vtcache': '{}',
			// What a run cut off by a crash leaves while its engine writes its results: no record lists it.
			'/w/simulations/Plate/cut/qliondat': 'input',
			'/w/simulations/Plate/cut/qlioncontrol': 'step 1 9\r\n',
			'/w/simulations/Plate/cut/.vtlock': '',
			'/w/simulations/Plate/cut/utKorast-A.dat.part': 'half',
			// The same, but another running program writes it.
			'/w/simulations/Plate/live/qliondat': 'input',
			'/w/simulations/Plate/live/.vtlock': ''
		},
		handlers: {
			'plugin:dialog|message': ({ message }) => void messages.push(message),
			'plugin:webview|create_webview_window': ({ label }) => {
				if (windows.includes(label)) throw `a window labelled ${label} is open`;
				windows.push(label);
				return null;
			},
			'plugin:window|get_all_windows': () => [...windows],
			'plugin:window|set_focus': () => null,
			'plugin:event|listen': ({ event, handler }) => {
				if (event === 'veltrano://destroyed') destroyedListeners.push((payload) => fs.bridge.send(handler, { event, id: 1, payload }));
				return 1;
			},
			'plugin:event|unlisten': () => null
		}
	});
	activateFreshProject();
	setupViewState.active = false;
});
afterEach(() => {
	cleanup();
	removeFakeBridge();
});

function saved() {
	projectStore.active.name = 'Plate';
	projectStore.activePath = '/w/Plate.vtproj';
	flushSync();
}

const byLabel = (label: string) => document.querySelector<HTMLButtonElement>(`[aria-label="${label}"]`)!;
const dialog = (id: string) => document.getElementById(id) as HTMLDialogElement;
const calls = (cmd: string) => fs.bridge.calls.filter((c) => c.cmd === cmd).map((c) => c.args);
const nameBox = () => document.getElementById('simulation_name') as HTMLInputElement;
const simulateButton = () => screen.getByRole('button', { name: 'Simulate', hidden: true }) as HTMLButtonElement;
const shownMessages = () => [...dialog('startSimulationModal').querySelectorAll('[data-message]')].map((p) => p.textContent!.trim());

async function typeName(name: string) {
	nameBox().value = name;
	await fireEvent.input(nameBox());
	await vi.waitFor(() => expect(simulateButton().disabled === false || shownMessages().length > 0).toBe(true));
}

describe('PreprocessorPage', () => {
	it('shows the set-up view, the tree and the summary, and binds the engine program on Linux', async () => {
		projectStore.active.data.preprocessor.binary = 'Qlion6';
		render(PreprocessorPage);
		expect(setupViewState.active).toBe(true);
		expect(document.querySelectorAll('[data-header]')).toHaveLength(4);
		expect(byLabel('Validation errors: none')).toBeTruthy();
		flushSync();
		expect(projectStore.active.data.preprocessor.binary).toBe('QuellionLight');
		expect(dialog('configureSimulationModal').querySelector<HTMLInputElement>('[aria-label="Experimental kernel"]')!.disabled).toBe(true);
	});

	it('on Windows gives a project opened with the experimental kernel the default one, until the switch is on', async () => {
		fs.bridge.os.type = 'windows';
		render(PreprocessorPage);
		flushSync();
		const opened = new Project();
		opened.data.preprocessor.binary = 'QuellionLight';
		projectStore.active = opened;
		flushSync();
		expect(opened.data.preprocessor.binary).toBe('Qlion6');
		const toggle = dialog('configureSimulationModal').querySelector<HTMLInputElement>('[aria-label="Experimental kernel"]')!;
		expect([toggle.disabled, toggle.checked]).toEqual([false, false]);
		await fireEvent.click(toggle);
		expect(opened.data.preprocessor.binary).toBe('QuellionLight');
	});

	it('enables the start button once the project has a file, and opens the run dialog', async () => {
		render(PreprocessorPage);
		expect(byLabel('start simulation').disabled).toBe(true);
		saved();
		expect(byLabel('start simulation').disabled).toBe(false);
		await fireEvent.click(byLabel('start simulation'));
		expect(dialog('startSimulationModal').open).toBe(true);
		expect(shownMessages()).toEqual(['The simulation name can only contain letters a-Z or A-Z, 0-9, _ and -']);
		expect(simulateButton().disabled).toBe(true);
	});

	it('fades the run button\'s icon in when the button changes, and not at the first draw', async () => {
		const fades = recordTransitions((el) => el.closest('button')?.getAttribute('aria-label') ?? null);
		const settle = () => new Promise((r) => setTimeout(r, 0));
		const runFades = () => fades.filter((f) => f.shown?.endsWith(' simulation'));
		// Drawn as a page drawn into a running window is: with intros allowed.
		render(PreprocessorPage, { intro: true });
		await settle();
		expect(runFades()).toEqual([]);
		// enabling the start button is no change of button
		saved();
		await settle();
		expect(runFades()).toEqual([]);
		try {
			simulationRunner._busy = true;
			flushSync();
			await settle();
			expect(runFades()).toEqual([{ shown: 'stop simulation', duration: 200 }]);
		} finally {
			simulationRunner._busy = false;
		}
		flushSync();
		await settle();
		expect(runFades()).toEqual([
			{ shown: 'stop simulation', duration: 200 },
			{ shown: 'start simulation', duration: 200 }
		]);
		expect(byLabel('start simulation').disabled).toBe(false);
	});

	it('refuses badly formed names and names whose run folder exists, but not an interrupted run\'s leftover, and clears the messages', async () => {
		saved();
		fs.lockedElsewhere.add('/w/simulations/Plate/live');
		render(PreprocessorPage);
		await fireEvent.click(byLabel('start simulation'));
		await typeName('run 1');
		expect(shownMessages()).toEqual(['The simulation name can only contain letters a-Z or A-Z, 0-9, _ and -']);
		expect(nameBox().classList.contains('input-error')).toBe(true);
		await typeName('taken');
		await vi.waitFor(() => expect(shownMessages()).toEqual(['A simulation with identical name already exists']));
		expect(simulateButton().disabled).toBe(true);
		expect(calls('plugin:fs|exists').at(-1)).toEqual({ path: '/w/simulations/Plate/taken', options: {} });
		await typeName('live');
		await vi.waitFor(() => expect(calls('plugin:fs|run_folder_locked').at(-1)?.path).toBe('/w/simulations/Plate/live'));
		await vi.waitFor(() => expect(shownMessages()).toEqual(['A simulation with identical name already exists']));
		await typeName('cut');
		await vi.waitFor(() => expect(calls('plugin:fs|exists').at(-1)?.path).toBe('/w/simulations/Plate/cut'));
		await vi.waitFor(() => expect(simulateButton().disabled).toBe(false));
		expect(shownMessages()).toEqual([]);
		// Asking takes nothing: no lock, nothing cleared.
		expect(calls('plugin:fs|lock_run_folder')).toEqual([]);
		expect(fs.read('/w/simulations/Plate/cut/utKorast-A.dat.part')).toBe('half');
		await typeName('');
		await vi.waitFor(() => expect(shownMessages()).toEqual(['The simulation name can only contain letters a-Z or A-Z, 0-9, _ and -']));
		await typeName('Run_2-b');
		expect(shownMessages()).toEqual([]);
		expect(simulateButton().disabled).toBe(false);
	});

	it('refuses a name longer than a file name can be and says so, also at Return; 255 letters are taken', async () => {
		saved();
		// As the host answers where the folder above is there: the system refuses the long name.
		const exists = fs.bridge.handlers.get('plugin:fs|exists')!;
		fs.bridge.handlers.set('plugin:fs|exists', (a) => {
			if (a.path.length - a.path.lastIndexOf('/') > 256) throw `failed to check ${a.path}: File name too long`;
			return exists(a);
		});
		const run = vi.spyOn(simulationRunner, 'run').mockResolvedValue();
		render(PreprocessorPage);
		await fireEvent.click(byLabel('start simulation'));
		await typeName('a'.repeat(300));
		expect(shownMessages()).toEqual(['The simulation name is too long: it can have at most 255 characters (a file name holds 255 bytes)']);
		expect(simulateButton().disabled).toBe(true);
		expect(nameBox().classList.contains('input-error')).toBe(true);
		await fireEvent.keyDown(nameBox(), { key: 'Enter' });
		expect(run).not.toHaveBeenCalled();
		expect(dialog('startSimulationModal').open).toBe(true);
		await typeName('a'.repeat(255));
		await vi.waitFor(() => expect(simulateButton().disabled).toBe(false));
		expect(shownMessages()).toEqual([]);
	});

	it('starts a named single run with the serialized tree and closes at once; a folder made since holds it back', async () => {
		saved();
		const run = vi.spyOn(simulationRunner, 'run').mockResolvedValue();
		render(PreprocessorPage);
		await fireEvent.click(byLabel('start simulation'));
		await typeName('late');
		fs.dirs.add('/w/simulations/Plate/late');
		fs.files.set('/w/simulations/Plate/late/qliondat', 'input');
		fs.lockedElsewhere.add('/w/simulations/Plate/late');
		await fireEvent.click(simulateButton());
		await vi.waitFor(() => expect(shownMessages()).toEqual(['A simulation with identical name already exists']));
		expect(run).not.toHaveBeenCalled();
		expect(dialog('startSimulationModal').open).toBe(true);

		await typeName('r1');
		await fireEvent.click(simulateButton());
		await vi.waitFor(() => expect(run).toHaveBeenCalledTimes(1));
		expect(run.mock.calls[0][0]).toBe('r1');
		expect(run.mock.calls[0][1].Method_Mesh_Size_XEnd).toBe('[60,60,1]');
		expect(dialog('startSimulationModal').open).toBe(false);

		// The name stays for the next opening, and is checked again then.
		fs.dirs.add('/w/simulations/Plate/r1');
		fs.files.set('/w/simulations/Plate/r1/.vtcache', '{}');
		await fireEvent.click(byLabel('start simulation'));
		expect(nameBox().value).toBe('r1');
		await vi.waitFor(() => expect(shownMessages()).toEqual(['A simulation with identical name already exists']));
	});

	it('takes the run from the keyboard: the focus after the kept name, Return as Simulate only while it is enabled', async () => {
		saved();
		const run = vi.spyOn(simulationRunner, 'run').mockResolvedValue();
		render(PreprocessorPage);
		await fireEvent.click(byLabel('start simulation'));
		expect(document.activeElement).toBe(nameBox());
		const returnKey = () => fireEvent.keyDown(nameBox(), { key: 'Enter' });
		// invalid, and taken: nothing starts and the dialog stays
		for (const name of ['r 1', 'taken']) {
			await typeName(name);
			expect(simulateButton().disabled).toBe(true);
			await returnKey();
			expect(dialog('startSimulationModal').open).toBe(true);
		}
		await typeName('r1');
		dialog('startSimulationModal').close(); // as Escape does
		await fireEvent.click(byLabel('start simulation'));
		expect(document.activeElement).toBe(nameBox());
		expect([nameBox().selectionStart, nameBox().selectionEnd]).toEqual([2, 2]);
		await vi.waitFor(() => expect(simulateButton().disabled).toBe(false));
		expect(run).not.toHaveBeenCalled();
		await returnKey();
		await vi.waitFor(() => expect(run).toHaveBeenCalledTimes(1));
		expect(run.mock.calls[0][0]).toBe('r1');
		expect(dialog('startSimulationModal').open).toBe(false);
	});

	it('keeps a Return typed right after a new name, while that name\'s folder check is still out', async () => {
		saved();
		const run = vi.spyOn(simulationRunner, 'run').mockResolvedValue();
		render(PreprocessorPage);
		await fireEvent.click(byLabel('start simulation'));
		// The name and Return as fast keys come: no turn of the event loop between them.
		const typeAndReturn = (name: string) => {
			nameBox().value = name;
			nameBox().dispatchEvent(new Event('input', { bubbles: true }));
			nameBox().dispatchEvent(new KeyboardEvent('keydown', { key: 'Enter', bubbles: true, cancelable: true }));
		};
		await typeName('taken');
		await vi.waitFor(() => expect(shownMessages()).toEqual(['A simulation with identical name already exists']));
		// a taken name typed under the message of another: nothing starts, the message stays
		typeAndReturn('taken');
		// (the fake folder answers within the turn of the event loop)
		await new Promise((r) => setTimeout(r, 0));
		expect(run).not.toHaveBeenCalled();
		expect(simulateButton().disabled).toBe(true);
		expect(shownMessages()).toEqual(['A simulation with identical name already exists']);
		expect(dialog('startSimulationModal').open).toBe(true);
		// a badly formed one: nothing either
		typeAndReturn('r 1');
		expect(dialog('startSimulationModal').open).toBe(true);
		await typeName('taken');
		await vi.waitFor(() => expect(shownMessages()).toEqual(['A simulation with identical name already exists']));
		// a free one: the run starts under it
		typeAndReturn('fresh');
		expect(simulateButton().disabled).toBe(true);
		await vi.waitFor(() => expect(run).toHaveBeenCalledTimes(1));
		expect(run.mock.calls[0][0]).toBe('fresh');
		expect(dialog('startSimulationModal').open).toBe(false);
	});

	it('shows in a message box what would not start: an emptied box, and a refused sweep', async () => {
		saved();
		const run = vi.spyOn(simulationRunner, 'run').mockResolvedValue();
		render(PreprocessorPage);
		numberLeaf('Method:Mesh:Size:XEnd').value = null;
		await fireEvent.click(byLabel('start simulation'));
		await typeName('r1');
		await fireEvent.click(simulateButton());
		await vi.waitFor(() => expect(messages).toHaveLength(1));
		expect(messages[0]).toContain('Method_Mesh_Size_XEnd');
		expect(run).not.toHaveBeenCalled();

		projectStore.active.data.preprocessor.parametric.enabled = true;
		const sweep = vi.spyOn(parametricRunner, 'run').mockRejectedValue('Too many permutations to run');
		await fireEvent.click(byLabel('start simulation'));
		await typeName('r2');
		await fireEvent.click(simulateButton());
		await vi.waitFor(() => expect(messages).toHaveLength(2));
		expect(sweep).toHaveBeenCalledWith('r2');
		expect(messages[1]).toBe('Too many permutations to run');
	});

	it('binds the accuracy drop-down by the very same text', async () => {
		projectStore.active.data.preprocessor.accuracy = '6';
		render(PreprocessorPage);
		const select = byLabel('accuracy') as unknown as HTMLSelectElement;
		expect([...select.options].map((o) => o.text)).toEqual(['Highest', 'High', 'Medium', 'Low', 'Lowest']);
		expect(select.selectedIndex).toBe(-1);
		projectStore.active.data.preprocessor.accuracy = '1';
		flushSync();
		expect(select.selectedIndex).toBe(4);
		select.selectedIndex = 1;
		await fireEvent.change(select);
		expect(projectStore.active.data.preprocessor.accuracy).toBe('4');
	});

	it('switching parametric mode stops what runs and keeps the processes as typed', async () => {
		const stop = vi.spyOn(simulationRunner, 'stop');
		vi.spyOn(simulationRunner, 'busy', 'get').mockReturnValue(true);
		render(PreprocessorPage);
		expect(document.querySelector('[data-busy]')).not.toBeNull();
		await fireEvent.click(byLabel('stop simulation'));
		expect(stop).toHaveBeenCalledTimes(1);
		stop.mockClear();
		const box = document.getElementById('num_processes') as HTMLInputElement;
		expect(box.disabled).toBe(true);
		await fireEvent.click(dialog('configureSimulationModal').querySelector('[aria-label="Parametric mode"]')!);
		expect(projectStore.active.data.preprocessor.parametric.enabled).toBe(true);
		expect(stop).toHaveBeenCalledTimes(1);
		box.value = '12';
		await fireEvent.input(box);
		expect(projectStore.active.data.preprocessor.parametric.processes).toBe('12');
		const slider = dialog('configureSimulationModal').querySelector<HTMLInputElement>('input[type=range]')!;
		expect(slider.value).toBe('12');
		slider.value = '3';
		await fireEvent.input(slider);
		expect(projectStore.active.data.preprocessor.parametric.processes).toBe(3);
		expect(dialog('configureSimulationModal').textContent!.match(/\|/g)).toHaveLength(16);
	});

	it('stops a sweep whose queue is live, and shows its busy dots only in parametric mode', async () => {
		const stop = vi.spyOn(parametricRunner, 'stop').mockImplementation(() => {});
		vi.spyOn(parametricRunner, '_queuer', 'get').mockReturnValue(1 as unknown as ReturnType<typeof setInterval>);
		render(PreprocessorPage);
		expect(document.querySelector('[data-busy]')).toBeNull();
		projectStore.active.data.preprocessor.parametric.enabled = true;
		flushSync();
		expect(document.querySelector('[data-busy]')).not.toBeNull();
		await fireEvent.click(byLabel('stop simulation'));
		expect(stop).toHaveBeenCalledTimes(1);
	});

	it('lists the presets, built-in first, and "Use" opens the panel, writes the probe and closes', async () => {
		render(PreprocessorPage);
		const probes = dialog('presetProbesModal');
		expect([...probes.querySelectorAll('th')].map((th) => th.textContent)).toEqual([
			'Name', 'Manufacturer', 'Bandwidth', 'Frequency', 'Beam Angle', 'Dimensions', '', '', ''
		]);
		await vi.waitFor(() => expect(probes.querySelectorAll('tbody tr')).toHaveLength(2));
		const cells = [...probes.querySelectorAll('tbody tr')].map((tr) => [...tr.querySelectorAll('td')].slice(0, 6).map((td) => td.textContent));
		expect(cells).toEqual([
			['Angle 5 MHz', 'Maker', '2.5', '5', '60', '8 x 9'],
			['Mine', '', '1', '2', '', ' x ']
		]);
		expect(probes.querySelector<HTMLButtonElement>('[aria-label="manufacturer website"]')!.disabled).toBe(true);

		await fireEvent.click(byLabel('close properties'));
		await vi.waitFor(() => expect(document.querySelector('[data-header]')).toBeNull());
		await fireEvent.click(byLabel('probes'));
		expect(probes.open).toBe(true);
		await fireEvent.click(screen.getAllByRole('button', { name: 'Use', hidden: true })[0]);
		expect(probes.open).toBe(false);
		expect(numberLeaf('Transmitter:Spectrum:Bandwidth').value).toBe(2.5);
		flushSync();
		const frequency = document.querySelector<HTMLInputElement>('[data-path="Transmitter:Spectrum:Frequency"] [data-box="value"]');
		expect(frequency?.value).toBe('5');

		const materials = dialog('presetMaterialsModal');
		expect([...materials.querySelectorAll('th')].map((th) => th.innerHTML)).toEqual(['Name', 'V<sub>long</sub>', 'V<sub>shear</sub>', '']);
		await vi.waitFor(() => expect(materials.querySelectorAll('tbody tr')).toHaveLength(1));
		await fireEvent.click(byLabel('materials'));
		await fireEvent.click(materials.querySelector('tbody button')!);
		expect(materials.open).toBe(false);
		expect(projectStore.active.data.tree.findChildByPattern<NumberParameter>('Method:Material:MetalProperties:LongitudinalVelocity').value).toBe(6320);
	});

	it('opens one console window and focuses it on the next click, also after the page was shown anew', async () => {
		const page = render(PreprocessorPage);
		await fireEvent.click(byLabel('view simulation log'));
		await vi.waitFor(() => expect(calls('plugin:webview|create_webview_window')).toHaveLength(1));
		expect(calls('plugin:webview|create_webview_window')[0]).toEqual({ label: 'console', title: 'Console', decorations: false, url: '/console' });
		await fireEvent.click(byLabel('view simulation log'));
		await vi.waitFor(() => expect(calls('plugin:window|set_focus')).toEqual([{ label: 'console' }]));

		page.unmount();
		render(PreprocessorPage);
		await vi.waitFor(() => expect(destroyedListeners).toHaveLength(2)); // the open window was found
		await fireEvent.click(byLabel('view simulation log'));
		await vi.waitFor(() => expect(calls('plugin:window|set_focus')).toHaveLength(2));
		expect(calls('plugin:webview|create_webview_window')).toHaveLength(1);

		// Closed by the user: the next click opens a new one.
		windows = ['main'];
		for (const listener of destroyedListeners) listener({ label: 'console' });
		await fireEvent.click(byLabel('view simulation log'));
		await vi.waitFor(() => expect(calls('plugin:webview|create_webview_window')).toHaveLength(2));
	});
});

import { describe, expect, it } from 'vitest';
import { FileMenuActions, PROJECT_FILTERS, RUN_UNDER_WAY_NEW, RUN_UNDER_WAY_OPEN, RUN_UNDER_WAY_SAVE_AS, type FileMenuPlatform, type ProjectOperations } from './file-menu';

/** A store and dialogs that record what they were asked; each answers as the case sets. */
function bench(
	answers: { open?: unknown; save?: unknown; fail?: Partial<Record<keyof ProjectOperations, string>>; docs?: string | Error } = {},
	runs: { underWay: boolean } = { underWay: false }
) {
	const events: string[] = [];
	const messages: { text: string; kind?: string; title?: string }[] = [];
	const op = (name: keyof ProjectOperations) => async (arg?: string) => {
		events.push(arg === undefined ? name : `${name} ${arg}`);
		const failure = answers.fail?.[name];
		if (failure !== undefined) throw failure;
	};
	const store: ProjectOperations = { new: op('new'), load: op('load'), save: op('save'), saveAs: op('saveAs') };
	const dialogOptions: unknown[] = [];
	const platform: FileMenuPlatform = {
		open: async (o) => (
			dialogOptions.push(o), events.push('open dialog'), (typeof answers.open === 'function' ? answers.open() : (answers.open ?? null)) as string | null
		),
		save: async (o) => (
			dialogOptions.push(o), events.push('save dialog'), (typeof answers.save === 'function' ? answers.save() : (answers.save ?? null)) as string | null
		),
		message: async (text, o) => void messages.push({ text, kind: o.kind, title: o.title }),
		documentDir: async () => {
			if (answers.docs instanceof Error) throw answers.docs;
			return answers.docs ?? '/home/u/Documents';
		},
		sep: () => '/'
	};
	const actions = new FileMenuActions(store, platform, () => events.push('menu closed'), () => runs.underWay);
	return { actions, events, messages, dialogOptions };
}

describe('File menu', () => {
	it('opens the chosen project file from a dialog with the Project filter in Documents', async () => {
		const b = bench({ open: '/home/u/Documents/plate.vtproj' });
		await b.actions.openProject();
		expect(b.events).toEqual(['menu closed', 'open dialog', 'load /home/u/Documents/plate.vtproj']);
		expect(b.dialogOptions[0]).toMatchObject({ multiple: false, filters: PROJECT_FILTERS, defaultPath: '/home/u/Documents/' });
		expect(PROJECT_FILTERS).toEqual([{ name: 'Project', extensions: ['vtproj'] }]);
		expect(b.messages).toEqual([]);
	});

	it.each([
		['cancelled', null],
		['an empty text', ''],
		['a list of files', ['/a.vtproj', '/b.vtproj']]
	])('loads nothing when the open dialog answers %s, the menu already closed', async (_, answer) => {
		const b = bench({ open: answer });
		await b.actions.openProject();
		expect(b.events).toEqual(['menu closed', 'open dialog']);
		expect(b.messages).toEqual([]);
	});

	it.each([
		['open', (a: FileMenuActions) => a.openProject(), { open: '/x.txt', fail: { load: 'File does not exist or is not a valid project file' } }],
		['save', (a: FileMenuActions) => a.saveProject(), { fail: { save: 'Project has no path set' } }],
		['save as', (a: FileMenuActions) => a.saveProjectAs(), { save: '/gone/p.vtproj', fail: { saveAs: 'Invalid path' } }]
	])('shows a failed %s in an error message box with the store\'s text', async (_, act, answers) => {
		const b = bench(answers);
		await act(b.actions);
		const text = Object.values(answers.fail)[0];
		expect(b.messages).toEqual([{ text, kind: 'error', title: expect.any(String) }]);
	});

	it('saves under the chosen name and closes the menu; a cancelled save-as writes nothing and leaves it open', async () => {
		const b = bench({ save: '/home/u/Documents/plate.vtproj' });
		await b.actions.saveProjectAs();
		expect(b.events).toEqual(['save dialog', 'saveAs /home/u/Documents/plate.vtproj', 'menu closed']);
		expect(b.dialogOptions[0]).toEqual({ title: 'Save project as', filters: PROJECT_FILTERS, defaultPath: '/home/u/Documents/' });

		for (const answer of [null, '']) {
			const cancelled = bench({ save: answer });
			await cancelled.actions.saveProjectAs();
			expect(cancelled.events).toEqual(['save dialog']);
		}
	});

	it.each([
		['New', (a: FileMenuActions) => a.newProject(), 'New project', RUN_UNDER_WAY_NEW],
		['Open', (a: FileMenuActions) => a.openProject(), 'Open project', RUN_UNDER_WAY_OPEN],
		['Save As', (a: FileMenuActions) => a.saveProjectAs(), 'Save project as', RUN_UNDER_WAY_SAVE_AS]
	])('%s is refused with a message while a run is under way, and nothing changes', async (_, act, title, text) => {
		const b = bench({ open: '/home/u/Documents/other.vtproj', save: '/home/u/Documents/copy.vtproj' }, { underWay: true });
		await act(b.actions);
		expect(b.events).toEqual(['menu closed']);
		expect(b.messages).toEqual([{ text, kind: 'warning', title }]);
	});

	it('opens nothing when a run started while the open dialog was up; save still works', async () => {
		const runs = { underWay: false };
		const answer = () => ((runs.underWay = true), '/home/u/Documents/other.vtproj');
		const b = bench({ open: answer }, runs);
		await b.actions.openProject();
		expect(b.events).toEqual(['menu closed', 'open dialog']);
		expect(b.messages).toEqual([{ text: RUN_UNDER_WAY_OPEN, kind: 'warning', title: 'Open project' }]);
		await b.actions.saveProject();
		expect(b.events.slice(2)).toEqual(['menu closed', 'save']);
	});

	it('saves nothing when a run started while the save dialog was up', async () => {
		const runs = { underWay: false };
		const answer = () => ((runs.underWay = true), '/home/u/Documents/copy.vtproj');
		const b = bench({ save: answer }, runs);
		await b.actions.saveProjectAs();
		expect(b.events).toEqual(['save dialog', 'menu closed']);
		expect(b.messages).toEqual([{ text: RUN_UNDER_WAY_SAVE_AS, kind: 'warning', title: 'Save project as' }]);
	});

	it('new and save call the store and close the menu', async () => {
		const b = bench();
		await b.actions.newProject();
		await b.actions.saveProject();
		expect(b.events).toEqual(['menu closed', 'new', 'menu closed', 'save']);
	});

	// The dialogs take a path without the separator at its end for a file in its parent folder: a
	// missing Documents folder was proposed as the name "Documents".
	it.each([
		['/home/u/Documents', '/home/u/Documents/'],
		['/home/u/Documents/', '/home/u/Documents/']
	])('starts both dialogs in the folder %s, given as a folder', async (docs, start) => {
		const b = bench({ docs, open: null, save: null });
		await b.actions.openProject();
		await b.actions.saveProjectAs();
		expect(b.dialogOptions.map((o) => (o as { defaultPath?: string }).defaultPath)).toEqual([start, start]);
	});

	it('opens the dialogs without a start folder when Documents cannot be found', async () => {
		const b = bench({ docs: new Error('no documents folder'), open: null });
		await b.actions.openProject();
		expect(b.dialogOptions[0]).toMatchObject({ defaultPath: undefined });
	});
});

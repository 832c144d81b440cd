// The main window's frame and the console window in the real program: routes, theme, File
// menu round trips, the console's log and pictures of each for review.
import assert from 'node:assert/strict';
import { mkdtempSync, readFileSync, rmSync, statSync, writeFileSync } from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { after, before, describe, it } from 'node:test';
import { ORIGIN, WAIT, close, invoke, useProgram, waitForUrl } from './harness.mjs';
import {
	centre,
	clickClosing,
	dialogCalls,
	fileMenu,
	logMessages,
	menuIsOpen,
	openConsole,
	openMenu,
	theme,
	waitForCentreName,
	windowShot
} from './app-window-helpers.mjs';
import { closeWith, keysTo, waitForNativeWindow } from './native-dialogs.mjs';
import { windowNamed } from './x-pointer.mjs';

describe('application window', { timeout: 300000 }, () => {
	const session = useProgram();
	let dir;
	before(() => {
		dir = mkdtempSync(path.join(os.tmpdir(), 'veltrano-app-'));
	});
	after(() => rmSync(dir, { recursive: true, force: true }));

	it('lands on "/preprocessor" inside the layout; going back moves on again; tabs switch pages', async () => {
		const b = session.browser;
		assert.equal(await b.getUrl(), `${ORIGIN}/preprocessor`);
		assert.equal(await b.execute(() => document.querySelectorAll('[data-app-layout] [data-page-area] > *').length > 0), true);
		assert.equal(await b.execute(() => document.querySelector('a[data-tab="preprocessor"]').classList.contains('tab-active')), true);
		await waitForCentreName(b, 'Untitled Project');
		await windowShot(session.bench, b, 'app-main-dark');

		await b.back();
		await waitForUrl(b, `${ORIGIN}/preprocessor`);

		await (await b.$('a[data-tab="results"]')).click();
		await waitForUrl(b, `${ORIGIN}/results`);
		assert.equal(await b.execute(() => document.querySelector('a[data-tab="results"]').classList.contains('tab-active')), true);
		await (await b.$('a[data-tab="preprocessor"]')).click();
		await waitForUrl(b, `${ORIGIN}/preprocessor`);
		assert.equal(await b.execute(() => !!document.querySelector('[data-app-layout]')), true);
	});

	it('shows the error page with 404 for a path without a route', async () => {
		const b = session.browser;
		await b.execute(() => {
			const a = document.createElement('a');
			a.href = '/nowhere';
			document.body.appendChild(a);
			a.click();
			a.remove();
		});
		await waitForUrl(b, `${ORIGIN}/nowhere`);
		await b.waitUntil(() => b.execute(() => document.querySelector('[data-error-page] h1')?.textContent === '404'), { timeout: WAIT });
		assert.equal(await b.execute(() => !!document.querySelector('[data-root-layout] [data-error-page] p')), true);
		await b.back();
		await waitForUrl(b, `${ORIGIN}/preprocessor`);
	});

	it('the menus close each other and on a click outside; the version shows in the logo\'s tip', async () => {
		const b = session.browser;
		await openMenu(b, 'file');
		await windowShot(session.bench, b, 'app-menu-file');
		await openMenu(b, 'help');
		assert.equal(await menuIsOpen(b, 'file'), false);
		await windowShot(session.bench, b, 'app-menu-help');
		// A click into the 3D view behind the page is a click outside the menus.
		await (await b.$('[data-setup-canvas] canvas')).click();
		await b.waitUntil(async () => !(await menuIsOpen(b, 'help')), { timeout: WAIT, timeoutMsg: 'the Help menu stayed open' });
		await b.waitUntil(() => b.execute(() => document.querySelector('.tooltip[data-tip]')?.getAttribute('data-tip') === 'Veltrano 0.0.0'), {
			timeout: WAIT
		});
		await (await b.$('.tooltip[data-tip]')).moveTo();
		await windowShot(session.bench, b, 'app-logo-tip');
	});

	it('New, Save as and Open round-trip a project file byte for byte; failures are shown', async () => {
		const b = session.browser;
		const file = path.join(dir, 'Plate.vtproj');
		await fileMenu(b, 'save-project-as', file);
		await b.waitUntil(async () => {
			try {
				return statSync(file).size > 0;
			} catch {
				return false;
			}
		}, { timeout: WAIT, timeoutMsg: 'Save as wrote no file' });
		await waitForCentreName(b, 'Plate');
		const saved = readFileSync(file);
		assert.equal(JSON.parse(saved.toString('utf8')).name, 'Plate');
		assert.equal(await menuIsOpen(b, 'file'), false);
		assert.equal(await b.execute(() => document.querySelector('button[data-action="save-project"]').disabled), false);

		await fileMenu(b, 'new-project');
		await waitForCentreName(b, 'Untitled Project');
		assert.equal(await b.execute(() => document.querySelector('button[data-action="save-project"]').disabled), true);

		await fileMenu(b, 'open-project', file);
		await waitForCentreName(b, 'Plate');
		const before = statSync(file).mtimeMs;
		await fileMenu(b, 'save-project');
		await b.waitUntil(() => statSync(file).mtimeMs !== before, { timeout: WAIT, timeoutMsg: 'Save wrote nothing' });
		assert.deepEqual(readFileSync(file), saved);

		// The dialogs start in Documents with the one "Project" filter.
		const calls = await dialogCalls(b);
		const open = calls.find((c) => c.cmd === 'plugin:dialog|open');
		assert.deepEqual(open.args.options.filters, [{ name: 'Project', extensions: ['vtproj'] }]);
		assert.ok(open.args.options.defaultPath, 'the open dialog has a start folder');

		// Not a project file: the open project stays, and the reason is shown.
		const other = path.join(dir, 'notes.txt');
		writeFileSync(other, 'hello');
		await fileMenu(b, 'open-project', other);
		await b.waitUntil(async () => (await dialogCalls(b)).some((c) => c.cmd === 'plugin:dialog|message'), { timeout: WAIT });
		let message = (await dialogCalls(b)).findLast((c) => c.cmd === 'plugin:dialog|message');
		assert.equal(message.args.message, 'File does not exist or is not a valid project file');
		assert.equal(message.args.options.kind, 'error');
		assert.deepEqual(await centre(b), { kind: 'name', text: 'Plate' });

		// A folder that does not exist: nothing written, name and path unchanged, and said so.
		const count = (await dialogCalls(b)).length;
		await fileMenu(b, 'save-project-as', path.join(dir, 'missing', 'Other.vtproj'));
		await b.waitUntil(async () => (await dialogCalls(b)).slice(count).some((c) => c.cmd === 'plugin:dialog|message'), { timeout: WAIT });
		message = (await dialogCalls(b)).findLast((c) => c.cmd === 'plugin:dialog|message');
		assert.equal(message.args.message, 'Invalid path');
		assert.deepEqual(await centre(b), { kind: 'name', text: 'Plate' });

		// Save as cancelled: no file, and the File menu stays open.
		await fileMenu(b, 'save-project-as');
		await b.waitUntil(async () => (await dialogCalls(b)).at(-1).cmd === 'plugin:dialog|save', { timeout: WAIT });
		assert.equal(await menuIsOpen(b, 'file'), true);
		// Open answered with several files: nothing loaded, the menu already closed.
		await b.execute((a) => window.__veltranoProbe.dialogs.answers.push(a), [file, other]);
		await (await b.$('button[data-action="open-project"]')).click();
		assert.equal(await menuIsOpen(b, 'file'), false);
		assert.deepEqual(await centre(b), { kind: 'name', text: 'Plate' });
	});

	it('a message box\'s text, an address it cannot open, is selected and copied with the keys', async () => {
		const b = session.browser;
		const { display } = session.bench;
		const text = 'The address could not be opened in a web browser:\n\nhttps://example.invalid/wiki';
		const answered = invoke(b, 'plugin:dialog|message', { message: text, options: { title: 'Tips & tricks', kind: 'error' } });
		const id = await waitForNativeWindow(display, 'Tips & tricks');
		// Back from the OK button to the text, which then stands selected; copied; on to OK again.
		await keysTo(display, id, [{ key: 'shift+Tab' }, { key: 'ctrl+c' }, { key: 'Tab' }]);
		await session.bench.screenshot(b, 'app-message-box-copy');
		await closeWith(display, 'Tips & tricks', id);
		assert.deepEqual(await answered, { ok: true, value: null });
		// Pasted with the keys into a text box of the page.
		await b.execute(() => {
			const box = document.createElement('textarea');
			box.id = 'pasted';
			document.body.append(box);
			box.focus();
		});
		await keysTo(display, await windowNamed(display, 'Veltrano'), [{ key: 'ctrl+v' }]);
		const pasted = () => b.execute(() => document.getElementById('pasted').value);
		await b.waitUntil(async () => (await pasted()) !== '', { timeout: WAIT, timeoutMsg: 'nothing was pasted' }).catch(() => {});
		assert.equal(await pasted(), text);
		await b.execute(() => document.getElementById('pasted').remove());
	});

	it('the theme chosen in Settings applies at once and is stored', async () => {
		const b = session.browser;
		assert.equal(await theme(b), 'dark');
		assert.equal(await b.execute(() => localStorage.getItem('theme')), 'dark');
		await fileMenu(b, 'settings');
		await b.waitUntil(() => b.execute(() => document.getElementById('settingsModal').open), { timeout: WAIT });
		assert.equal(await menuIsOpen(b, 'file'), false);
		const options = await b.execute(() => [...document.querySelectorAll('#settingsModal option')].map((o) => [o.value, o.textContent.trim()]));
		assert.deepEqual(options, [
			['dark', 'Dark'],
			['forest', 'Forest'],
			['dracula', 'Dracula']
		]);
		for (const name of ['dracula', 'forest']) {
			await (await b.$('#settingsModal select')).selectByAttribute('value', name);
			await b.waitUntil(async () => (await theme(b)) === name, { timeout: WAIT });
			assert.equal(await b.execute(() => localStorage.getItem('theme')), name);
			await windowShot(session.bench, b, `app-settings-${name}`);
		}
		await b.keys('Escape');
		await b.waitUntil(() => b.execute(() => !document.getElementById('settingsModal').open), { timeout: WAIT });
		await windowShot(session.bench, b, 'app-main-forest');
	});

	it('the console shows the lines logged before it opened, appends new ones, and takes the stored theme', async () => {
		const b = session.browser;
		const lines = ['Simulation r1 ended successfully', 'Simulation r2 ended unsuccessfully.', '<b>not bold</b> & "quoted"'];
		for (const [i, message] of lines.entries()) {
			assert.equal((await invoke(b, 'log', { message, level: i === 1 ? 'error' : 'info' })).ok, true);
		}
		const { main } = await openConsole(b);
		await b.waitUntil(async () => (await logMessages(b)).length >= 3, { timeout: WAIT, timeoutMsg: 'the console shows no rows' });
		assert.deepEqual((await logMessages(b)).slice(-3), lines);
		assert.equal(await b.execute(() => document.querySelector('[data-log-list] b')), null);
		assert.equal(await theme(b), 'forest');
		await b.waitUntil(() => b.execute(() => document.querySelector('[data-window-title]')?.textContent === 'Console'), { timeout: WAIT });

		await b.switchToWindow(main);
		assert.equal((await invoke(b, 'log', { message: 'Simulation r3 ended successfully', level: 'info' })).ok, true);
		const handles = await b.getWindowHandles();
		await b.switchToWindow(handles.find((h) => h !== main));
		await b.waitUntil(async () => (await logMessages(b)).at(-1) === 'Simulation r3 ended successfully', { timeout: WAIT });
		assert.equal((await logMessages(b)).length, 4);
		await windowShot(session.bench, b, 'console-rows');

		await clickClosing(b, '[data-window-buttons] button[aria-label="Close"]');
		await b.switchToWindow(main);
		await b.waitUntil(async () => (await b.getWindowHandles()).length === 1, { timeout: WAIT, timeoutMsg: 'the console window stayed' });
	});

	it('the console\'s level signs are blue, yellow and red in every theme', async () => {
		const b = session.browser;
		for (const [message, level] of [
			['Simulation r4 ended successfully', 'info'],
			['Disk almost full', 'warning'],
			['Simulation r5 ended unsuccessfully.', 'error']
		]) {
			assert.equal((await invoke(b, 'log', { message, level })).ok, true);
		}
		const { main } = await openConsole(b);
		await b.waitUntil(async () => (await logMessages(b)).at(-1) === 'Simulation r5 ended unsuccessfully.', { timeout: WAIT });
		const expected = { info: 'rgb(59, 130, 246)', warning: 'rgb(234, 179, 8)', error: 'rgb(239, 68, 68)' };
		for (const name of ['dark', 'forest', 'dracula']) {
			// as the root layout applies a chosen theme
			const colours = await b.execute((name) => {
				document.querySelector('[data-root-layout]').setAttribute('data-theme', name);
				// pairs, not an object: an answer with a key "error" would read as a failed command
				return [...document.querySelectorAll('[data-log-row]')].flatMap((row) => {
					const icon = row.querySelector('[data-log-icon]');
					return icon ? [[row.dataset.level, getComputedStyle(icon).stroke]] : [];
				});
			}, name);
			assert.deepEqual(Object.fromEntries(colours), expected, name);
			await windowShot(session.bench, b, `console-levels-${name}`);
		}
		await clickClosing(b, '[data-window-buttons] button[aria-label="Close"]');
		await b.switchToWindow(main);
		await b.waitUntil(async () => (await b.getWindowHandles()).length === 1, { timeout: WAIT, timeoutMsg: 'the console window stayed' });
	});

	it('the chosen theme survives a restart', async () => {
		await close(session.browser);
		session.browser = await session.bench.launch();
		assert.equal(await theme(session.browser), 'forest');
		await (await session.browser.$('#settingsModal select')).waitForExist();
		await fileMenu(session.browser, 'settings');
		await (await session.browser.$('#settingsModal select')).selectByAttribute('value', 'dracula');
		await session.browser.keys('Escape');
		await windowShot(session.bench, session.browser, 'app-main-dracula');
	});
});

// Helpers for journeys on the preprocessor page: the tree editor by parameter path, the File menu's
// "Save project as" with an injected path, the run dialog, and the host log as the page hears it.
import { closeMenus, fileMenu, waitForCentreName } from './app-window-helpers.mjs';
import { WAIT } from './harness.mjs';

/** Expands every group on the way to `path` (and the node itself when it is a group). */
export async function expandTo(browser, path) {
	const parts = path.split(':');
	for (let i = 1; i <= parts.length; i++) {
		const row = await browser.$(`[data-path="${parts.slice(0, i).join(':')}"]`);
		await row.waitForExist({ timeout: WAIT });
		if ((await row.getAttribute('data-kind')) !== 'group') return;
		const header = await row.$('[data-header]');
		if ((await header.getAttribute('aria-expanded')) === 'false') await header.click();
	}
}

/**
 * Replaces the text of a box as a user does: a click into it, everything selected, deleted, and
 * `text` typed (empty text leaves the box empty). The box keeps the focus: the driver's own clear
 * would leave it, and a number box left empty takes its last number back.
 */
export async function typeInto(browser, input, text) {
	await input.click();
	await browser.keys(['Control', 'a']);
	await browser.keys('Backspace');
	if (text !== '') await input.addValue(text);
}

/** Types `text` into a number box of the leaf at `path` (box "value", "end" or "increment"). */
export async function setBox(browser, path, text, box = 'value') {
	await expandTo(browser, path.split(':').slice(0, -1).join(':'));
	const input = await browser.$(`[data-path="${path}"] [data-box="${box}"]`);
	await input.waitForExist({ timeout: WAIT });
	await typeInto(browser, input, text);
	return input;
}

export async function boxValue(browser, path, box = 'value') {
	return browser.$(`[data-path="${path}"] [data-box="${box}"]`).getValue();
}

/**
 * Gives the project a file through the File menu, with the save dialog answered by `file`; waits
 * until the title bar shows `name` when one is given, else until a run can be started.
 */
export async function saveProjectAs(browser, file, name) {
	await fileMenu(browser, 'save-project-as', file);
	// The menu may stay open over the toolbar after its entry was chosen.
	await closeMenus(browser);
	if (name !== undefined) await waitForCentreName(browser, name);
	else await browser.$('[aria-label="start simulation"]').waitForEnabled({ timeout: WAIT });
}

export const button = (browser, label) => browser.$(`[aria-label="${label}"]`);

/** Switches the run configuration to parametric mode and closes its dialog. */
export async function turnOnParametricMode(browser) {
	await button(browser, 'configure simulation').click();
	await waitForDialog(browser, 'configureSimulationModal');
	await (await browser.$('#configureSimulationModal [aria-label="Parametric mode"]')).click();
	await (await browser.$('#configureSimulationModal button[aria-label="Close"]')).click();
	await waitForDialogClosed(browser, 'configureSimulationModal');
}

/** Opens the run dialog and types a name; answers the dialog's Simulate button. */
export async function nameRun(browser, name) {
	await button(browser, 'start simulation').click();
	const dialog = await browser.$('#startSimulationModal');
	await browser.waitUntil(() => dialog.getProperty('open'), { timeout: WAIT, timeoutMsg: 'the run dialog did not open' });
	const box = await browser.$('#simulation_name');
	// Emptied as a person empties it, with an input: the driver's own clear sends none, and the
	// name-exists flag of the name checked before would stand while the new name's check is out.
	await box.clearValue();
	await box.addValue('x');
	await browser.keys(['Backspace']);
	await browser.waitUntil(() => browser.execute(() => !document.querySelector('#startSimulationModal [data-message="exists"]')), {
		timeout: WAIT,
		timeoutMsg: 'the emptied name kept its identical-name message'
	});
	if (name) await box.setValue(name);
	return dialog.$('button=Simulate');
}

/** The messages under the name box. */
export async function nameMessages(browser) {
	return browser.execute(() => [...document.querySelectorAll('#startSimulationModal [data-message]')].map((p) => p.textContent.trim()));
}

export const EXISTS = 'A simulation with identical name already exists';

/**
 * Names a run in the open or newly opened run dialog and waits for its answer: Simulate enabled
 * without a message ('free'), or disabled with the identical-name message ('taken').
 */
export async function offered(browser, name, timeout = WAIT) {
	const simulate = await nameRun(browser, name);
	let answer;
	await browser.waitUntil(
		async () => {
			const messages = await nameMessages(browser);
			const enabled = await simulate.isEnabled();
			if (enabled && messages.length === 0) answer = 'free';
			else if (!enabled && messages.length === 1 && messages[0] === EXISTS) answer = 'taken';
			return answer !== undefined;
		},
		{ timeout, timeoutMsg: `the dialog gave no answer for ${name}` }
	);
	return { simulate, answer };
}

/** Subscribes the page to the host's "log" event; the latest list is kept in window.__hostLog. */
export async function listenToLog(browser) {
	await browser.execute(async () => {
		window.__hostLog = [];
		const channel = window.__VELTRANO_BRIDGE__.channel((m) => (window.__hostLog = (m.payload ?? []).map((t) => JSON.parse(t))));
		await window.__VELTRANO_BRIDGE__.invoke('plugin:event|listen', { event: 'log', handler: channel.id });
	});
}

export async function waitForLog(browser, message, timeout = 30000) {
	await browser.waitUntil(
		async () => (await browser.execute(() => window.__hostLog)).some((e) => e.message === message),
		{ timeout, timeoutMsg: `the host log did not get "${message}"` }
	);
	return (await browser.execute(() => window.__hostLog)).find((e) => e.message === message);
}

/** Waits until nothing runs: the start button is back. */
export async function waitForIdle(browser, timeout = 60000) {
	await button(browser, 'start simulation').waitForExist({ timeout });
}

/** Waits until the dialog is open and its fade-in has ended (for pictures). */
export async function waitForDialog(browser, id) {
	await browser.waitUntil(
		() =>
			browser.execute((id) => {
				const d = document.getElementById(id);
				const box = d?.querySelector('.modal-box');
				return !!d?.open && getComputedStyle(d).opacity === '1' && !!box && getComputedStyle(box).opacity === '1' && box.getAnimations().length === 0;
			}, id),
		{ timeout: WAIT, timeoutMsg: `the dialog ${id} did not open` }
	);
}

/** Waits until the dialog has closed and its fade-out has ended, so it takes no more clicks. */
export async function waitForDialogClosed(browser, id) {
	await browser.waitUntil(
		() =>
			browser.execute((id) => {
				const d = document.getElementById(id);
				return !d?.open && d.getAnimations({ subtree: true }).length === 0;
			}, id),
		{ timeout: WAIT, timeoutMsg: `the dialog ${id} did not close` }
	);
}

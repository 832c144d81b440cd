// During a run the title bar's centre shows the run's progress bar, and afterwards the project's
// name again. The run is started through the preprocessor page's toolbar and its start dialog.
import assert from 'node:assert/strict';
import { mkdtempSync, rmSync } from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { after, before, describe, it } from 'node:test';
import { WAIT, useProgram } from './harness.mjs';
import { nameRun } from './preprocessor-helpers.mjs';
import { centre, centreSeen, fileMenu, recordCentre, waitForCentreName, windowShot } from './app-window-helpers.mjs';

// A slow engine, so that the bar is there long enough to be seen more than once.
process.env.VELTRANO_ENGINE_STEP_MS ??= '40';

const START = 'button[aria-label="start simulation"]';

describe('run progress in the title bar', { timeout: 240000 }, () => {
	const session = useProgram();
	let dir;
	before(() => {
		dir = mkdtempSync(path.join(os.tmpdir(), 'veltrano-run-'));
	});
	after(() => rmSync(dir, { recursive: true, force: true }));

	it('shows the bar while a single run runs and the name once it has ended', async (t) => {
		const b = session.browser;
		assert.ok(await b.execute((s) => !!document.querySelector(s), START), `the preprocessor page has no ${START}`);
		await fileMenu(b, 'save-project-as', path.join(dir, 'Plate.vtproj'));
		await waitForCentreName(b, 'Plate');

		// Every form the centre takes, as it changes, so a short run's bar is not missed.
		await recordCentre(b);

		// Every fade-in that starts from now on: the centre's bar or name, and the run button's icon.
		await b.execute(() => {
			const fades = (window.__fades = []);
			document.addEventListener(
				'introstart',
				(e) => {
					const centre = e.target.closest('[data-centre-field]') && e.target.querySelector('[data-centre]');
					const button = e.target.closest('button[aria-label$=" simulation"]');
					if (centre) fades.push(`centre:${centre.dataset.centre}`);
					else if (button) fades.push(`button:${button.getAttribute('aria-label')}`);
				},
				true
			);
		});

		// "Simulate" stays disabled until the page has checked the typed name's run folder, which a
		// loaded machine answers late; a click before that starts nothing.
		const simulate = await nameRun(b, 'r1');
		await simulate.waitForEnabled({ timeout: WAIT });
		await simulate.click();

		await b.waitUntil(async () => (await centreSeen(b)).some((s) => s.startsWith('bar:')), {
			timeout: 60000,
			timeoutMsg: 'the title bar never showed the run\'s progress bar'
		});
		// A picture of the bar for review, part-filled, when the run lasts long enough for one.
		const partFilled = await b
			.waitUntil(async () => {
				const c = await centre(b);
				return c?.kind !== 'bar' || c.value >= 0.3;
			}, { timeout: 30000 })
			.then(async () => (await centre(b))?.kind === 'bar', () => false);
		if (partFilled) await windowShot(session.bench, b, 'app-run-progress');
		await b.waitUntil(async () => (await centre(b))?.text === 'Plate', { timeout: 120000, timeoutMsg: 'the name did not come back after the run' });
		const seen = await centreSeen(b);
		const bars = seen.filter((s) => s.startsWith('bar:')).map((s) => Number(s.slice(4)));
		assert.ok(bars.every((v) => v >= 0 && v <= 1), `bar values ${bars}`);
		assert.equal(seen.at(-1), 'name:Plate');
		// What took the place of another faded in: the bar, then the name; the stop icon, then the start icon.
		await b.waitUntil(() => b.execute(() => window.__fades.includes('button:start simulation')), { timeout: WAIT, timeoutMsg: 'the start icon did not fade in' });
		const fades = await b.execute(() => window.__fades);
		const order = (list) => fades.filter((f) => list.includes(f));
		const ends = (list) => [order(list)[0], order(list).at(-1)];
		assert.deepEqual(ends(['centre:bar', 'centre:name']), ['centre:bar', 'centre:name'], fades.join(' '));
		assert.deepEqual(ends(['button:stop simulation', 'button:start simulation']), ['button:stop simulation', 'button:start simulation'], fades.join(' '));
	});
});

// The plots' axis labels in the real program: in a plot of any size of the 1, 2 x 2 and 3 x 3
// layouts, also in a smaller window, no two labels an axis shows touch; where they would, fewer
// are shown. In a maximized window on a 1920 x 1080 screen, no x label runs past its plot's edges,
// and a last x label that fits centred on its tick is shown.
import assert from 'node:assert/strict';
import { mkdtempSync, rmSync } from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { after, before, describe, it } from 'node:test';
import { WAIT, screenshot, useProgram } from './harness.mjs';
import { addCabd, loadFromDialog, openProjectAndResults, writeProject } from './results-helpers.mjs';
import { clickAt, elementCentre, geometry, isMaximized, waitFor, windowNamed, xdo } from './x-pointer.mjs';

/** Room kept between the glyph boxes (the font's size high) of two labels next to each other. */
const GAP = 2;

/** The labels of every plot's axes that stand too close, as "Kind#n y: 48|39 (gap -3.1)". */
async function touchingLabels(browser) {
	const plots = await browser.execute(() =>
		window.__veltranoProbe.charts().map((c) => ({ kind: c.kind, cells: c.cells ?? 0, labels: c.axisLabels }))
	);
	const touching = [];
	const thin = [];
	plots.forEach((p, n) => {
		for (const axis of ['x', 'y']) {
			const boxes = [...p.labels[axis]].sort((a, b) => (axis === 'x' ? a.x - b.x : a.y - b.y));
			if (boxes.length < 2) thin.push(`${p.kind}#${n} ${axis}: ${boxes.length} label(s)`);
			for (let i = 1; i < boxes.length; i++) {
				const [a, b] = [boxes[i - 1], boxes[i]];
				const gap = axis === 'x' ? b.x - (a.x + a.width) : b.y - (a.y + a.height);
				if (gap < GAP) touching.push(`${p.kind}#${n} ${axis}: ${a.text}|${b.text} (gap ${gap.toFixed(1)})`);
			}
		}
	});
	return { plots: plots.length, drawn: plots.every((p) => p.cells > 0), touching, thin };
}

describe('the plots\' axis labels', () => {
	const session = useProgram();
	let home;
	let project;
	before(() => {
		home = mkdtempSync(path.join(os.tmpdir(), 'veltrano-results-axes-'));
		// A grid of 61 x 81 positions: too many categories for a label at each in any plot.
		project = writeProject(home, 'Plate', [{ name: 'grid', result: { x: [-30, 30, 1], y: [-30, 50, 1], samples: 400, centre: [20, 0] } }]);
	});
	after(() => rmSync(home, { recursive: true, force: true }));

	const browser = () => session.browser;

	async function add(label) {
		await (await browser().$('summary[aria-label="add menu"]')).click();
		await (await browser().$(`button=${label}`)).click();
	}

	async function expectApart(plots, picture) {
		let last;
		await browser().waitUntil(
			async () => {
				last = await touchingLabels(browser());
				return last.plots === plots && last.drawn && last.touching.length === 0 && last.thin.length === 0;
			},
			{ timeout: WAIT, timeoutMsg: `labels touch in the layout of ${plots}` }
		).catch(() => {});
		await screenshot(browser(), picture, session.bench.display);
		assert.equal(last.plots, plots);
		assert.equal(last.drawn, true, 'not every plot drew the run');
		assert.deepEqual(last.touching, [], `labels touch in the layout of ${plots}`);
		assert.deepEqual(last.thin, [], 'an axis shows fewer than two labels');
	}

	it('a single plot shows apart labels', async () => {
		await openProjectAndResults(browser(), project.file);
		await add('Add empty layout');
		await add('Add C Plot (Cross-section, top) to current layout');
		await loadFromDialog(browser(), 'grid');
		await browser().waitUntil(async () => !(await (await browser().$('#load-results-modal')).getAttribute('open')), {
			timeout: WAIT,
			timeoutMsg: 'the load dialog did not close'
		});
		await expectApart(1, 'results-axes-1');
	});

	it('every plot of a 2 x 2 layout shows apart labels', async () => {
		for (const plot of ['A Plot (Signal)', 'B Plot (Cross-section, side)', 'D Plot (Cross-section, front)']) await add(`Add ${plot} to current layout`);
		await expectApart(4, 'results-axes-2x2');
	});

	it('every plot of a 3 x 3 layout shows apart labels', async () => {
		for (const plot of ['C Plot (Cross-section, top)', 'A Plot (Signal)', 'B Plot (Cross-section, side)', 'D Plot (Cross-section, front)', 'C Plot (Cross-section, top)'])
			await add(`Add ${plot} to current layout`);
		await expectApart(9, 'results-axes-3x3');
	});

	it('every plot of a 3 x 3 layout in a smaller window shows apart labels', async () => {
		const { display } = session.bench;
		const id = await windowNamed(display, 'Veltrano');
		await xdo(display, 'windowsize', id, 900, 600);
		await waitFor(() => geometry(display, id), (g) => g.width === 900 && g.height === 600, 'the window kept its size');
		await browser().waitUntil(() => browser().execute(() => window.innerWidth === 900 && window.innerHeight === 600), {
			timeout: WAIT,
			timeoutMsg: 'the page kept its size'
		});
		await expectApart(9, 'results-axes-3x3-small');
	});
});

/** The x labels of every plot that reach past its chart's left or right edge, as "Kind#n: 108.0 (0.0..1915.2 of 1912)". */
async function cutXLabels(browser) {
	const plots = await browser.execute(() =>
		window.__veltranoProbe.charts().map((c) => ({ kind: c.kind, cells: c.cells ?? 0, width: c.width, labels: c.axisLabels.x }))
	);
	const cut = [];
	plots.forEach((p, n) => {
		for (const l of p.labels)
			if (l.x < 0 || l.x + l.width > p.width) cut.push(`${p.kind}#${n}: ${l.text} (${l.x.toFixed(1)}..${(l.x + l.width).toFixed(1)} of ${p.width})`);
	});
	// The last x label each plot shows, as "Kind: text".
	const ends = plots.map((p) => `${p.kind}: ${[...p.labels].sort((a, b) => a.x - b.x).at(-1)?.text}`);
	return { plots: plots.length, drawn: plots.every((p) => p.cells > 0), shown: plots.every((p) => p.labels.length >= 2), cut, ends };
}

describe('the plots\' x labels in a maximized window', () => {
	const session = useProgram({ windowManager: true, screen: '1920x1080' });
	let home;
	let project;
	before(() => {
		home = mkdtempSync(path.join(os.tmpdir(), 'veltrano-results-axes-'));
		project = writeProject(home, 'Plate', [{ name: 'grid', result: { x: [-30, 30, 1], y: [-10, 10, 1], samples: 2160, centre: [20, 0] } }]);
	});
	after(() => rmSync(home, { recursive: true, force: true }));

	const browser = () => session.browser;

	// `ends`: last x labels that fit centred on their ticks and so must be shown.
	async function expectInside(plots, picture, ends = []) {
		let last;
		await browser().waitUntil(
			async () => {
				last = await cutXLabels(browser());
				return last.plots === plots && last.drawn && last.shown && last.cut.length === 0 && ends.every((e) => last.ends.includes(e));
			},
			{ timeout: WAIT, timeoutMsg: `x labels are cut in the layout of ${plots}` }
		).catch(() => {});
		await screenshot(browser(), picture, session.bench.display);
		assert.equal(last.plots, plots);
		assert.equal(last.drawn, true, 'not every plot drew the run');
		assert.equal(last.shown, true, 'an x axis shows fewer than two labels');
		assert.deepEqual(last.cut, [], `x labels are cut in the layout of ${plots}`);
		for (const e of ends) assert.ok(last.ends.includes(e), `the last x labels are ${last.ends.join(', ')}: no "${e}"`);
	}

	it('a single signal plot and the CABD layout keep their x labels inside the plots', async () => {
		const { display } = session.bench;
		const id = await windowNamed(display, 'Veltrano');
		// A person's click on the title bar's Maximize button.
		await clickAt(display, await elementCentre(display, id, browser(), 'button[aria-label="Maximize"]'));
		await waitFor(() => isMaximized(display, id), (m) => m, 'the window was not maximized');
		// The pointer away from the button and the plots, so that no tooltip covers the pictures.
		const g = await geometry(display, id);
		await xdo(display, 'mousemove', g.x + 900, g.y + 40);
		await browser().waitUntil(() => browser().execute(() => window.innerWidth === 1920), { timeout: WAIT, timeoutMsg: 'the page is not 1920 px wide' });

		await openProjectAndResults(browser(), project.file);
		await (await browser().$('summary[aria-label="add menu"]')).click();
		await (await browser().$('button=Add empty layout')).click();
		await (await browser().$('summary[aria-label="add menu"]')).click();
		await (await browser().$('button=Add A Plot (Signal) to current layout')).click();
		await loadFromDialog(browser(), 'grid');
		await browser().waitUntil(async () => !(await (await browser().$('#load-results-modal')).getAttribute('open')), {
			timeout: WAIT,
			timeoutMsg: 'the load dialog did not close'
		});
		await expectInside(1, 'results-axes-maximized-signal');
		await addCabd(browser());
		// The scan's end, 30 mm, has room for its label centred on its tick in the top and side plots.
		await expectInside(4, 'results-axes-maximized-cabd', ['TopPlot: 30', 'SidePlot: 30']);
	});
});

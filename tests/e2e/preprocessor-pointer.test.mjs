// The preprocessor page under a person's pointer and keys (X Test input through xdotool, under
// openbox): the tree panel's scrollbar keeps its own room, so the controls at the rows' right edge
// take their clicks whole; a tooltip shown for the focused start button lies above the icons it
// covers.
import assert from 'node:assert/strict';
import path from 'node:path';
import { before, describe, it } from 'node:test';
import { useProgram, WAIT } from './harness.mjs';
import { windowShot } from './app-window-helpers.mjs';
import { expandTo, saveProjectAs, waitForDialogClosed } from './preprocessor-helpers.mjs';
import { clickAt, geometry, waitFor, windowNamed, xdo } from './x-pointer.mjs';

const TOGGLE = 'Defect:Surfaces:Backwall:Enabled';
// Enough open groups that the panel scrolls, the toggle's row among them.
const OPEN = ['Transmitter:Position', 'Transmitter:BeamAngles', 'Method:Mesh:Size', 'Defect:Surfaces:Backwall'];

describe('the preprocessor page under the real pointer', { timeout: 240000 }, () => {
	const session = useProgram({ windowManager: true, folder: 'veltrano-pointer-' });
	let bench;
	let b;
	let dir;
	let id;
	before(async () => {
		({ bench, browser: b, folder: dir } = session);
		id = await windowNamed(bench.display, 'Veltrano');
	});

	/** A point of the page (CSS pixels of the window) on the X screen. */
	async function onScreen(x, y) {
		const g = await geometry(bench.display, id);
		return { x: g.x + Math.round(x), y: g.y + Math.round(y) };
	}

	it('takes a click on the right half of a toggle beside the tree panel\'s scrollbar, and keeps the number boxes\' arrows clear of it', async () => {
		for (const p of OPEN) await expandTo(b, p);
		const panel = () =>
			b.execute((p) => {
				const aside = document.querySelector('aside[aria-label="Properties"]');
				const box = document.querySelector(`[data-path="${p}"] input[type="checkbox"]`);
				return { scrolls: aside.scrollHeight > aside.clientHeight, box: box.getBoundingClientRect().toJSON(), checked: box.checked };
			}, TOGGLE);
		await b.execute((p) => document.querySelector(`[data-path="${p}"]`).scrollIntoView({ block: 'center' }), TOGGLE);
		const first = await panel();
		assert.ok(first.scrolls, 'the panel does not scroll: the case needs its scrollbar');

		// Where the scrollbar lay over the rows, the toggle's right half took no click.
		const { box } = first;
		let checked = first.checked;
		for (const fraction of [0.75, 0.9, 0.75]) {
			const at = await onScreen(box.x + box.width * fraction, box.y + box.height / 2);
			await clickAt(bench.display, at);
			checked = !checked;
			await waitFor(panel, (s) => s.checked === checked, `the click at ${Math.round(fraction * 100)}% of the toggle's width did not turn it ${checked ? 'on' : 'off'}`, WAIT);
		}
		await windowShot(bench, b, 'tree-panel-scrollbar');

		// The right-hand column of every shown number box (its arrows) is the box's own, not the scrollbar's.
		const covered = await b.execute(() => {
			const aside = document.querySelector('aside[aria-label="Properties"]');
			const panelBox = aside.getBoundingClientRect();
			const out = [];
			for (const input of aside.querySelectorAll('input[type="number"], input[data-box]')) {
				const r = input.getBoundingClientRect();
				if (r.height === 0 || r.top < panelBox.top || r.bottom > panelBox.bottom) continue;
				for (const y of [r.top + 3, r.bottom - 3]) {
					const hit = document.elementFromPoint(r.right - 2, y);
					if (hit !== input) out.push(`${input.closest('[data-path]')?.dataset.path}: ${hit?.tagName}`);
				}
			}
			return { covered: out, boxes: aside.querySelectorAll('input[type="number"], input[data-box]').length };
		});
		assert.ok(covered.boxes > 0, 'no number boxes shown');
		assert.deepEqual(covered.covered, []);
	});

	it('paints the focused start button\'s tooltip above the gear and log icons it covers', async () => {
		await saveProjectAs(b, path.join(dir, 'Plate.vtproj'));
		const start = await b.execute(() => document.querySelector('[aria-label="start simulation"]').getBoundingClientRect().toJSON());
		// A person clicks the start button and closes the dialog with Escape: the focus returns to
		// the button, under the pointer that is still there.
		await clickAt(bench.display, await onScreen(start.x + start.width / 2, start.y + start.height / 2));
		await waitFor(() => b.execute(() => document.getElementById('startSimulationModal').open), (open) => open, 'the start button did not open the dialog');
		await waitFor(
			async () => {
				await xdo(bench.display, 'windowfocus', '--sync', id, 'key', 'Escape');
				return b.execute(() => document.getElementById('startSimulationModal').open);
			},
			(open) => !open,
			'Escape did not close the dialog'
		);
		await waitForDialogClosed(b, 'startSimulationModal');
		const shown = () =>
			b.execute(() => {
				const button = document.querySelector('[aria-label="start simulation"]');
				return { focused: document.activeElement === button && button.matches(':focus-visible'), opacity: getComputedStyle(button, '::before').opacity };
			});
		await waitFor(shown, (s) => s.focused && s.opacity === '1', 'the focused start button shows no tooltip');
		await windowShot(bench, b, 'toolbar-tooltip');

		// What lies on top at the covered icons' centres, with the tooltip made to take the pointer
		// (hit testing follows the painting order): the start button's own tooltip.
		const onTop = await b.execute(() => {
			const style = document.createElement('style');
			style.textContent = '.tooltip::before { pointer-events: auto !important; }';
			document.head.append(style);
			try {
				return ['configure simulation', 'view simulation log'].map((label) => {
					const r = document.querySelector(`[aria-label="${label}"]`).getBoundingClientRect();
					return [label, document.elementFromPoint(r.x + r.width / 2, r.y + r.height / 2)?.closest('button')?.getAttribute('aria-label')];
				});
			} finally {
				style.remove();
			}
		});
		assert.deepEqual(onTop, [
			['configure simulation', 'start simulation'],
			['view simulation log', 'start simulation']
		]);
	});
});

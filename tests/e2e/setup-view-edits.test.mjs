// Edits through the tree editor move the set-up view at once: a listed leaf redraws the object it
// feeds, an unlisted one (the receiver's separation) draws nothing, an emptied box counts as 0
// and a zero or tiny grid increment leaves the grid out instead of hanging the page.
import assert from 'node:assert/strict';
import { before, describe, it } from 'node:test';
import { WAIT, useProgram } from './harness.mjs';
import { choose, editNumber, frames, hasTreeEditor, settle, waitForFrames, waitForScene } from './setup-view-helpers.mjs';

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const NO_EDITOR = 'the preprocessor page shows no tree editor ([data-path] rows) on this build';

describe('set-up 3D view: edits through the tree editor', () => {
	const session = useProgram();
	let editor = false;
	before(async () => {
		await waitForFrames(session.browser, 1);
		editor = await hasTreeEditor(session.browser);
		await settle(session.browser);
	});

	/** Applies `edit`, waits until `check` holds on the scene and answers the frames drawn meanwhile. */
	async function editAndSee(edit, check, what) {
		const b = session.browser;
		const start = await frames(b);
		await edit();
		await waitForScene(b, check, `${what} was not drawn`);
		await b.waitUntil(async () => (await frames(b)) > start, { timeout: WAIT, timeoutMsg: `${what}: no frame` });
		return (await frames(b)) - start;
	}

	it('moves the beam with the transmitter position and turns it with the beam angle', async (t) => {
		assert.ok(editor, NO_EDITOR);
		const b = session.browser;
		await editAndSee(
			() => editNumber(b, 'Transmitter:Position:X', 10),
			(s) => assert.deepEqual(s.beam[0].points.slice(0, 3), [1, 4, 0]),
			'the moved transmitter'
		);
		await editAndSee(
			() => editNumber(b, 'Transmitter:BeamAngles:Angle', 0),
			(s) => assert.deepEqual(s.beam[0].points.slice(3), [1, -1, 0]),
			'the vertical beam'
		);
	});

	// The engine fires the beam along PSI = skew + 180 from +X: skew 0 towards -x, skew 90 towards -z.
	it('draws the beam where the engine fires it, turned by the skew', async (t) => {
		assert.ok(editor, NO_EDITOR);
		const b = session.browser;
		const beam = (s) => s.beam[0].points.map((v) => Math.round(v * 1e4) / 1e4);
		/** A picture of the scene with the properties panel out of the way. */
		const picture = async (name) => {
			await b.$('[aria-label="close properties"]').click();
			await b.$('aside[aria-label="Properties"]').waitForExist({ reverse: true, timeout: WAIT });
			await settle(b);
			await session.bench.screenshot(b, name);
			await b.$('[aria-label="open properties"]').click();
			await b.$('aside[aria-label="Properties"]').waitForExist({ timeout: WAIT });
		};
		await editAndSee(() => editNumber(b, 'Transmitter:BeamAngles:Angle', 45), (s) => assert.deepEqual(beam(s), [1, 4, 0, 1 - 3.5355, 0.4645, 0]), 'the 45 degree beam');
		// The default set-up's beam.
		await editAndSee(() => editNumber(b, 'Transmitter:Position:X', 0), (s) => assert.deepEqual(beam(s), [0, 4, 0, -3.5355, 0.4645, 0]), 'the default beam');
		await picture('setup-view-beam-default');
		await editAndSee(() => editNumber(b, 'Transmitter:BeamAngles:SkewAngle', 90), (s) => assert.deepEqual(beam(s), [0, 4, 0, 0, 0.4645, -3.5355]), 'the beam at skew 90');
		await picture('setup-view-beam-skew-90');
		await editAndSee(() => editNumber(b, 'Transmitter:BeamAngles:SkewAngle', 0), (s) => assert.deepEqual(beam(s), [0, 4, 0, -3.5355, 0.4645, 0]), 'the beam back at skew 0');
	});

	it('resizes the block and its grids with the scan, and leaves a zero or tiny increment\'s grid out', async (t) => {
		assert.ok(editor, NO_EDITOR);
		const b = session.browser;
		await editAndSee(
			() => editNumber(b, 'Method:Mesh:Size:XEnd', 40),
			(s) => {
				assert.equal(s['test-block'][0].parameters.width, 4.2);
				assert.deepEqual(s['x-axis'][0].points, [4, 0, 0, 6, 0, 0]);
			},
			'the narrower scan'
		);
		await editAndSee(
			() => editNumber(b, 'Method:Mesh:Size:XIncrement', 0),
			(s) => {
				assert.equal(s['grid-x'], undefined);
				assert.equal(s['test-block'][0].parameters.width, 4);
				assert.equal(s['grid-z'].length, 1);
			},
			'the zero increment'
		);
		await editAndSee(
			() => editNumber(b, 'Method:Mesh:Size:XIncrement', 0.001),
			(s) => assert.equal(s['grid-x'], undefined),
			'the tiny increment'
		);
		await editAndSee(
			() => editNumber(b, 'Method:Mesh:Size:XIncrement', 2),
			(s) => assert.equal(s['grid-x'][0].cellSize, 0.2),
			'the grid back'
		);
	});

	it('changes the defect shape with the variant and counts an emptied diameter as 0', async (t) => {
		assert.ok(editor, NO_EDITOR);
		const b = session.browser;
		await editAndSee(
			() => choose(b, 'Defect:Specification:Variant', 'Circular Crack'),
			(s) => assert.equal(s.defect[0].geometry, 'CircleGeometry'),
			'the circular crack'
		);
		await editAndSee(
			() => editNumber(b, 'Defect:Specification:Measurement:Diameter', ''),
			(s) => {
				assert.equal(s.defect[0].parameters.radius, 0);
				assert.equal(s['defect-guide'].length, 1);
			},
			'the emptied diameter'
		);
		await editAndSee(
			() => choose(b, 'Defect:Specification:Variant', 'Spherical Cavity'),
			(s) => assert.equal(s.defect[0].geometry, 'SphereGeometry'),
			'the sphere back'
		);
	});

	it('draws no frame for an edit of a leaf the view does not read', async (t) => {
		assert.ok(editor, NO_EDITOR);
		const b = session.browser;
		await editNumber(b, 'Receiver:Separation:X', 1); // reveal the row first; expanding draws nothing either
		const start = await settle(b);
		await editNumber(b, 'Receiver:Separation:X', 25);
		await sleep(1500);
		assert.equal(await frames(b), start);
	});
});

// Big user preset libraries in the real window: for user files ("probes.json" and
// "materials.json" in Documents/Veltrano) of several sizes, the trip Results -> Preprocessor until
// the page shows its tree and both libraries are read, and the probes and materials dialogs'
// opening and closing until the next frame is painted. One program: every showing of the
// preprocessor page reads the files again, so each size is written before the trip.
//   cd tests/e2e && node ../../bench/ui/presets.bench.mjs [sizes, e.g. 0,500,2000,20000]
import { mkdirSync, rmSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { close, startBench } from '../../tests/e2e/harness.mjs';
import { goal } from './goals.mjs';

const sizes = (process.argv[2] ?? '0,500,2000,20000').split(',').map(Number);
const REPEATS = Number(process.env.PRESETS_BENCH_REPEATS ?? 3);

const probe = (i) => ({
	name: `User probe ${i}`,
	manufacturer: `Maker ${i % 37}`,
	manufacturerHref: 'https://example.com/',
	datasheetHref: 'https://example.com/sheet.pdf',
	frequency: 1 + (i % 10),
	pb: 50 + (i % 20),
	angle: (i % 7) * 10,
	dimensions: { x: 6 + (i % 5), y: 8 + (i % 3) }
});
const material = (i) => ({ name: `User material ${i}`, velocityLong: 5000 + i, velocityShear: 3000 + (i % 900) });

function writeLibraries(home, n) {
	const folder = path.join(home, 'Documents', 'Veltrano');
	rmSync(folder, { recursive: true, force: true });
	if (n === 0) return;
	mkdirSync(folder, { recursive: true });
	writeFileSync(path.join(folder, 'probes.json'), JSON.stringify(Array.from({ length: n }, (_, i) => probe(i))));
	writeFileSync(path.join(folder, 'materials.json'), JSON.stringify(Array.from({ length: n }, (_, i) => material(i))));
}

/** In the page: answers once two frames have passed, so what was changed before is painted. */
const PAINTED = `window.__benchPainted = () => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(() => r())));`;

async function toResults(browser) {
	await browser.execute(() => document.querySelector('a[data-tab="results"]').click());
	await browser.waitUntil(() => browser.execute(() => location.pathname === '/results'), { timeout: 60000 });
	await browser.execute(() => window.__benchPainted());
}

/** Results -> Preprocessor until the tree is shown and both libraries hold `want` presets. */
async function trip(browser, want) {
	return browser.execute(async (want) => {
		const start = performance.now();
		document.querySelector('a[data-tab="preprocessor"]').click();
		const count = (id) => Number(document.querySelector(`#${id} [data-presets]`)?.getAttribute('data-presets') ?? -1);
		await new Promise((resolve, reject) => {
			const tick = () => {
				if (performance.now() - start > 240000) return reject(new Error('the page did not show both libraries'));
				const shown =
					location.pathname === '/preprocessor' &&
					document.querySelector('aside[aria-label="Properties"] [data-path]') &&
					count('presetProbesModal') === want.probes &&
					count('presetMaterialsModal') === want.materials;
				if (shown) resolve();
				else requestAnimationFrame(tick);
			};
			tick();
		});
		await window.__benchPainted();
		return performance.now() - start;
	}, want);
}

/** Opens and closes one dialog; answers both times, each until the next frame was painted. */
async function openClose(browser, button, id) {
	return browser.execute(
		async (button, id) => {
			const dialog = document.getElementById(id);
			let start = performance.now();
			document.querySelector(`button[aria-label="${button}"]`).click();
			await window.__benchPainted();
			const open = performance.now() - start;
			if (!dialog.open) throw new Error(`${id} did not open`);
			start = performance.now();
			dialog.querySelector('button[aria-label="Close"]').click();
			await window.__benchPainted();
			const shut = performance.now() - start;
			if (dialog.open) throw new Error(`${id} did not close`);
			return { open, shut };
		},
		button,
		id
	);
}

const median = (v) => [...v].sort((a, b) => a - b)[Math.floor(v.length / 2)];
const ms = (v) => `${v.toFixed(0)} ms`;

const bench = await startBench();
let browser;
try {
	browser = await bench.launch();
	await browser.setTimeout({ script: 300000 });
	await browser.execute(PAINTED);
	// the built-in libraries alone, once both are read at start (their tables show 0 until then;
	// the fresh home has no user library yet)
	const counts = () =>
		browser.execute(() => {
			const count = (id) => Number(document.querySelector(`#${id} [data-presets]`)?.getAttribute('data-presets') ?? 0);
			return { probes: count('presetProbesModal'), materials: count('presetMaterialsModal') };
		});
	await browser.waitUntil(async () => {
		const c = await counts();
		return c.probes > 0 && c.materials > 0;
	}, { timeout: 120000, timeoutMsg: 'the page did not read the built-in preset libraries' });
	const builtIn = await counts();
	console.log(`preset libraries: built-in ${builtIn.probes} probes and ${builtIn.materials} materials; user libraries of ${sizes.join(', ')} entries each`);
	const figures = new Map();
	for (const n of sizes) {
		writeLibraries(bench.home, n);
		const trips = [];
		const probes = [];
		const materials = [];
		for (let i = 0; i < REPEATS; i++) {
			await toResults(browser);
			trips.push(await trip(browser, { probes: builtIn.probes + n, materials: builtIn.materials + n }));
			probes.push(await openClose(browser, 'probes', 'presetProbesModal'));
			materials.push(await openClose(browser, 'materials', 'presetMaterialsModal'));
		}
		const f = {
			trip: median(trips),
			probesOpen: median(probes.map((p) => p.open)),
			probesShut: median(probes.map((p) => p.shut)),
			materialsOpen: median(materials.map((p) => p.open)),
			materialsShut: median(materials.map((p) => p.shut))
		};
		figures.set(n, f);
		console.log(
			`  ${String(n).padStart(6)} user entries: Results -> Preprocessor ${ms(f.trip)}; ` +
				`probes dialog open ${ms(f.probesOpen)}, close ${ms(f.probesShut)}; materials dialog open ${ms(f.materialsOpen)}, close ${ms(f.materialsShut)}`
		);
	}
	const none = figures.get(0);
	const at = (n) => figures.get(n);
	if (none && at(2000)) {
		const ratio = at(2000).trip / none.trip;
		goal('Results -> Preprocessor with 2000 user entries <= 2 x without', `ratio ${ratio.toFixed(2)}`, ratio <= 2);
	}
	for (const [n, limit] of [
		[2000, 1000],
		[20000, 3000]
	]) {
		const f = at(n);
		if (!f) continue;
		const worst = Math.max(f.probesOpen, f.materialsOpen);
		goal(`preset dialogs with ${n} user entries open within ${limit} ms`, `slowest ${ms(worst)}, ratio ${(worst / limit).toFixed(2)}`, worst <= limit);
	}
} finally {
	if (browser) await close(browser);
	await bench.stop();
}

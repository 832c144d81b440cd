// The 3D scene's start and a window resize in the real window, split into where the time goes:
//   - 4 starts (argument 1) on one home folder: the first with a fresh shader cache (Mesa's disk
//     cache lives in the home's cache folder), the later ones warm, as a user's every later start;
//     each timed in the page from its navigation start: the page drawn (the layout's mark), the 3D
//     scene's first frame seen after it, and the page's longest stall until then (the probe's
//     `startStall`: the longest delay of a 10 ms timer);
//   - the split of each start (where the build records it, `sceneStart` of the probe): the programs
//     the renderer holds (`renderer.info.programs`) and the links it made, any material built with
//     more than one program (a key that changed after its first compile), each preparation step's
//     time (the sky's lighting, a link, an object's first draw, a shadow map of 2048 x 2048), the
//     first frame's draw, and the rest of the preparation's wall time (the waits between its steps,
//     where the page runs and paints), with every GL call that took 30 ms or more;
//   - the frames drawn in the 4 s after the first one, where nothing changed, and the page's longest
//     stall meanwhile (at most one on a warm start is the goal, the text labels', which are typeset
//     after the first frame; any other is a whole frame's stall for nothing new);
//   - on the last start a resize by real X input (a double click on the window's drag strip under
//     openbox maximizes it, a second one restores it): the page's longest stall from the click until
//     the frame of the new size has been drawn, against that frame's own draw, with the canvas's
//     resize (renderer.setSize: a new drawing buffer) timed apart.
// Other builds to compare, started interleaved with this one, each on its own home and X server:
//   VELTRANO_COMPARE="before=/path/to/veltrano,main=/path/to/veltrano"
// Their figures are printed beside this build's, and the goals are judged as ratios to them.
//   cd tests/e2e && node ../../bench/ui/scene-start.bench.mjs [starts]
import os from 'node:os';
import { binary, close, invoke, startBench } from '../../tests/e2e/harness.mjs';
import { startWindowManager } from '../../tests/e2e/app-window-helpers.mjs';
import { doubleClick, geometry, isMaximized, waitFor, windowNamed } from '../../tests/e2e/x-pointer.mjs';
import { goal } from './goals.mjs';

const STARTS = Number(process.argv[2] ?? 4);
const builds = [
	{ label: 'this build', program: binary },
	...(process.env.VELTRANO_COMPARE ?? '')
		.split(',')
		.filter(Boolean)
		.map((entry) => {
			const [label, program] = entry.split('=');
			return { label, program };
		})
];

/** In the page: once the scene's first frame is seen and the stall watch has ended, the start's figures. */
function startFigures() {
	return new Promise((resolve) => {
		let seen = null;
		const check = () => {
			const p = window.__veltranoProbe;
			const mark = performance.getEntriesByName('veltrano:app-frame-drawn')[0];
			if (seen === null && p && p.frames() > 0) seen = performance.now();
			if (!(mark && seen !== null && p.startStall.endedAt !== null)) return void setTimeout(check, 5);
			// the stalls of the scene's own start: from its preparation's start (where the build marks
			// it), else from the page drawn
			const from = performance.getEntriesByName('veltrano:scene-prepare-start')[0]?.startTime ?? mark.startTime;
			const sceneStall = p.startStall.stalls ? p.startStall.stalls.filter(([at]) => at >= from).reduce((m, [, d]) => Math.max(m, d), 0) : null;
			const out = { drawn: mark.startTime, scene: seen, stall: p.startStall.longestMs, stallAt: p.startStall.atMs, sceneStall, split: null };
			const r = p.sceneStart?.();
			if (r) {
				const renderer = r.renderer;
				const materials = new Set();
				p.scene().traverse((o) => [].concat(o.material ?? []).forEach((m) => materials.add(m)));
				const twice = [...materials]
					.filter((m) => (renderer.properties.get(m).programs?.size ?? 0) > 1)
					.map((m) => `${m.type}${m.name ? ` "${m.name}"` : ''} (${renderer.properties.get(m).programs.size} programs)`);
				out.split = {
					programs: renderer.info.programs.map((pr) => pr.name || 'unnamed shader'),
					warm: r.warm,
					links: r.gl.links,
					twice,
					steps: r.steps.filter((s) => r.firstFrameAt === null || s.at <= r.firstFrameAt),
					prepareStart: r.prepareStart,
					firstFrameAt: r.firstFrameAt,
					firstFrame: r.steps.find((s) => s.what === 'first frame')?.ms ?? null,
					slow: r.gl.slow.filter((c) => r.firstFrameAt === null || c.at <= r.firstFrameAt)
				};
			}
			resolve(out);
		};
		check();
	});
}

/** How long after the first frame the frames that follow it are counted (with nothing changed by the bench). */
const AFTER_FIRST_MS = 4000;

/**
 * In the page: the frames drawn within `ms` after the first one (each [ms after the first's end, its
 * draw]), and the page's longest stall meanwhile (the probe's stalls listed after the first frame).
 */
async function framesAfterFirst(ms) {
	const p = window.__veltranoProbe;
	const r = p.sceneStart?.();
	if (!r || r.firstFrameAt === null) return null;
	while (performance.now() < r.firstFrameAt + ms) await new Promise((res) => setTimeout(res, 50));
	const frames = r.frames.filter((f) => f.at >= r.firstFrameAt && f.at < r.firstFrameAt + ms).map((f) => [f.at - r.firstFrameAt, f.ms]);
	// (a build whose probe lists no stalls after the first frame: none known)
	const stalls = p.startStall.after?.filter(([at]) => at >= r.firstFrameAt && at < r.firstFrameAt + ms);
	return { frames, longest: stalls ? stalls.reduce((m, [, d]) => Math.max(m, d), 0) : null };
}

/** In the page: watches the main thread (a 10 ms timer's late arrivals) until told to stop. */
function watchStalls() {
	const w = (window.__resizeWatch = { longest: 0, at: 0, stop: false, begun: performance.now(), stalls: [], setSize: [] });
	// the canvas's resize (a new drawing buffer), which the toolkit makes in the frame of the new size
	const renderer = window.__veltranoProbe.sceneStart?.()?.renderer;
	if (renderer && !renderer.__benchTimed) {
		renderer.__benchTimed = true;
		const setSize = renderer.setSize.bind(renderer);
		renderer.setSize = (...args) => {
			const at = performance.now();
			try {
				return setSize(...args);
			} finally {
				window.__resizeWatch?.setSize.push([Math.round(at - window.__resizeWatch.begun), Math.round(performance.now() - at)]);
			}
		};
	}
	let last = performance.now();
	const timer = setInterval(() => {
		const now = performance.now();
		const late = now - last - 10;
		if (late > w.longest) [w.longest, w.at] = [Math.round(late), Math.round(last)];
		if (late > 50) w.stalls.push([Math.round(last - w.begun), Math.round(late)]);
		last = now;
		if (w.stop) clearInterval(timer);
	}, 10);
}

/** A double click on the strip, until the window is (or is no longer) maximized and a frame of its new size is drawn. */
async function resize(bench, browser, maximize) {
	const id = await windowNamed(bench.display, 'Veltrano');
	const g = await geometry(bench.display, id);
	const before = await browser.execute(() => ({ frames: window.__veltranoProbe.frames(), width: innerWidth }));
	await browser.execute(watchStalls);
	const clickedAt = await browser.execute(() => performance.now());
	await doubleClick(bench.display, { x: g.x + 300, y: g.y + 16 });
	await waitFor(() => isMaximized(bench.display, id), (m) => m === maximize, `the double click did not ${maximize ? 'maximize' : 'restore'}`);
	await browser.waitUntil(
		() =>
			browser.execute(
				(b) => {
					const canvas = document.querySelector('[data-setup-canvas] canvas');
					return innerWidth !== b.width && canvas.width === Math.round(innerWidth * devicePixelRatio) && window.__veltranoProbe.frames() > b.frames;
				},
				before
			),
		{ timeout: 60000, timeoutMsg: 'no frame of the new size was drawn' }
	);
	await new Promise((r) => setTimeout(r, 1000));
	const out = await browser.execute((clickedAt) => {
		const w = window.__resizeWatch;
		w.stop = true;
		const r = window.__veltranoProbe.sceneStart?.();
		const frames = r ? r.frames.filter((f) => f.at >= clickedAt) : [];
		return {
			stall: w.longest,
			stalls: w.stalls,
			setSize: w.setSize,
			size: [innerWidth, innerHeight],
			frames: frames.map((f) => [Math.round(f.at - w.begun), f.ms]),
			slow: r ? r.gl.slow.filter((c) => c.at >= clickedAt).map((c) => ({ ...c, at: Math.round(c.at - w.begun) })) : []
		};
	}, clickedAt);
	// one frame with nothing changed at the new size: the cost of one frame's draw (its draw until
	// the GL has filled every pixel: a software GL fills them when something waits), and how long
	// that frame holds the page, watched as the resize is (its draw, its fill and the page's paint)
	await browser.execute(watchStalls);
	out.frame = await browser.execute(async () => {
		const p = window.__veltranoProbe;
		const r = p.sceneStart?.();
		if (!r) return null;
		const gl = document.querySelector('[data-setup-canvas] canvas').getContext('webgl2');
		const scene = p.scene();
		let began = 0;
		let drawn = null;
		scene.onBeforeRender = () => (began = performance.now());
		scene.onAfterRender = () => {
			gl.finish();
			drawn = performance.now() - began;
		};
		r.askFrame();
		for (let i = 0; i < 1000 && drawn === null; i++) await new Promise((res) => setTimeout(res, 10));
		scene.onBeforeRender = scene.onAfterRender = () => {};
		return drawn;
	});
	await new Promise((r) => setTimeout(r, 300));
	const held = await browser.execute(() => {
		const w = window.__resizeWatch;
		w.stop = true;
		return w.longest;
	});
	out.frameHeld = out.frame === null ? null : held;
	return out;
}

const ms = (x) => (x === null || x === undefined ? '-' : `${Math.round(x)} ms`);
const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];

function printSplit(split) {
	if (!split) return console.log('      (this build records no split)');
	const steps = split.steps;
	const sum = steps.reduce((s, x) => s + x.ms, 0);
	const wall = split.firstFrameAt !== null && split.prepareStart !== null ? split.firstFrameAt - split.prepareStart : null;
	const longest = steps.reduce((m, s) => (s.ms > m.ms ? s : m), { ms: 0, what: '-' });
	const counts = {};
	for (const name of split.programs) counts[name] = (counts[name] ?? 0) + 1;
	console.log(
		`      programs held: ${split.programs.length} (${Object.entries(counts).map(([n, c]) => (c > 1 ? `${n} x${c}` : n)).join(', ')}); links made: ${split.links}; ` +
			`materials built with more than one program: ${split.twice.length ? split.twice.join(', ') : 'none'}; the shader cache known warm: ${split.warm}`
	);
	const of = (prefix) => steps.filter((s) => s.what.startsWith(prefix));
	const list = (xs) => xs.map((s) => `${s.what.replace(/^(link|draw) /, '')} ${s.ms}`).join(', ');
	console.log(`      the sky's lighting made (ms): ${of('sky lighting').map((s) => s.ms).join(', ') || '- (inside the first link that reads it)'}`);
	console.log(`      links (ms): ${list(of('link')) || '-'}`);
	console.log(`      first draws alone (ms): ${list(of('draw')) || '-'}`);
	console.log(`      shadow maps 2048 x 2048 (ms): ${of('shadow map').map((s) => s.ms).join(', ') || '-'}; first frame: ${ms(split.firstFrame)}`);
	console.log(
		`      preparation wall time ${ms(wall)} = its steps ${ms(sum)} (${steps.length}, the longest ${longest.what} ${longest.ms} ms) + waits between them ${ms(wall === null ? null : wall - sum)}`
	);
	const slow = split.slow.map((c) => `${c.call}(${c.args.join(',')}) ${c.ms} (${c.during || 'outside the view'})`);
	console.log(`      GL calls of 30 ms or more: ${slow.length ? slow.join(', ') : 'none'}`);
}

console.log(`load average: ${os.loadavg().map((l) => l.toFixed(1)).join(' ')} on ${os.cpus().length} cores; builds: ${builds.map((b) => `${b.label} (${b.program})`).join(', ')}`);
for (const b of builds) {
	b.bench = await startBench();
	b.starts = [];
}
try {
	for (let i = 0; i < STARTS; i++) {
		for (const b of builds) {
			const browser = await b.bench.launch({ program: b.program });
			try {
				const f = await browser.execute(startFigures);
				f.after = await browser.execute(framesAfterFirst, AFTER_FIRST_MS);
				b.starts.push(f);
				console.log(
					`${b.label}, start ${i + 1} (${i === 0 ? 'fresh shader cache' : 'warm'}): page drawn ${ms(f.drawn)}, 3D first frame ${ms(f.scene - f.drawn)} after it, ` +
						`longest stall ${ms(f.stall)} (at ${ms(f.stallAt)}), of the scene's start ${ms(f.sceneStall)}; ` +
						`frames drawn within ${AFTER_FIRST_MS / 1000} s after the first: ${
							f.after
								? `${f.after.frames.length}${f.after.frames.length ? ` (${f.after.frames.map(([at, d]) => `${d} ms at +${at}`).join(', ')})` : ''}, the page's longest stall meanwhile ${ms(f.after.longest)}`
								: '-'
						}`
				);
				printSplit(f.split);
				if (i === STARTS - 1) {
					const wm = await startWindowManager(b.bench);
					try {
						await browser.waitUntil(async () => (await invoke(browser, 'plugin:window|is_visible', {})).value === true, { timeout: 10000 });
						b.resizes = [await resize(b.bench, browser, true), await resize(b.bench, browser, false)];
						for (const [k, r] of b.resizes.entries()) {
							console.log(
								`${b.label}, resize ${k === 0 ? 'to maximized' : 'back'} (${r.size.join(' x ')}): longest page stall ${ms(r.stall)}; one frame with nothing changed ${ms(r.frame)} (the page held ${ms(r.frameHeld)}); ` +
									`from the click (ms): stalls over 50 ms ${r.stalls.map(([at, d]) => `${d} at ${at}`).join(', ') || 'none'}; ` +
									`canvas resized (renderer.setSize) ${r.setSize.map(([at, d]) => `${d} at ${at}`).join(', ') || 'never'}; frames drawn ${r.frames.map(([at, d]) => `${d} at ${at}`).join(', ') || '-'}; ` +
									`GL calls of 30 ms or more: ${r.slow.map((c) => `${c.call}(${c.args.join(',')}) ${c.ms} at ${c.at} (${c.during})`).join(', ') || 'none'}`
							);
						}
					} finally {
						await wm.stop();
					}
				}
			} finally {
				await close(browser);
			}
		}
	}
} finally {
	for (const b of builds) await b.bench.stop();
}

console.log('summary (warm: starts 2 and later):');
for (const b of builds) {
	const warm = b.starts.slice(1);
	const after = warm.map((f) => f.scene - f.drawn);
	b.warmAfter = median(after);
	b.warmStall = median(warm.map((f) => f.stall));
	b.worstStall = Math.max(...warm.map((f) => f.stall));
	b.coldAfter = b.starts[0].scene - b.starts[0].drawn;
	b.framesAfter = b.starts.map((f) => (f.after ? f.after.frames.length : null));
	b.stallsAfter = b.starts.map((f) => (f.after ? f.after.longest : null));
	console.log(
		`  ${b.label}: 3D first frame after the drawn page, warm ${after.map(ms).join(', ')} (median ${ms(b.warmAfter)}), cold ${ms(b.coldAfter)}; ` +
			`longest stall warm ${warm.map((f) => ms(f.stall)).join(', ')}, cold ${ms(b.starts[0].stall)}; ` +
			`frames within ${AFTER_FIRST_MS / 1000} s after the first, start by start: ${b.framesAfter.map((n) => n ?? '-').join(', ')} ` +
			`(the page's longest stall meanwhile ${b.stallsAfter.map(ms).join(', ')})`
	);
}
const [mine, ...others] = builds;
for (const o of others) {
	// start by start (each pair started one after the other), which a busy machine upsets less
	const pairs = mine.starts.map((f, i) => (f.scene - f.drawn) / (o.starts[i].scene - o.starts[i].drawn));
	console.log(`  3D first frame after the drawn page, this build / ${o.label}, start by start: ${pairs.map((r) => r.toFixed(2)).join(', ')} (the first on a fresh shader cache)`);
	const r = mine.warmAfter / o.warmAfter;
	goal(`3D first frame after the drawn page, warm, this build / ${o.label} <= 1`, `ratio ${r.toFixed(2)} (${ms(mine.warmAfter)} / ${ms(o.warmAfter)})`, r <= 1);
	const c = mine.coldAfter / o.coldAfter;
	goal(`3D first frame after the drawn page, fresh shader cache, this build / ${o.label} <= 1`, `ratio ${c.toFixed(2)} (${ms(mine.coldAfter)} / ${ms(o.coldAfter)})`, c <= 1);
}
goal("page's longest stall until the 3D first frame, warm, median <= 300 ms", ms(mine.warmStall), mine.warmStall <= 300);
goal("page's longest stall until the 3D first frame, warm, every start <= 1000 ms", ms(mine.worstStall), mine.worstStall <= 1000);
if (mine.framesAfter.every((n) => n !== null)) {
	// the text labels are typeset after the first frame, and shown by one frame of their own
	const most = Math.max(...mine.framesAfter.slice(1));
	goal(`frames drawn within ${AFTER_FIRST_MS / 1000} s after the first with nothing changed, warm, every start <= 1 (the labels')`, `at most ${most}`, most <= 1);
}
if (mine.resizes) {
	for (const [k, r] of mine.resizes.entries()) {
		const ratio = r.frame ? r.stall / r.frame : Infinity;
		goal(
			`resize ${k === 0 ? 'to maximized' : 'back'} by X input: page's longest stall / one frame's draw at the new size <= 1`,
			`ratio ${ratio.toFixed(2)} (${ms(r.stall)} / ${ms(r.frame)})`,
			ratio <= 1
		);
	}
}

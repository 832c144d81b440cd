import { describe, expect, it } from 'vitest';
import { LatestDraw, LatestQuery } from './coalesce';

describe('a burst of draws', () => {
	function frames() {
		const queued: (() => void)[] = [];
		return {
			request: (run: () => void) => queued.push(run),
			cancel: (frame: number) => (queued[frame - 1] = () => {}),
			next: () => queued.splice(0).forEach((run) => run()),
			count: () => queued.length
		};
	}

	it('draws only the latest position on the next frame, and once more for what comes during it', () => {
		const f = frames();
		const draw = new LatestDraw(f.request, f.cancel);
		const drawn: number[] = [];
		for (const z of [1, 2, 3]) draw.run(() => drawn.push(z));
		expect(drawn).toEqual([]);
		expect(f.count()).toBe(1);
		f.next();
		expect(drawn).toEqual([3]);
		draw.run(() => drawn.push(4));
		draw.run(() => {
			drawn.push(5);
			draw.run(() => drawn.push(6)); // asked for while drawing: on the next frame
		});
		f.next();
		expect(drawn).toEqual([3, 5]);
		f.next();
		expect(drawn).toEqual([3, 5, 6]);
		f.next();
		expect(drawn).toEqual([3, 5, 6]);
	});

	it('draws nothing after being disposed', () => {
		const f = frames();
		const draw = new LatestDraw(f.request, f.cancel);
		const drawn: number[] = [];
		draw.run(() => drawn.push(1));
		draw.dispose();
		f.next();
		expect(drawn).toEqual([]);
	});
});

describe('a burst of queries', () => {
	function host() {
		const out: { arg: number; answer: (v: string) => void; fail: (e: string) => void }[] = [];
		const ask = (arg: number) => () => new Promise<string>((answer, fail) => out.push({ arg, answer, fail }));
		return { out, ask };
	}
	const settled = () => new Promise((r) => setTimeout(r, 0));

	it('asks one at a time, then only the latest, and keeps no stale answer', async () => {
		const h = host();
		const kept: string[] = [];
		const query = new LatestQuery<string>((v) => kept.push(v));
		const done: string[] = [];
		const calls = [1, 2, 3, 4].map((n) => query.run(h.ask(n)).then(() => done.push(`q${n}`)));
		await settled();
		expect(h.out.map((o) => o.arg)).toEqual([1]);
		h.out[0].answer('a1');
		await settled();
		expect(kept).toEqual([]); // 4 waits: the answer for 1 is stale
		expect(h.out.map((o) => o.arg)).toEqual([1, 4]);
		h.out[1].answer('a4');
		await Promise.all(calls);
		expect(kept).toEqual(['a4']);
		expect(done.sort()).toEqual(['q1', 'q2', 'q3', 'q4']);
		// alone, a query is asked and kept at once
		const alone = query.run(h.ask(5));
		await settled();
		h.out[2].answer('a5');
		await alone;
		expect(kept).toEqual(['a4', 'a5']);
	});

	it('hands a failure to the callers of the failed query and goes on with the next', async () => {
		const h = host();
		const kept: string[] = [];
		const query = new LatestQuery<string>((v) => kept.push(v));
		const first = query.run(h.ask(1));
		const second = query.run(h.ask(2));
		await settled();
		h.out[0].fail('Invalid coordinates');
		await expect(first).rejects.toBe('Invalid coordinates');
		await settled();
		h.out[1].answer('a2');
		await second;
		expect(kept).toEqual(['a2']);
	});

	it('does not ask twice for a key that is out, waiting or kept last, and asks again after a failure', async () => {
		const h = host();
		const kept: string[] = [];
		const query = new LatestQuery<string>((v) => kept.push(v));
		const a = query.run(h.ask(1), 'k1');
		const joinedOut = query.run(h.ask(2), 'k1');
		const b = query.run(h.ask(3), 'k3');
		const joinedWaiting = query.run(h.ask(4), 'k3');
		await settled();
		h.out[0].answer('a1');
		await settled();
		h.out[1].answer('a3');
		await Promise.all([a, joinedOut, b, joinedWaiting]);
		expect([h.out.map((o) => o.arg), kept]).toEqual([[1, 3], ['a3']]);
		await query.run(h.ask(5), 'k3'); // kept last: settles at once
		const keyless = query.run(h.ask(6));
		await settled();
		h.out[2].fail('Invalid coordinates');
		await expect(keyless).rejects.toBe('Invalid coordinates');
		const retry = query.run(h.ask(7), 'k3');
		await settled();
		h.out[3].answer('a7');
		await retry;
		expect([h.out.map((o) => o.arg), kept]).toEqual([[1, 3, 6, 7], ['a3', 'a7']]);
	});
});

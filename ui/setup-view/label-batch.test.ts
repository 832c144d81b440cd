import { describe, expect, it } from 'vitest';
import { createLabelBatch } from './label-batch';

const nextTask = () => new Promise((resolve) => setTimeout(resolve, 0));

describe('labels typeset together', () => {
	it('ask for one frame, once the last of those set in one task is typeset, in whatever order they end', async () => {
		const batch = createLabelBatch();
		const ends: (() => void)[] = [];
		let asked = 0;
		const ask = () => asked++;
		for (let i = 0; i < 3; i++) batch.typeset((done) => ends.push(done), ask);
		ends[2]();
		ends[0]();
		ends[0]();
		expect(asked).toBe(0);
		ends[1]();
		expect(asked).toBe(1);
		// a label set later (its text changed) asks for its own frame, also one typeset at once
		await nextTask();
		batch.typeset((done) => ends.push(done), ask);
		ends[3]();
		expect(asked).toBe(2);
		await nextTask();
		batch.typeset((done) => done(), ask);
		expect(asked).toBe(3);
	});

	it('lets a label that is never typeset hold back only the labels set with it', async () => {
		const batch = createLabelBatch();
		let asked = 0;
		const ask = () => asked++;
		batch.typeset(() => {}, ask);
		batch.typeset((done) => done(), ask);
		await nextTask();
		batch.typeset((done) => done(), ask);
		expect(asked).toBe(1);
	});
});

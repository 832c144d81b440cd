import { describe, expect, it } from 'vitest';
import { SelectOption } from '$model';
import { boxNumber, boxTextFor, optionIndex } from './tree-view';

describe('a number box', () => {
	it.each([
		['12', 12],
		['1.50', 1.5],
		['-0.25', -0.25],
		['.5', 0.5],
		['1e3', 1000],
		['', null],
		['1.', null],
		['abc', null],
		[' 1', null],
		['+1', null],
		['1e999', null]
	])('reads %j as %j', (text, n) => {
		expect(boxNumber(text)).toBe(n);
	});

	it.each([
		['1.50', 1.5, null],
		['1.5', 2, '2'],
		['', null, null],
		['', 0.30000000000000004, '0.30000000000000004'],
		['7', null, ''],
		['', 1e-7, '1e-7'],
		['', -0, '0']
	])('showing %j for the field %j sets %j', (text, field, shown) => {
		expect(boxTextFor(text, field)).toBe(shown);
	});
});

describe('a drop-down', () => {
	const options = [new SelectOption('Pulse Echo', 1), new SelectOption('Tandem', 2), new SelectOption('TOFD', 2)];
	it.each([
		[1, 0],
		[2, 1],
		['2', -1],
		[5, -1]
	])('matches %j to entry %i', (value, index) => {
		expect(optionIndex(options, value)).toBe(index);
	});
});

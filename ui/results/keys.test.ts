import { describe, expect, it } from 'vitest';
import { usesArrowKeys } from './keys';

describe('the focused element and the arrow keys', () => {
	it.each([
		['a text box', { tagName: 'INPUT', type: 'text' }, true],
		['an input without a type', { tagName: 'input' }, true],
		['a number box', { tagName: 'INPUT', type: 'number' }, true],
		['a slider', { tagName: 'INPUT', type: 'range' }, true],
		['a radio button', { tagName: 'INPUT', type: 'radio' }, true],
		['a select', { tagName: 'SELECT' }, true],
		['a text area', { tagName: 'TEXTAREA' }, true],
		['an editable region', { tagName: 'DIV', isContentEditable: true }, true],
		['a check box', { tagName: 'INPUT', type: 'checkbox' }, false],
		['a button', { tagName: 'BUTTON' }, false],
		['the body', { tagName: 'BODY', isContentEditable: false }, false],
		['the window', {}, false],
		['nothing', null, false]
	])('%s: %s', (_name, target, uses) => {
		expect(usesArrowKeys(target)).toBe(uses);
	});
});

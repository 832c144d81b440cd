// The plots take arrow keys from the whole window; the element with the keyboard focus may have
// its own use for them, which a plot must not take away.

/** The parts of an element that tell whether it uses arrow keys itself. */
export interface KeyTarget {
	tagName?: string;
	type?: string;
	isContentEditable?: boolean;
}

// Input types whose arrow keys move nothing (a button, a box to tick, a file choice).
const KEYLESS_INPUTS = new Set(['button', 'checkbox', 'submit', 'reset', 'image', 'file', 'color', 'hidden']);

/**
 * Whether the focused element moves its own caret, choice or value with the arrow keys (a text
 * box, a number box, a slider, a select, a radio group, an editable region): the key then does
 * that as well, and the page does not cancel it.
 */
export function usesArrowKeys(target: EventTarget | KeyTarget | null): boolean {
	if (target === null || typeof target !== 'object') return false;
	const element = target as KeyTarget;
	if (element.isContentEditable === true) return true;
	const tag = typeof element.tagName === 'string' ? element.tagName.toUpperCase() : '';
	if (tag === 'TEXTAREA' || tag === 'SELECT') return true;
	if (tag !== 'INPUT') return false;
	return !KEYLESS_INPUTS.has(String(element.type ?? 'text').toLowerCase());
}

// The rows of a long table that a scrolled viewport shows: a preset library may hold tens of
// thousands of entries, and a table renders only those in view (and a few around them), with
// empty space of the right height for the rest so that the scroll bar tells the whole length.

export interface RowWindow {
	/** Index of the first rendered row. */
	first: number;
	/** One past the last rendered row. */
	end: number;
	/** Height of the space above the first rendered row, px. */
	before: number;
	/** Height of the space below the last rendered row, px. */
	after: number;
}

/**
 * The rows to render of `count` rows of `rowHeight` px under a header of `headerHeight` px, in a
 * viewport of `viewportHeight` px scrolled down by `scrollTop` px; `spare` rows more on each side
 * keep a short scroll from showing blank space before the next frame.
 */
export function rowWindow(
	count: number,
	scrollTop: number,
	viewportHeight: number,
	rowHeight: number,
	headerHeight = 0,
	spare = 8
): RowWindow {
	const n = Math.max(0, Math.floor(count));
	const row = rowHeight > 0 && Number.isFinite(rowHeight) ? rowHeight : 1;
	const height = Math.max(0, Number.isFinite(viewportHeight) ? viewportHeight : 0);
	// never past the last row: a list that has shrunk under a scrolled table shows its end
	const scrolled = (Number.isFinite(scrollTop) ? scrollTop : 0) - Math.max(0, headerHeight);
	const top = Math.max(0, Math.min(scrolled, n * row - height));
	const first = Math.min(n, Math.max(0, Math.floor(top / row) - spare));
	const end = Math.min(n, Math.max(first, Math.ceil((top + height) / row) + spare));
	return { first, end, before: first * row, after: (n - end) * row };
}

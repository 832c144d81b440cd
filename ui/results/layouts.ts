// The layout bar's paging and the plot grid's arrangement, as plain numbers.

/** Chips per page for a window of the given inner width. */
export function pageSize(innerWidth: number): number {
	return Math.max(1, Math.floor((innerWidth - 160) / 160));
}

/** The last page's index; -1 while there is no layout (the label then reads "1/0"). */
export function lastPage(layouts: number, size: number): number {
	return Math.floor((layouts - 1) / size);
}

export function pageLabel(pageIndex: number, layouts: number, size: number): string {
	return `${pageIndex + 1}/${lastPage(layouts, size) + 1}`;
}

export function previousDisabled(pageIndex: number): boolean {
	return pageIndex === 0;
}

export function nextDisabled(pageIndex: number, layouts: number, size: number): boolean {
	return layouts === 0 || pageIndex === lastPage(layouts, size);
}

/** The indices of the layouts whose chips the page shows. */
export function pageRange(pageIndex: number, layouts: number, size: number): number[] {
	const out: number[] = [];
	for (let i = pageIndex * size; i < Math.min((pageIndex + 1) * size, layouts); i++) out.push(i);
	return out;
}

/** After a deletion: back one page when this one shows no chip while a layout is current. */
export function pageAfterDelete(pageIndex: number, layouts: number, size: number, hasCurrent: boolean): number {
	if (hasCurrent && pageIndex > 0 && pageRange(pageIndex, layouts, size).length === 0) return pageIndex - 1;
	return pageIndex;
}

/** Columns and rows of the plot grid for a number of plots. */
export function arrangement(plots: number): { columns: number; rows: number } {
	if (plots <= 0) return { columns: 0, rows: 0 };
	if (plots === 1) return { columns: 1, rows: 1 };
	if (plots === 2) return { columns: 2, rows: 1 };
	if (plots <= 4) return { columns: 2, rows: 2 };
	return { columns: 3, rows: 3 };
}

/**
 * The key of the plot instance at a position: the same arrangement, position and kind keep an
 * instance; anything else makes a new one.
 */
export function instanceKey(plots: number, position: number, kind: string): string {
	const { columns, rows } = arrangement(plots);
	return `${columns}x${rows}:${position}:${kind}`;
}

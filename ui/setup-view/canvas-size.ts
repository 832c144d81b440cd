// Setting a canvas's width or height makes the web view allocate a new drawing buffer at once, one
// per attribute set. A renderer setting both to a new size makes two whole buffers, the first (the
// new width at the old height) thrown away a moment later: on a software GL each costs about as much
// as the other (50-100 ms at 1600 x 1000). With the height one row first, the thrown-away buffers
// are a row each, and only the buffer of the new size is a whole one.

/** What this needs of a canvas. */
export interface SizedCanvas {
	width: number;
	height: number;
}

/** Before a canvas is set to `width` x `height` (width first, then height), as a renderer does. */
export function shrinkBeforeResize(canvas: SizedCanvas, width: number, height: number): void {
	if (canvas.width !== width && canvas.height !== height && canvas.height > 1) canvas.height = 1;
}

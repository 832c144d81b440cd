// The text labels' layouts come back one by one, each when the text renderer has typeset it (in a
// worker, with its glyphs made on the page's thread); a frame asked for at each one's end draws the
// whole scene again for each label. Labels set in one task are one batch: one frame is asked for,
// once the last of them has been typeset. A label whose typesetting never ends (its font could not
// be read) holds only its own batch.

export interface LabelBatch {
	/** Starts `sync` (the label's typesetting, which calls back once it is done); `ask` asks for a frame. */
	typeset(sync: (done: () => void) => void, ask: () => void): void;
}

export function createLabelBatch(): LabelBatch {
	let open: { pending: number } | null = null;
	return {
		typeset(sync, ask) {
			if (!open) {
				open = { pending: 0 };
				// the batch takes what is set until the task's end
				setTimeout(() => (open = null), 0);
			}
			const batch = open;
			batch.pending++;
			let called = false;
			sync(() => {
				if (called) return;
				called = true;
				if (--batch.pending === 0) ask();
			});
		}
	};
}

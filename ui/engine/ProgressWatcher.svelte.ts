// Follows a running engine through its progress file "qlioncontrol": every 100 ms, the last
// complete CR LF line carries the work done (second field) and the total (third field). Only the
// file's end is read, however long the engine makes it.
import { join } from '$platform/path';
import { readTextFile } from '$platform/fs';

export const PROGRESS_FILE = 'qlioncontrol';
export const PROGRESS_PERIOD_MS = 100;

/** A field's longest leading decimal number, or NaN. */
function leadingNumber(field: string | undefined): number {
	const m = field === undefined ? null : /^[+-]?(?:\d+\.?\d*|\.\d+)(?:[eE][+-]?\d+)?/.exec(field);
	return m ? Number(m[0]) : NaN;
}

/** The fraction the progress text reports, or undefined while it holds no complete line. */
export function parseProgress(text: string): number | undefined {
	const pieces = text.split('\r\n');
	if (pieces.length < 2) return undefined;
	const fields = pieces[pieces.length - 2].split(/\s+/);
	// Stored as it comes out: a total of 0 or a missing field is not corrected here.
	return leadingNumber(fields[1]) / leadingNumber(fields[2]);
}

/** The last complete line counts when it, with what follows it, lies within this many last bytes. */
export const PROGRESS_TAIL_BYTES = 64 * 1024;
/** What is read of the file's end: the tail and the CR LF before its line. */
export const PROGRESS_READ_BYTES = PROGRESS_TAIL_BYTES + 2;

const encoder = new TextEncoder();

/**
 * The fraction from the text of the file's last PROGRESS_READ_BYTES bytes, as parseProgress finds
 * it in the whole file; undefined where the last complete line does not fit the tail. A text of
 * fewer bytes is the whole file; otherwise its first line may be cut, and only a line after a CR LF
 * of the text counts.
 */
export function parseProgressTail(text: string): number | undefined {
	if (encoder.encode(text).length < PROGRESS_READ_BYTES) return parseProgress(text);
	const first = text.indexOf('\r\n');
	return first < 0 ? undefined : parseProgress(text.slice(first + 2));
}

export class ProgressWatcher {
	_watcher: ReturnType<typeof setInterval> | null = null;
	_progress = $state(0);
	// Bumped by every watch and stop, so a read that ends later cannot touch the progress.
	#generation = 0;
	#reading = false;

	get progress(): number {
		return this._progress;
	}

	watch(folder: string): void {
		this.#clear();
		const generation = ++this.#generation;
		this._progress = 0;
		const file = join(folder, PROGRESS_FILE);
		file.catch(() => {});
		this._watcher = setInterval(() => void this.#tick(file, generation), PROGRESS_PERIOD_MS);
	}

	stop(): void {
		this.#clear();
		this.#generation++;
		this._progress = 1;
	}

	async #tick(file: Promise<string>, generation: number): Promise<void> {
		// A slow read is not stacked on by the next tick.
		if (this.#reading) return;
		this.#reading = true;
		try {
			const text = await readTextFile(await file, { offset: -PROGRESS_READ_BYTES });
			const progress = parseProgressTail(text);
			if (progress !== undefined && generation === this.#generation) this._progress = progress;
		} catch {
			// Not made yet by the engine: keep polling.
		} finally {
			this.#reading = false;
		}
	}

	#clear(): void {
		if (this._watcher !== null) clearInterval(this._watcher);
		this._watcher = null;
	}
}

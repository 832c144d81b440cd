// The window a frame is drawn for: its maximized flag, learnt from the window's resize events,
// and the three window buttons' operations. Failures of window operations are ignored.
import type { UnlistenFn } from '$platform/event';
import type { PhysicalSize } from '$platform/window';

/** What the frame needs of a window handle. */
export interface FrameWindow {
	minimize(): Promise<void>;
	maximize(): Promise<void>;
	unmaximize(): Promise<void>;
	close(): Promise<void>;
	isMaximized(): Promise<boolean>;
	title(): Promise<string>;
	onResized(handler: (size: PhysicalSize) => void): Promise<UnlistenFn>;
	onCloseRequested(handler: () => void): Promise<UnlistenFn>;
}

const ignore = () => {};

export class WindowFrame {
	maximized = $state(false);
	#unlisten: UnlistenFn | null = null;
	#unlistenClose: UnlistenFn | null = null;
	#stopped = false;
	/** A held close is under way: the window goes once the work before it has ended. */
	#closing = false;

	constructor(readonly window: FrameWindow) {
		this.window
			.onResized(() => {
				this.window.isMaximized().then((m) => (this.maximized = m === true), ignore);
			})
			.then((unlisten) => {
				// A frame destroyed before the subscription answered ends it as soon as it can.
				if (this.#stopped) unlisten().catch(ignore);
				else this.#unlisten = unlisten;
			}, ignore);
	}

	minimize(): void {
		this.window.minimize().catch(ignore);
	}

	/** Restores a maximized window, else maximizes it; the flag follows the resize that comes. */
	toggleMaximize(): void {
		(this.maximized ? this.window.unmaximize() : this.window.maximize()).catch(ignore);
	}

	close(): void {
		// A second click while the window waits for its work would cut that work short.
		if (this.#closing) return;
		this.window.close().catch(ignore);
	}

	/**
	 * From now on every close of the window (its Close button, the window manager) first runs
	 * `beforeClose`, while the host holds the close; then the window goes, also when it failed.
	 */
	holdCloseFor(beforeClose: () => Promise<void>): void {
		this.window
			.onCloseRequested(() => void this.#closeAfter(beforeClose))
			.then((unlisten) => {
				if (this.#stopped) unlisten().catch(ignore);
				else this.#unlistenClose = unlisten;
			}, ignore);
	}

	async #closeAfter(beforeClose: () => Promise<void>): Promise<void> {
		if (this.#closing) return;
		this.#closing = true;
		try {
			await beforeClose();
		} catch {
			// the window goes all the same
		}
		this.window.close().catch(ignore);
	}

	stop(): void {
		this.#stopped = true;
		this.#unlisten?.().catch(ignore);
		this.#unlisten = null;
		this.#unlistenClose?.().catch(ignore);
		this.#unlistenClose = null;
	}
}

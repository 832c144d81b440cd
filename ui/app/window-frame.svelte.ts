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
}

const ignore = () => {};

export class WindowFrame {
	maximized = $state(false);
	#unlisten: UnlistenFn | null = null;
	#stopped = false;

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
		this.window.close().catch(ignore);
	}

	stop(): void {
		this.#stopped = true;
		this.#unlisten?.().catch(ignore);
		this.#unlisten = null;
	}
}

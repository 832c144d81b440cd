// The console window that "view simulation log" opens: one window labelled "console", brought to
// the front when it is already open, also when an earlier showing of the page opened it.
import { createWebviewWindow } from '$platform/webview';
import { allWindowLabels, windowByLabel, type WindowHandle } from '$platform/window';
import type { UnlistenFn } from '$platform/event';

export const CONSOLE_LABEL = 'console';
export const CONSOLE_OPTIONS = { title: 'Console', decorations: false, url: '/console' } as const;

export class ConsoleWindow {
	handle = $state.raw<WindowHandle | null>(null);
	#unlisten: Promise<UnlistenFn> | null = null;
	#disposed = false;

	/** Takes up a console window that is already open (the page was shown anew). */
	async find(): Promise<void> {
		try {
			if (!this.handle && (await allWindowLabels()).includes(CONSOLE_LABEL)) this.#keep(windowByLabel(CONSOLE_LABEL));
		} catch (e) {
			console.error('The open windows could not be listed:', e);
		}
	}

	/** Focuses the open console window, or opens one. */
	async show(): Promise<void> {
		if (this.handle) {
			try {
				await this.handle.setFocus();
				return;
			} catch (e) {
				// Gone without its end being seen: open a new one.
				console.error('The console window could not be focused:', e);
				this.handle = null;
			}
		}
		try {
			this.#keep(await createWebviewWindow(CONSOLE_LABEL, { ...CONSOLE_OPTIONS }));
		} catch (e) {
			// Refused when the label is open already (opened where this page did not see it).
			await this.find();
			const found = this.handle as WindowHandle | null;
			if (found) await found.setFocus().catch(() => {});
			else console.error('The console window could not be created:', e);
		}
	}

	#keep(handle: WindowHandle): void {
		if (this.#disposed) return;
		this.handle = handle;
		this.#unlisten = handle.onceDestroyed(() => {
			if (this.handle === handle) this.handle = null;
		});
		this.#unlisten.catch((e) => console.error('The console window cannot be followed:', e));
	}

	/** Stops following the window when the page goes. */
	dispose(): void {
		this.#disposed = true;
		void this.#unlisten?.then((unlisten) => unlisten()).catch(() => {});
	}
}

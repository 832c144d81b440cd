// Window operations ("plugin:window|..."). Without a label a command acts on the calling
// page's own window. Both windows are frameless: a page marks its title strip with
// DRAG_REGION_ATTRIBUTE and the shell's page script moves the window when it is pressed
// (a double click toggles maximize).
import { invoke } from './core';
import { listen, type UnlistenFn } from './event';

/** Put this attribute on the element itself (not on its buttons) to make it a drag strip. */
export const DRAG_REGION_ATTRIBUTE = 'data-veltrano-drag-region';
/** Sent to a window's own listeners when its size changes: {width, height} in pixels. */
export const RESIZED_EVENT = 'veltrano://resize';
/** Sent to every listener when a window has been destroyed: {label}. */
export const DESTROYED_EVENT = 'veltrano://destroyed';
/**
 * Sent to a window's own listeners when it is asked to close ({label}); while its page listens,
 * the host holds the close for a few seconds, until the page closes the window again.
 */
export const CLOSE_REQUESTED_EVENT = 'veltrano://close-requested';

export interface PhysicalSize {
	width: number;
	height: number;
}

export type ProgressStatus = 'none' | 'normal' | 'indeterminate' | 'paused' | 'error';

export class WindowHandle {
	/** Undefined for the calling page's own window. */
	constructor(readonly label?: string) {}

	private call<T>(command: string, args: Record<string, unknown> = {}): Promise<T> {
		return invoke<T>(`plugin:window|${command}`, this.label === undefined ? args : { label: this.label, ...args });
	}

	minimize(): Promise<void> {
		return this.call('minimize');
	}
	maximize(): Promise<void> {
		return this.call('maximize');
	}
	unmaximize(): Promise<void> {
		return this.call('unmaximize');
	}
	toggleMaximize(): Promise<void> {
		return this.call('internal_toggle_maximize');
	}
	close(): Promise<void> {
		return this.call('close');
	}
	isMaximized(): Promise<boolean> {
		return this.call('is_maximized');
	}
	isMinimized(): Promise<boolean> {
		return this.call('is_minimized');
	}
	isFocused(): Promise<boolean> {
		return this.call('is_focused');
	}
	isDecorated(): Promise<boolean> {
		return this.call('is_decorated');
	}
	title(): Promise<string> {
		return this.call('title');
	}
	setFocus(): Promise<void> {
		return this.call('set_focus');
	}
	/** Task-bar progress; `progress` from 0 to 100. */
	setProgressBar(state: { status?: ProgressStatus; progress?: number }): Promise<void> {
		return this.call('set_progress_bar', state);
	}
	startDragging(): Promise<void> {
		return this.call('start_dragging');
	}
	innerSize(): Promise<PhysicalSize> {
		return this.call('inner_size');
	}
	scaleFactor(): Promise<number> {
		return this.call('scale_factor');
	}

	/** The calling window's size changes (only a page's own window reports to it). */
	onResized(handler: (size: PhysicalSize) => void): Promise<UnlistenFn> {
		return listen<PhysicalSize>(RESIZED_EVENT, (e) => handler(e.payload));
	}

	/** The calling window is asked to close; the close waits until the page calls `close` again. */
	onCloseRequested(handler: () => void): Promise<UnlistenFn> {
		return listen(CLOSE_REQUESTED_EVENT, () => handler());
	}

	/** Once, when the window of this handle's label has been destroyed. */
	async onceDestroyed(handler: () => void): Promise<UnlistenFn> {
		const label = this.label;
		let done = false;
		const unlisten = await listen<{ label: string }>(DESTROYED_EVENT, (e) => {
			if (done || e.payload?.label !== label) return;
			done = true;
			handler();
			unlisten().catch(() => {});
		});
		return unlisten;
	}
}

/** The calling page's own window. */
export function currentWindow(): WindowHandle {
	return new WindowHandle();
}

/** Another window, by its label ("main", "console"). */
export function windowByLabel(label: string): WindowHandle {
	return new WindowHandle(label);
}

export function allWindowLabels(): Promise<string[]> {
	return invoke<string[]>('plugin:window|get_all_windows', {});
}

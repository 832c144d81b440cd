import { vi } from 'vitest';

// What the page's component tests need of a browser beyond the DOM emulation: modal dialogs and
// the animations of transitions.
export function emulateBrowser(): void {
	const dialog = HTMLDialogElement.prototype as HTMLDialogElement & { showModal?: () => void; close?: () => void };
	dialog.showModal = function (this: HTMLDialogElement) {
		this.setAttribute('open', '');
	};
	dialog.close = function (this: HTMLDialogElement) {
		this.removeAttribute('open');
	};
	const element = Element.prototype as unknown as { animate?: () => unknown };
	element.animate ??= function () {
		const animation = {
			onfinish: null as null | (() => void),
			cancel() {},
			finished: Promise.resolve(),
			currentTime: 0,
			playState: 'finished'
		};
		queueMicrotask(() => animation.onfinish?.());
		return animation;
	};
}

/**
 * The transitions that play from now on (after emulateBrowser), in order: what played, named by
 * `name` of the animated element, and for how long. Svelte's zero-length set-up steps are left out.
 */
export function recordTransitions(name: (element: Element) => string | null): { shown: string | null; duration: number }[] {
	const played: { shown: string | null; duration: number }[] = [];
	const animate = Element.prototype.animate;
	vi.spyOn(Element.prototype, 'animate').mockImplementation(function (this: Element, keyframes, options) {
		const duration = typeof options === 'number' ? options : Number(options?.duration ?? 0);
		if (duration > 0) played.push({ shown: name(this), duration });
		return animate.call(this, keyframes, options);
	});
	return played;
}

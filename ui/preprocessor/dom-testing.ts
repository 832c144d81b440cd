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

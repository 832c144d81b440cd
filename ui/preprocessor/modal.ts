// The page's dialogs are found by their element ids.

export function openModal(id: string): void {
	const dialog = document.getElementById(id);
	if (dialog instanceof HTMLDialogElement && !dialog.open) dialog.showModal();
}

export function closeModal(id: string): void {
	const dialog = document.getElementById(id);
	if (dialog instanceof HTMLDialogElement && dialog.open) dialog.close();
}

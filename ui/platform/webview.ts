// Web-view windows ("plugin:webview|..."): open a second window on one of the program's pages.
import { invoke } from './core';
import { WindowHandle } from './window';

export interface WebviewWindowOptions {
	title?: string;
	/** false: no system title bar or frame; the page draws its own. */
	decorations?: boolean;
	/** A route of the program's pages, e.g. "/console". */
	url?: string;
	width?: number;
	height?: number;
	resizable?: boolean;
}

export interface WebviewInfo {
	label: string;
	windowLabel: string;
}

/** Opens the window; rejects when a window with this label is already open. */
export async function createWebviewWindow(label: string, options: WebviewWindowOptions = {}): Promise<WindowHandle> {
	await invoke<void>('plugin:webview|create_webview_window', { label, ...options });
	return new WindowHandle(label);
}

export function getAllWebviews(): Promise<WebviewInfo[]> {
	return invoke<WebviewInfo[]>('plugin:webview|get_all_webviews', {});
}

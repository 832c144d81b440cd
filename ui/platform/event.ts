import { Channel, invoke } from './core';

export interface HostEvent<T> {
	event: string;
	id: number;
	payload: T;
}

export type UnlistenFn = () => Promise<void>;

/**
 * Subscribes this page to an event from the host. The host delivers each emission over a
 * channel as {event, id, payload}.
 */
export async function listen<T>(event: string, handler: (e: HostEvent<T>) => void): Promise<UnlistenFn> {
	const channel = new Channel<HostEvent<T>>(handler);
	const eventId = await invoke<number>('plugin:event|listen', { event, handler: channel.id });
	return () => invoke<void>('plugin:event|unlisten', { event, eventId });
}

export function emit(event: string, payload?: unknown): Promise<void> {
	return invoke<void>('plugin:event|emit', { event, payload });
}

export function emitTo(target: string, event: string, payload?: unknown): Promise<void> {
	return invoke<void>('plugin:event|emit_to', { target, event, payload });
}

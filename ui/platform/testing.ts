// A stand-in bridge for page tests: commands are answered by plain functions.
import { flushSync } from 'svelte';
import type { Bridge } from './core';
import './probe';

/** Lets the fake bridge's pending answers arrive, then applies what they changed. */
export async function settleAndFlush(): Promise<void> {
	for (let i = 0; i < 20; i++) await Promise.resolve();
	flushSync();
}

export type Handler = (args: Record<string, any>) => unknown | Promise<unknown>;

export interface FakeBridge extends Bridge {
	handlers: Map<string, Handler>;
	calls: { cmd: string; args: Record<string, any> }[];
	/** Sends a message to a channel the page registered, as the host would. */
	send(channelId: number, message: unknown): void;
	channels: Map<number, (m: unknown) => void>;
}

export function installFakeBridge(
	handlers: Record<string, Handler> = {},
	os = { type: 'linux', sep: '/' },
	automation = false
): FakeBridge {
	const map = new Map(Object.entries(handlers));
	const channels = new Map<number, (m: unknown) => void>();
	let nextChannel = 1;
	const fake: FakeBridge = {
		handlers: map,
		calls: [],
		channels,
		os,
		automation,
		async invoke(cmd, args = {}) {
			fake.calls.push({ cmd, args: args as Record<string, any> });
			const h = map.get(cmd);
			if (!h) throw `Command ${cmd} not found`;
			return await h(args as Record<string, any>);
		},
		channel(onMessage) {
			const id = nextChannel++;
			channels.set(id, onMessage);
			return { id };
		},
		send(id, message) {
			channels.get(id)?.(message);
		}
	};
	globalThis.__VELTRANO_BRIDGE__ = fake;
	return fake;
}

export function removeFakeBridge(): void {
	globalThis.__VELTRANO_BRIDGE__ = undefined;
	globalThis.__veltranoProbe = undefined;
}

// The pages' only door to the host: the bridge object that the shell injects into every page of
// its private scheme. Host commands have plain names ("log"); platform commands are
// "plugin:<group>|<command>" and are admitted by the permission table.

export interface OsInfo {
	type: string;
	sep: string;
	[key: string]: unknown;
}

export interface Bridge {
	invoke(cmd: string, args?: Record<string, unknown>): Promise<unknown>;
	/** Registers a callback the host may call any number of times; its id travels in command args. */
	channel(onMessage: (message: unknown) => void): { id: number };
	readonly os: OsInfo;
	/** True only when the program runs under the test driver (`--automation`). */
	readonly automation?: boolean;
}

declare global {
	interface Window {
		__VELTRANO_BRIDGE__?: Bridge;
	}
	// eslint-disable-next-line no-var
	var __VELTRANO_BRIDGE__: Bridge | undefined;
}

function bridge(): Bridge {
	const b = globalThis.__VELTRANO_BRIDGE__;
	if (!b) throw new Error('The platform bridge is not available in this page');
	return b;
}

/** Calls a host or platform command; rejects with the host's error text. */
export function invoke<T = unknown>(cmd: string, args: Record<string, unknown> = {}): Promise<T> {
	try {
		return bridge().invoke(cmd, args) as Promise<T>;
	} catch (e) {
		return Promise.reject(e instanceof Error ? e.message : String(e));
	}
}

/** A channel from the host to this page; pass `channel.id` as the command argument. */
export class Channel<T = unknown> {
	readonly id: number;
	onmessage: (message: T) => void;

	constructor(onmessage: (message: T) => void = () => {}) {
		this.onmessage = onmessage;
		this.id = bridge().channel((m) => this.onmessage(m as T)).id;
	}

	toJSON(): number {
		return this.id;
	}
}

/** The platform's facts handed to every page at start. */
export function osInfo(): OsInfo {
	return bridge().os;
}

/** The platform's path separator ("/" here); never hard-code one. */
export function sep(): string {
	return bridge().os.sep;
}

/** Whether the program runs under the test driver; the automation probe exists only then. */
export function automationEnabled(): boolean {
	return globalThis.__VELTRANO_BRIDGE__?.automation === true;
}

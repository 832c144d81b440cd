// Process control ("plugin:shell|..."): start a program shipped beside the executable, follow it,
// kill it; open an address with the desktop's default handler.
import { Channel, invoke } from './core';

export interface TerminatedPayload {
	code: number | null;
	signal: number | null;
}

export type CommandEvent =
	| { event: 'Stdout'; payload: string }
	| { event: 'Stderr'; payload: string }
	| { event: 'Error'; payload: string }
	| { event: 'Terminated'; payload: TerminatedPayload };

export interface SpawnOptions {
	cwd?: string;
	/** true for a program shipped beside the executable ("binaries/<name>"). */
	sidecar?: boolean;
}

/** Starts the program; answers its process id. Events arrive over `onEvent`, one by one, in order. */
export function spawn(program: string, args: string[], options: SpawnOptions, onEvent: (e: CommandEvent) => void): Promise<number> {
	// The host sends the events in batches (arrays), Terminated last. Each event is handed over on
	// its own: a handler that fails on one is logged and still gets the rest, Terminated included.
	const channel = new Channel<CommandEvent[]>((batch) => {
		for (const e of batch) {
			try {
				onEvent(e);
			} catch (err) {
				console.error(`The ${e.event} event of ${program} could not be handled:`, err);
			}
		}
	});
	return invoke<number>('plugin:shell|spawn', { program, args, options, onEvent: channel.id });
}

export function kill(pid: number): Promise<void> {
	return invoke<void>('plugin:shell|kill', { cmd: 'killChild', pid });
}

export function open(address: string): Promise<void> {
	return invoke<void>('plugin:shell|open', { path: address });
}

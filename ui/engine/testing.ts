// Test support for the runs: the active project and a fake of the platform's file, path, process
// and log commands, over the fake bridge.
import { installFakeBridge, type FakeBridge } from '$platform/testing';
import defaultTree from './fixtures/default-tree.json';
import { projectStore, type SerializedTree } from './project';

export function resetProject(): void {
	projectStore.active = {
		name: 'Untitled Project',
		data: {
			tree: {},
			preprocessor: { accuracy: '1', binary: 'Qlion6', parametric: { enabled: false, processes: 1 } },
			postprocessor: []
		}
	};
	projectStore.activePath = null;
}

export function setAccuracy(accuracy: string): void {
	projectStore.active!.data.preprocessor.accuracy = accuracy;
}

/** The default set-up with some entries changed. */
export function tree(changes: Record<string, string | number | boolean> = {}): SerializedTree {
	const t: SerializedTree = { ...defaultTree };
	for (const [k, v] of Object.entries(changes)) {
		if (!(k in t)) throw new Error(`no key ${k}`);
		t[k] = typeof v === 'number' && t[k].startsWith('[') ? `[${v},${v},1]` : String(v);
	}
	return t;
}


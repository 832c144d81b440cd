import { afterEach, describe, expect, it } from 'vitest';
import { message, open, save } from './dialog';
import { installProbe, provideProbe } from './probe';
import { installFakeBridge, removeFakeBridge } from './testing';

describe('automation probe', () => {
	afterEach(removeFakeBridge);

	it('is absent unless the program runs under the driver', () => {
		installFakeBridge();
		expect(installProbe()).toBeUndefined();
		provideProbe({ frames: () => 3 });
		expect(globalThis.__veltranoProbe).toBeUndefined();
	});

	it('keeps each part its own members and restores the empty answer when the part goes', () => {
		installFakeBridge({}, undefined, true);
		const undoScene = provideProbe({ scene: () => 'scene', frames: () => 7 });
		provideProbe({ charts: () => [{ kind: 'TopPlot', option: {}, finished: 1 }] });
		const probe = globalThis.__veltranoProbe!;
		expect([probe.scene(), probe.frames(), probe.charts().length]).toEqual(['scene', 7, 1]);
		undoScene();
		expect([probe.scene(), probe.frames(), probe.charts().length]).toEqual([null, 0, 1]);
	});

	it('answers dialogs from its queue under the driver, and cancels once the queue is empty', async () => {
		const fake = installFakeBridge({}, undefined, true);
		installProbe()!.dialogs.answers.push('/tmp/a.vtproj');
		expect(await save({ title: 'Save' })).toBe('/tmp/a.vtproj');
		expect(await open({})).toBeNull();
		await message('Broken', { kind: 'error' });
		expect(globalThis.__veltranoProbe!.dialogs.calls.map((c) => c.cmd)).toEqual([
			'plugin:dialog|save',
			'plugin:dialog|open',
			'plugin:dialog|message'
		]);
		expect(fake.calls).toEqual([]);
	});
});

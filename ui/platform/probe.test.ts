import { afterEach, describe, expect, it } from 'vitest';
import { confirm, message, open, save } from './dialog';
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

	it('sends every dialog call to the host once the test asks for the native dialogs, still recording it', async () => {
		const fake = installFakeBridge(
			{
				'plugin:dialog|save': () => '/home/u/b.vtproj',
				'plugin:dialog|open': () => null,
				'plugin:dialog|message': () => null,
				'plugin:dialog|confirm': () => true
			},
			undefined,
			true
		);
		const probe = installProbe()!;
		probe.dialogs.answers.push('/tmp/queued.vtproj');
		probe.dialogs.passThrough = true;
		expect(await save({ title: 'Save' })).toBe('/home/u/b.vtproj');
		expect(await open({ filters: [{ name: 'Project', extensions: ['vtproj'] }] })).toBeNull();
		await message('Broken', { kind: 'error' });
		expect(await confirm('Sure?')).toBe(true);
		const sent = fake.calls.map((c) => [c.cmd, c.args]);
		expect(sent).toEqual([
			['plugin:dialog|save', { options: { title: 'Save' } }],
			['plugin:dialog|open', { options: { filters: [{ name: 'Project', extensions: ['vtproj'] }] } }],
			['plugin:dialog|message', { message: 'Broken', options: { kind: 'error' } }],
			['plugin:dialog|confirm', { message: 'Sure?', options: {} }]
		]);
		expect(probe.dialogs.calls.map((c) => [c.cmd, c.args])).toEqual(sent);
		expect(probe.dialogs.answers).toEqual(['/tmp/queued.vtproj']);
	});
});

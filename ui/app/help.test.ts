import { describe, expect, it, vi } from 'vitest';
import type { MessageDialogOptions } from '$platform/dialog';
import { HELP_LINKS, HelpMenuActions, LATEST_RELEASE_URL, REPOSITORY_PAGE, checkForUpdates, isOtherVersion, notOpenedText, releasePage } from './help';

/** A platform whose open fails with `openFails` (the system has no program for addresses). */
function service(answer: () => Promise<unknown>, openFails?: string) {
	const asked: string[] = [];
	const opened: string[] = [];
	const messages: { text: string; options: MessageDialogOptions }[] = [];
	return {
		asked,
		opened,
		messages,
		platform: {
			getJson: async (url: string) => (asked.push(url), answer()),
			openAddress: async (url: string) => {
				opened.push(url);
				if (openFails !== undefined) throw openFails;
			},
			message: async (text: string, options: MessageDialogOptions) => void messages.push({ text, options })
		}
	};
}

describe('help links and the update check', () => {
	it('builds the addresses from the repository page and the REST interface', () => {
		expect(HELP_LINKS).toEqual({
			feedback: `${REPOSITORY_PAGE}/issues`,
			tips: `${REPOSITORY_PAGE}/wiki`,
			releases: `${REPOSITORY_PAGE}/releases`
		});
		expect(LATEST_RELEASE_URL).toMatch(/^https:\/\/[^/]+\/repos\/[^/]+\/[^/]+\/releases\/latest$/);
	});

	it.each([
		['0.0.0', '0.0.0', false],
		['v0.0.0', '0.0.0', false],
		['0.0.0', 'v0.0.0', false],
		['v0.1.0', '0.0.0', true],
		['0.0.0-rc1', '0.0.0', true],
		['vv0.0.0', '0.0.0', true]
	])('tag %s against version %s: another version %s', (tag, version, other) => {
		expect(isOtherVersion(tag, version)).toBe(other);
	});

	it('opens the release page of another version, with the tag encoded', async () => {
		const s = service(async () => ({ tag_name: 'v1.0 beta/../x?y#z' }));
		expect(await checkForUpdates('0.0.0', s.platform)).toBe('v1.0 beta/../x?y#z');
		expect(s.asked).toEqual([LATEST_RELEASE_URL]);
		expect(s.opened).toEqual([`${REPOSITORY_PAGE}/releases/tag/v1.0%20beta%2F..%2Fx%3Fy%23z`]);
		expect(releasePage('v0.2.0')).toBe(`${REPOSITORY_PAGE}/releases/tag/v0.2.0`);
	});

	it.each([
		['the same version', async () => ({ tag_name: 'v0.0.0' }), 'v0.0.0'],
		['an answer without tag_name', async () => ({ message: 'Not Found' }), null],
		['a tag that is no text', async () => ({ tag_name: 7 }), null],
		['an answer that is not an object', async () => null, null],
		['a failed request', async () => Promise.reject(new TypeError('Load failed')), null],
		['an answer that is not JSON', async () => Promise.reject(new SyntaxError('JSON Parse error')), null]
	])('opens nothing for %s', async (_, answer, result) => {
		const s = service(answer);
		expect(await checkForUpdates('0.0.0', s.platform)).toBe(result);
		expect(s.opened).toEqual([]);
	});
});

describe('Help menu', () => {
	function menu(answer: () => Promise<unknown>, version = '0.0.0', openFails?: string) {
		const s = service(answer, openFails);
		let closed = 0;
		const actions = new HelpMenuActions(s.platform, () => version, () => closed++);
		return { ...s, actions, closed: () => closed };
	}

	it('opens each page in the system browser and closes the menu; nothing is asked of the service', () => {
		const m = menu(async () => ({}));
		m.actions.feedback();
		m.actions.tips();
		m.actions.releases();
		expect(m.opened).toEqual([HELP_LINKS.feedback, HELP_LINKS.tips, HELP_LINKS.releases]);
		expect(m.closed()).toBe(3);
		expect(m.asked).toEqual([]);
	});

	it.each([
		['Leave feedback', (m: HelpMenuActions) => m.feedback(), HELP_LINKS.feedback],
		['Tips & tricks', (m: HelpMenuActions) => m.tips(), HELP_LINKS.tips],
		['Releases', (m: HelpMenuActions) => m.releases(), HELP_LINKS.releases],
		['Check for updates', (m: HelpMenuActions) => m.checkForUpdates(), releasePage('v0.1.0')]
	])('says in a message box that %s could not open its address, and shows the address', async (title, choose, address) => {
		const m = menu(async () => ({ tag_name: 'v0.1.0' }), '0.0.0', 'failed to open: no program for the address');
		await choose(m.actions);
		await vi.waitFor(() => expect(m.messages).toHaveLength(1));
		expect(m.messages[0]).toEqual({ text: notOpenedText(address), options: { title, kind: 'error' } });
		expect(m.messages[0].text).toContain(`\n${address}`);
		expect([m.opened, m.closed()]).toEqual([[address], 1]);
	});

	it('shows no message box for an address that opened', async () => {
		const m = menu(async () => ({ tag_name: 'v0.1.0' }));
		m.actions.tips();
		await m.actions.checkForUpdates();
		await Promise.resolve();
		expect(m.messages).toEqual([]);
	});

	it('closes the menu after a check that read a tag, and leaves it open after a failed one', async () => {
		const same = menu(async () => ({ tag_name: 'v0.0.0' }));
		await same.actions.checkForUpdates();
		expect([same.opened, same.closed()]).toEqual([[], 1]);

		const newer = menu(async () => ({ tag_name: 'v0.1.0' }));
		await newer.actions.checkForUpdates();
		expect([newer.opened, newer.closed()]).toEqual([[releasePage('v0.1.0')], 1]);

		const failed = menu(() => Promise.reject(new TypeError('Load failed')));
		await failed.actions.checkForUpdates();
		expect([failed.opened, failed.closed()]).toEqual([[], 0]);
	});

	it('compares with the version text known at the click ("X.X.X" before the version query answered)', async () => {
		const m = menu(async () => ({ tag_name: '0.0.0' }), 'X.X.X');
		await m.actions.checkForUpdates();
		expect(m.opened).toEqual([releasePage('0.0.0')]);
	});
});

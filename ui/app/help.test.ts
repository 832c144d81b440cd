import { describe, expect, it } from 'vitest';
import { HELP_LINKS, LATEST_RELEASE_URL, REPOSITORY_PAGE, checkForUpdates, isOtherVersion, releasePage } from './help';

function service(answer: () => Promise<unknown>) {
	const asked: string[] = [];
	const opened: string[] = [];
	return {
		asked,
		opened,
		platform: {
			getJson: async (url: string) => (asked.push(url), answer()),
			openAddress: async (url: string) => void opened.push(url)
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

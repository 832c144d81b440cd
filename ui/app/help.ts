// The Help menu's addresses and the update check. The addresses are compiled in; nothing here
// runs by itself: the check asks the code-hosting service only when the user chooses it.
import type { MessageDialogOptions } from '$platform/dialog';

/** The product's repository page. */
export const REPOSITORY_PAGE = 'https://github.com/veltrano/veltrano';
/** The code-hosting service's REST interface, and the account and repository there. */
export const REST_API = 'https://api.github.com';
export const REPOSITORY_ACCOUNT = 'veltrano';
export const REPOSITORY_NAME = 'veltrano';

export const HELP_LINKS = {
	feedback: `${REPOSITORY_PAGE}/issues`,
	tips: `${REPOSITORY_PAGE}/wiki`,
	releases: `${REPOSITORY_PAGE}/releases`
} as const;

export const LATEST_RELEASE_URL = `${REST_API}/repos/${REPOSITORY_ACCOUNT}/${REPOSITORY_NAME}/releases/latest`;

/** The page of one release; the tag is encoded, so no tag text can change the address's path. */
export function releasePage(tag: string): string {
	return `${REPOSITORY_PAGE}/releases/tag/${encodeURIComponent(tag)}`;
}

/** A version text without the leading "v" that release tags often carry. */
function bareVersion(text: string): string {
	return text.startsWith('v') ? text.slice(1) : text;
}

/** Whether a release with `tag` is another version than the running one (equal texts, "v" aside). */
export function isOtherVersion(tag: string, version: string): boolean {
	return bareVersion(tag) !== bareVersion(version);
}

export interface UpdateCheckPlatform {
	/** A GET request whose answer is read as JSON; rejects when either fails. */
	getJson(url: string): Promise<unknown>;
	/** Opens the address in the system browser. */
	openAddress(url: string): Promise<void>;
	/** The native message box. */
	message(text: string, options: MessageDialogOptions): Promise<void>;
}

/** What the message box says when the system could not open an address; the address can be copied from it. */
export function notOpenedText(address: string): string {
	return `The address could not be opened in a web browser:\n\n${address}`;
}

/**
 * Opens the address in the system browser; where the system has none to open it, a message box
 * titled `title` says so and shows the address.
 */
function openOrSay(platform: UpdateCheckPlatform, address: string, title: string): Promise<void> {
	return platform.openAddress(address).catch(() => platform.message(notOpenedText(address), { title, kind: 'error' }).catch(() => {}));
}

/**
 * Asks for the latest release and opens its page when it is another version. Answers the tag
 * read, or null when the request failed or the answer had no `tag_name` (then nothing opens).
 */
export async function checkForUpdates(version: string, platform: UpdateCheckPlatform): Promise<string | null> {
	let answer: unknown;
	try {
		answer = await platform.getJson(LATEST_RELEASE_URL);
	} catch {
		return null;
	}
	const tag = answer !== null && typeof answer === 'object' ? (answer as { tag_name?: unknown }).tag_name : undefined;
	if (typeof tag !== 'string' || tag === '') return null;
	if (isOtherVersion(tag, version)) await openOrSay(platform, releasePage(tag), 'Check for updates');
	return tag;
}

/** The page's GET request, read as JSON. */
export async function fetchJson(url: string): Promise<unknown> {
	const response = await fetch(url, { headers: { Accept: 'application/json' } });
	return await response.json();
}

/** The Help menu's entries: each opens its page in the system browser and closes the menu. */
export class HelpMenuActions {
	constructor(
		private readonly platform: UpdateCheckPlatform,
		/** The running version's text, as the layout knows it at the time of the click. */
		private readonly version: () => string,
		private readonly closeMenu: () => void
	) {}

	#open(address: string, title: string): void {
		void openOrSay(this.platform, address, title);
		this.closeMenu();
	}

	feedback(): void {
		this.#open(HELP_LINKS.feedback, 'Leave feedback');
	}

	tips(): void {
		this.#open(HELP_LINKS.tips, 'Tips & tricks');
	}

	releases(): void {
		this.#open(HELP_LINKS.releases, 'Releases');
	}

	/** A check that read no tag leaves the menu open, as after any other click inside it. */
	async checkForUpdates(): Promise<void> {
		if ((await checkForUpdates(this.version(), this.platform)) !== null) this.closeMenu();
	}
}

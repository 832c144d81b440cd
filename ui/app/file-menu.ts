// The File menu's project operations over the native dialogs. A failed open or save is shown in a
// message box, so a save that did not happen never passes for one that did; the project stays as
// the store left it.
import { PROJECT_EXTENSION, errorText } from '$model';
import type { DialogFilter, MessageDialogOptions, OpenDialogOptions, SaveDialogOptions } from '$platform/dialog';

export const PROJECT_FILTERS: DialogFilter[] = [{ name: 'Project', extensions: [PROJECT_EXTENSION] }];

export interface ProjectOperations {
	'new'(): Promise<void>;
	load(path: string): Promise<void>;
	save(): Promise<void>;
	saveAs(path: string): Promise<void>;
}

export interface FileMenuPlatform {
	open(options: OpenDialogOptions): Promise<string | string[] | null>;
	save(options: SaveDialogOptions): Promise<string | null>;
	message(text: string, options: MessageDialogOptions): Promise<void>;
	documentDir(): Promise<string>;
	/** The platform's path separator. */
	sep(): string;
}

/** Shown when New, Open or Save As is chosen while a run or sweep is under way. */
export const RUN_UNDER_WAY_NEW = 'A simulation is running. Stop it or let it end before you start a new project.';
export const RUN_UNDER_WAY_OPEN = 'A simulation is running. Stop it or let it end before you open another project.';
export const RUN_UNDER_WAY_SAVE_AS = 'A simulation is running. Stop it or let it end before you save the project under another name.';

export class FileMenuActions {
	constructor(
		private readonly store: ProjectOperations,
		private readonly platform: FileMenuPlatform,
		/** Closes the File menu. */
		private readonly closeMenu: () => void,
		/**
		 * Whether a single run or a sweep is under way. A run records itself in the project it
		 * started in and saves it, so that project stays the open one until its runs have ended.
		 */
		private readonly runsUnderWay: () => boolean = () => false
	) {}

	/** Refuses the action with a message box while runs are under way; nothing changes. */
	#refusedDuringRuns(title: string, text: string): Promise<void> | null {
		if (!this.runsUnderWay()) return null;
		return this.platform.message(text, { title, kind: 'warning' }).catch(() => {});
	}

	/**
	 * Where both dialogs start; without it they start where the platform chooses. It ends with the
	 * separator, so that the dialog takes it as a folder even where it does not exist (the dialog
	 * then starts in the home folder) and never proposes its last part as a file name.
	 */
	async #startFolder(): Promise<string | undefined> {
		let folder: string;
		try {
			folder = await this.platform.documentDir();
		} catch {
			return undefined;
		}
		if (!folder) return undefined;
		const sep = this.platform.sep();
		return folder.endsWith(sep) ? folder : folder + sep;
	}

	#report(title: string, e: unknown): Promise<void> {
		return this.platform.message(errorText(e), { title, kind: 'error' }).catch(() => {});
	}

	newProject(): Promise<void> {
		this.closeMenu();
		return this.#refusedDuringRuns('New project', RUN_UNDER_WAY_NEW) ?? this.store.new().catch((e) => this.#report('New project', e));
	}

	async openProject(): Promise<void> {
		this.closeMenu();
		const refused = this.#refusedDuringRuns('Open project', RUN_UNDER_WAY_OPEN);
		if (refused) return refused;
		const defaultPath = await this.#startFolder();
		let answer: string | string[] | null;
		try {
			answer = await this.platform.open({ title: 'Open project', multiple: false, filters: PROJECT_FILTERS, defaultPath });
		} catch (e) {
			return this.#report('Open project', e);
		}
		// Cancelled, or several files where one was asked for.
		if (typeof answer !== 'string' || answer === '') return;
		// A run may have been started while the dialog was open.
		const refusedNow = this.#refusedDuringRuns('Open project', RUN_UNDER_WAY_OPEN);
		if (refusedNow) return refusedNow;
		await this.store.load(answer).catch((e) => this.#report('Could not open the project', e));
	}

	saveProject(): Promise<void> {
		this.closeMenu();
		return this.store.save().catch((e) => this.#report('Could not save the project', e));
	}

	/** Resolves once the save has ended; a cancelled dialog leaves the menu open. */
	async saveProjectAs(): Promise<void> {
		// A run records itself under the project's name and file, which Save As would change under it.
		const refused = this.#refusedDuringRuns('Save project as', RUN_UNDER_WAY_SAVE_AS);
		if (refused) {
			this.closeMenu();
			return refused;
		}
		const defaultPath = await this.#startFolder();
		let answer: string | null;
		try {
			answer = await this.platform.save({ title: 'Save project as', filters: PROJECT_FILTERS, defaultPath });
		} catch (e) {
			return this.#report('Save project as', e);
		}
		if (typeof answer !== 'string' || answer === '') return;
		// A run may have been started while the dialog was open.
		const refusedNow = this.#refusedDuringRuns('Save project as', RUN_UNDER_WAY_SAVE_AS);
		if (refusedNow) {
			this.closeMenu();
			return refusedNow;
		}
		const saved = this.store.saveAs(answer).catch((e) => this.#report('Could not save the project', e));
		this.closeMenu();
		await saved;
	}
}

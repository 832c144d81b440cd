// Prepares the scene's programs before its first frame, one at a time, so the page keeps
// answering meanwhile. Each object's program is linked in a task of its own, in the background
// where the web view can (`compileAsync`), but a software GL builds the machine code of each shader at its first draw,
// and the first frame would hold the page for all of them at once (seconds). So every drawn object
// is drawn once alone, into one pixel of the canvas, each in its own task, and then the shadow
// maps are drawn; after that the first whole frame costs no more than any other.

/** What this needs of three.js's Object3D. */
export interface PreparedObject {
	visible: boolean;
	material?: unknown;
	isMesh?: boolean;
	isLine?: boolean;
	isPoints?: boolean;
	isSprite?: boolean;
}

export interface PrepareHooks<O extends PreparedObject> {
	/** Links the programs of one object, in the background where the platform allows it. */
	compile(object: O): Promise<unknown>;
	/** The scene's objects that are drawn now. */
	drawn(): O[];
	/** How many shadow maps the scene has (one per cascade). */
	shadowMaps(): number;
	/** Draws the scene as it stands into one pixel of the canvas, and the shadow map `shadow` if given. */
	drawPixel(shadow: number | null): void;
	/** Lets the page answer what waits (one task). */
	pause(): Promise<void>;
	/** Whether the view went away meanwhile. */
	stopped(): boolean;
}

/** Objects the renderer draws with a program of their own. */
export function isDrawn(o: PreparedObject): boolean {
	return !!o.material && !!(o.isMesh || o.isLine || o.isPoints || o.isSprite);
}

/**
 * Links and draws each object alone, then everything with one shadow map at a time, each in its own task. Answers
 * false if the view went away before it ended. Between hiding the others and showing them again
 * nothing awaits, so no frame of the view ever sees an object hidden by this.
 */
export async function prepareScene<O extends PreparedObject>(hooks: PrepareHooks<O>): Promise<boolean> {
	for (const object of hooks.drawn()) {
		await hooks.pause();
		if (hooks.stopped()) return false;
		await hooks.compile(object);
		await hooks.pause();
		if (hooks.stopped()) return false;
		if (!object.visible) continue;
		const others = hooks.drawn().filter((o) => o !== object && o.visible);
		for (const o of others) o.visible = false;
		try {
			hooks.drawPixel(null);
		} finally {
			for (const o of others) o.visible = true;
		}
	}
	for (let shadow = 0; shadow < hooks.shadowMaps(); shadow++) {
		await hooks.pause();
		if (hooks.stopped()) return false;
		hooks.drawPixel(shadow);
	}
	return true;
}

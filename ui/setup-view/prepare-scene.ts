// Prepares the scene's programs before its first frame in slices, so the page keeps answering
// meanwhile and yet waits for nothing it need not. First the sky's lighting is made, in a step of
// its own (else the first link that reads it makes it, and the page waits for both in one task);
// then every object's program is linked (where the web view links in the background, these only
// start the links); objects with the same program share one link. Then the shadow maps are drawn,
// one at a time. A software GL builds the machine code of each shader at its first draw, and the
// first frame would hold the page for all of them at once, so one object of each program is drawn
// alone into one pixel of the canvas; after that the first whole frame costs no more than any
// other. The maps come before these draws: the code is built for the textures an object reads, and
// an object drawn alone before its maps exist has it built for the stand-ins, which the first frame
// and the next start then build again. Where an earlier start left the same programs in the GL's
// shader cache, the first draws are cheap and not made alone (only the links and the shadow maps
// are prepared then). The steps run back to back within one task until it has run `budgetMs`; only
// then does the page get its turn (on a warm shader cache the steps are short, and most share a
// task, so the frame comes no later than without the preparation; on a fresh one each long step
// has a task of its own). What each step costs: bench/ui/README.md.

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
	/**
	 * Makes what the programs read that is not theirs (the sky's lighting), before any link: in a
	 * step of its own rather than inside the link of the first program that reads it.
	 */
	environment?(): void;
	/** Starts the link of the programs of one object (a program linked before is not linked again). */
	compile(object: O): void;
	/**
	 * What an object's first draw builds (its program and the draw state the GL builds its code
	 * for), known after `compile`: of objects with the same answer only the first is drawn alone.
	 */
	drawKey(object: O): unknown;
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
	/** A clock in milliseconds (performance.now()). */
	now(): number;
	/**
	 * Asked once every program is linked: whether the GL already holds the machine code of these
	 * programs from an earlier start (its shader cache on disk), so that their first draws cost no
	 * more than any later one and are not drawn alone first.
	 */
	warm(): boolean;
}

/** How long the steps run back to back before the page gets its turn. */
export const PREPARE_SLICE_MS = 200;

/** Objects the renderer draws with a program of their own. */
export function isDrawn(o: PreparedObject): boolean {
	return !!o.material && !!(o.isMesh || o.isLine || o.isPoints || o.isSprite);
}

/**
 * Links every object's programs, draws everything with one shadow map at a time, then one object
 * of each program alone, in slices of `budgetMs`. Answers false if the view went away before
 * it ended. Between hiding the others and showing them again nothing awaits, so no frame of the
 * view ever sees an object hidden by this.
 */
export async function prepareScene<O extends PreparedObject>(hooks: PrepareHooks<O>, budgetMs = PREPARE_SLICE_MS): Promise<boolean> {
	let sliceStart = -Infinity;
	/** Before each step: the page's turn once the slice is used up; false once the view is gone. */
	const next = async () => {
		if (hooks.now() - sliceStart >= budgetMs) {
			await hooks.pause();
			sliceStart = hooks.now();
		}
		return !hooks.stopped();
	};
	if (hooks.environment) {
		if (!(await next())) return false;
		hooks.environment();
	}
	const objects = hooks.drawn();
	for (const object of objects) {
		if (!(await next())) return false;
		hooks.compile(object);
	}
	const warm = hooks.warm();
	for (let shadow = 0; shadow < hooks.shadowMaps(); shadow++) {
		if (!(await next())) return false;
		hooks.drawPixel(shadow);
	}
	const drawnKeys = new Set<unknown>();
	for (const object of warm ? [] : objects) {
		if (!object.visible) continue;
		const key = hooks.drawKey(object);
		if (drawnKeys.has(key)) continue;
		drawnKeys.add(key);
		if (!(await next())) return false;
		// hidden meanwhile (the page ran in the pause)
		if (!object.visible) {
			drawnKeys.delete(key);
			continue;
		}
		const others = hooks.drawn().filter((o) => o !== object && o.visible);
		for (const o of others) o.visible = false;
		try {
			hooks.drawPixel(null);
		} finally {
			for (const o of others) o.visible = true;
		}
	}
	return true;
}

/**
 * One short text for a set of programs on one GL (the programs' cache keys in any order, and the
 * GL's renderer and version): equal exactly when the same programs are built by the same GL.
 */
export function programSignature(keys: string[], gl: string): string {
	const text = [gl, ...[...keys].sort()].join('\n');
	// FNV-1a, 32 bits, twice over (forwards and backwards) for a 64-bit answer
	let a = 0x811c9dc5;
	let b = 0x811c9dc5;
	for (let i = 0; i < text.length; i++) {
		a = Math.imul(a ^ text.charCodeAt(i), 0x01000193);
		b = Math.imul(b ^ text.charCodeAt(text.length - 1 - i), 0x01000193);
	}
	return `${keys.length}:${(a >>> 0).toString(16)}${(b >>> 0).toString(16)}`;
}

// The part of the text renderer's API that the labels use (the package ships no types).
declare module 'troika-three-text' {
	import type { Mesh, Texture } from 'three';

	export class Text extends Mesh {
		text: string;
		font: string | null;
		fontSize: number;
		anchorX: number | 'left' | 'center' | 'right';
		anchorY: number | 'top' | 'top-baseline' | 'top-cap' | 'top-ex' | 'middle' | 'bottom-baseline' | 'bottom';
		/** The last typesetting's result: its glyphs' texture (shared by every text). */
		readonly textRenderInfo: { sdfTexture: Texture } | null;
		/** Typesets the text as it stands now, in a worker; `callback` once done (not called when nothing changed). */
		sync(callback?: () => void): void;
		dispose(): void;
	}
}

// When the cascades' shadow maps are drawn again. They hold only the block's shadow, seen along the
// light from cascades placed by the camera: a frame after the camera or the block changed draws
// them with it; a frame after only the canvas's size changed (a new projection, the same camera)
// draws with the maps as they are, which still fit it (each map was drawn with its own matrix), and
// the maps of the new cascades follow one per task after that frame, each without a frame; any
// other frame keeps them.

export type ShadowRefresh = 'with-frame' | 'after-frame' | 'none';

/** The camera's pose and the block (position, size, geometry, shown), and the camera's projection. */
export interface ShadowKeys {
	pose: string;
	projection: string;
}

export function shadowRefresh(drawn: ShadowKeys, now: ShadowKeys): ShadowRefresh {
	if (now.pose !== drawn.pose) return 'with-frame';
	if (now.projection !== drawn.projection) return 'after-frame';
	return 'none';
}

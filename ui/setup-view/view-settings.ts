// The fixed settings of the set-up scene: camera, sky, lights, shadows, ground and materials.
import type { Vec3 } from './scene-model';

export const CAMERA = { position: [12, 12, 12] as Vec3, fov: 50, near: 0.1, far: 2000 };

export const SKY = {
	scale: 1000,
	turbidity: 20,
	rayleigh: 0.57,
	mieCoefficient: 0.038,
	mieDirectionalG: 0,
	azimuth: 180,
	elevation: -5,
	cubeMapSize: 128
};

/** The shadow facility's directional light; each cascade's light gets intensity / π. */
export const SHADOWS = { cascades: 3, shadowMapSize: 2048, lightDirection: [1, -1, 1] as Vec3, lightIntensity: 0.1, lightColor: 'white' };

export const AMBIENT = { color: 'white', intensity: 1 };
export const SPOT = { color: 'white', intensity: 125, angle: Math.PI / 3, penumbra: 0, decay: 2, distance: 0 };

export const GROUND = { size: 1000, segments: 100, y: -0.1, color: 'dimgray', roughness: 0.9, metalness: 0.2 };

export const BLOCK_MATERIAL = { color: 'gray', roughness: 0.1, metalness: 0.5, opacity: 0.5 };
export const BLOCK_SEGMENTS = 100;

export const AXIS_WIDTH = 0.025;
export const BEAM_WIDTH = 0.015;
export const COLOURS = { xAxis: 'red', yAxis: 'blue', beam: 'lightgreen', marker: '#fe3d00' };

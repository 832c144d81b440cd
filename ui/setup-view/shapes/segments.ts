// Segment counts of the defect shapes.
export const SPHERE_SEGMENTS = { around: 32, poleToPole: 16 };
export const CIRCLE_SEGMENTS = 32;
export const MARKER_RADIUS = 0.025;
export const MARKER_LINE_WIDTH = 0.025;

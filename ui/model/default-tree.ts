// The default set-up tree as one table in tree order. Each row is a node; its depth places it
// under the nearest shallower row above it. Branches (depth 0) and groups are built collapsed and
// visible, groups indented; every number leaf may be swept.
import { BooleanParameter, NumberParameter, ParameterNode, SelectOption, SelectParameter } from './nodes.svelte';

const G = 'group';
const N = 'number';
const B = 'boolean';
const S = 'select';

type Row =
	| readonly [depth: number, kind: typeof G, name: string]
	| readonly [depth: number, kind: typeof N, name: string, identity: string | null, defaultValue: number]
	| readonly [depth: number, kind: typeof B, name: string, identity: string | null, defaultValue: boolean]
	| readonly [
			depth: number,
			kind: typeof S,
			name: string,
			identity: string | null,
			defaultValue: number,
			options: readonly (readonly [value: number, text: string])[]
	  ];

// prettier-ignore
const DEFAULT_TREE: readonly Row[] = [
	// Method branch
	[0, G, 'Method'],
	[1, G,   'Material'],
	[2, S,     'Symmetry', 'LISO', 2, [[2, 'Isotropic'], [4, 'Transversaly Isotropic'], [-2, 'Orthotropic']]],
	[2, N,     'Density', 'RHO', 0],
	[2, G,     'Metal Properties'],
	[3, N,       'Longitudinal Velocity', 'CP', 5900],
	[3, N,       'Transversal Velocity', 'CS', 3230],
	[3, N,       'Damping', 'DBA', 0],
	[2, G,     'Constants'],
	[3, N,       'C11', 'C11', 250],
	[3, N,       'C22', 'C22', 250],
	[3, N,       'C33', 'C33', 240],
	[3, N,       'C12', 'C12', 108],
	[3, N,       'C13', 'C13', 84],
	[3, N,       'C23', 'C23', 84],
	[3, N,       'C44', 'C44', 116],
	[3, N,       'C55', 'C55', 116],
	[3, N,       'C66', 'C66', 71],
	[2, G,     'Eulers'],
	[3, N,       'Phi', 'PHI', 0],
	[3, N,       'Theta', 'THETA', 0],
	[3, N,       'Psi', 'PSI', 0],
	[1, G,   'UT Technique'],
	[2, S,     'Probe Type', 'LS', 1, [[1, 'Pulse Echo'], [2, 'Tandem'], [2, 'TOFD'], [3, 'Separate']]],
	[2, S,     'Transmitter', null, 2, [[2, 'Contact'], [4, 'Immersion'], [-2, 'Phased Array']]],
	[2, S,     'Receiver', null, 2, [[2, 'Contact'], [4, 'Immersion'], [-2, 'Phased Array']]],
	[1, G,   'Calibration'],
	[2, S,     'Type', 'LCTY', 0, [[0, 'None'], [1, 'Side-drilled Hole'], [2, 'Flat-bottomed Hole']]],
	[2, N,     'Diameter', 'CA', 2.4],
	[2, N,     'Depth', 'CZ', 30],
	[1, G,   'Mesh'],
	[2, G,     'Size'],
	[3, N,       'X - Start', 'XS', 0],
	[3, N,       'X - End', 'XE', 60],
	[3, N,       'X - Increment', 'XI', 2],
	[3, N,       'Y - Start', 'YS', -20],
	[3, N,       'Y - End', 'YE', 20],
	[3, N,       'Y - Increment', 'YI', 2],
	[2, G,     'Weld'],
	[3, S,       'Type', 'WELD', 0, [[0, 'None'], [1, 'Regular Weld'], [2, 'Control Volume']]],
	[3, G,       'Parameters'],
	[4, N,         'Input Energy', 'LQ', 0],
	[4, N,         'Initial Temperature', 'T0', 0],
	[4, N,         'Heat Efficiency', 'NN', 0],
	[3, G,       'Geometry'],
	[4, N,         'B1', 'B1', 10],
	[4, N,         'B2', 'B2', 3],
	[4, N,         'B3', 'B3', 6],
	[4, N,         'T1', 'T1', 10],
	[4, N,         'T2', 'T2', 4],
	[3, G,       'Properties'],
	[4, N,         'Specific Heat', 'CC', 0],
	[4, N,         'Initial Grain Size', 'D0', 0],
	[4, N,         'Density', 'RA', 0],
	[4, N,         'Melting Temperature', 'TMP', 0],
	[4, N,         'Temperature Diffusivity', 'KK', 0],
	[4, N,         'Activation Energy', 'Q', 0],
	[4, N,         'Exponential Growth Constant', 'AA', 0],
	[4, N,         'Grain Boundary Energy Constant', 'K0', 0],
	[3, G,       'Control Volume'],
	[4, N,         'X - Start', 'HMX1', 0],
	[4, N,         'X - End', 'HMX2', 0],
	[4, N,         'Y - Start', 'HMY1', 0],
	[4, N,         'Y - End', 'HMY2', 0],
	[4, N,         'Depth', 'HMT0', 0],
	[4, N,         'Thickness', 'HMT1', 0],
	[4, N,         'Grain Size', 'HMD0', 0],
	[4, N,         'Initial', 'HMD1', 0],
	[3, G,       'S/N Ratio'],
	[4, N,         '% of SDH', 'CALB2A', 0],
	[4, N,         'Diameter', 'CALB2D', 0],
	[4, N,         'Depth', 'CALB2Z', 0],
	[1, G,   'Time Window'],
	[2, S,     'Type', 'LTTY', 1, [[1, 'Automatic'], [2, 'All Positions'], [3, 'Specific Diffraction Point']]],
	[2, N,     'Start', 'TS', 0],
	[2, N,     'End', 'TE', 50],
	[2, N,     'Increment', 'TI', 0.1],
	[2, N,     'Depth', 'ZD', 0],
	[2, N,     'X', 'XD', 0],
	[2, N,     'Y', 'YD', 0],

	// Transmitter branch
	[0, G, 'Transmitter'],
	[1, G,   'Shape and Elements'],
	[2, S,     'Type', null, -1, [[-1, 'Rectangular'], [-2, 'Elliptic']]],
	[2, B,     'Auto Num Elements', null, true],
	[2, G,     'X'],
	[3, N,       'Length', 'PA [0]', 9.5],
	[3, N,       'Elements', 'NAWX [0]', 16],
	[3, N,       'Gap', 'GAPX [0]', 0],
	[2, G,     'Y'],
	[3, N,       'Length', 'PB [0]', 9.5],
	[3, N,       'Elements', 'NAWY [0]', 16],
	[3, N,       'Gap', 'GAPY [0]', 0],
	[1, G,   'Spectrum'],
	[2, S,     'Type', 'NFR', -1, [[-1, 'Cosine Square'], [1, 'Monochromatic'], [0, 'Input Spectrum']]],
	[2, N,     'Frequency', 'FREQ', 1.25],
	[2, N,     'Bandwidth', 'BANDW', 1],
	[2, G,     'Input'],
	[3, N,       'F1', 'F1', 0],
	[3, N,       'F2', 'F2', -3.5],
	[3, N,       'F3', 'F3', 4.75],
	[3, N,       'F4', 'F4', 6.5],
	[3, N,       'Height at F2 (AF)', 'AF', 100],
	[3, N,       'Height at F3 (BF)', 'BF', 100],
	[1, G,   'Focus'],
	[2, S,     'Type', null, 0, [[0, 'Unfocused'], [10, 'Line Focused'], [20, 'Point Focused']]],
	[2, N,     'Focal Distance', 'FOC', 0],
	[1, G,   'Position'],
	[2, N,     'X', 'XSEP', 0],
	[2, N,     'Y', 'YSEP', 0],
	[1, G,   'Wave'],
	[2, S,     'Type', null, 1, [[1, 'Transversal (hori. pol)'], [2, 'Transversal (vert. pol)'], [3, 'Longitudinal']]],
	[2, B,     'Suppression', 'INSTY [0]', false],
	[1, G,   'Beam Angles'],
	[2, N,     'Angle', 'PGA [0]', 45],
	[2, N,     'Skew Angle', 'PSI [0]', 0],
	[1, G,   'Wedge'],
	[2, N,     'Longitudinal Wavespeed', 'CPW [0]', 6320],
	[2, N,     'Transversal Wavespeed', 'CSW [0]', 3130],
	[2, N,     'Density', 'RHOW [0]', 2.7],
	[2, N,     'Angle', 'GW [0]', 49],
	[2, N,     'Width', 'PCW [0]', 2],
	[1, G,   'Euler Angles'],
	[2, N,     'Phi', 'FPHI [0]', 0],
	[2, N,     'Theta', 'FTHE [0]', 0],
	[2, N,     'Psi', 'FPSI [0]', 0],
	[1, G,   'Fluid Specification'],
	[2, N,     'Density Ratio', 'RF', 0],
	[2, N,     'Fluid Wavespeed', 'CF', 0],
	[2, N,     'Damping', 'DBF', 0],
	[1, N,   'Couplant', 'COUP [0]', 0],
	[1, N,   'Distance - Probe/Surface', 'PD [0]', 0],

	// Receiver branch
	[0, G, 'Receiver'],
	[1, G,   'Shape and Elements'],
	[2, S,     'Type', null, -1, [[-1, 'Rectangular'], [-2, 'Elliptic']]],
	[2, B,     'Auto Num Elements', null, false],
	[2, G,     'X'],
	[3, N,       'Length', 'PA [1]', 9.5],
	[3, N,       'Elements', 'NAWX [1]', 16],
	[3, N,       'Gap', 'GAPX [1]', 0],
	[2, G,     'Y'],
	[3, N,       'Length', 'PB [1]', 9.5],
	[3, N,       'Elements', 'NAWY [1]', 16],
	[3, N,       'Gap', 'GAPY [1]', 0],
	[1, G,   'Focus'],
	[2, S,     'Type', null, 0, [[0, 'Unfocused'], [10, 'Line Focused'], [20, 'Point Focused']]],
	[2, N,     'Focal Distance', 'FOC [1]', 0],
	[1, G,   'Separation'],
	[2, N,     'X', 'XSEP [1]', 0],
	[2, N,     'Y', 'YSEP [1]', 0],
	[1, G,   'Wave'],
	[2, S,     'Type', null, 1, [[1, 'Transversal (hori. pol)'], [2, 'Transversal (vert. pol)'], [3, 'Longitudinal']]],
	[2, B,     'Suppression', 'INSTY [1]', false],
	[1, G,   'Beam Angles'],
	[2, N,     'Angle', 'PGA [1]', 45],
	[2, N,     'Skew Angle', 'PSI [1]', 0],
	[1, G,   'Wedge'],
	[2, N,     'Longitudinal Wavespeed', 'CPW [1]', 6320],
	[2, N,     'Transversal Wavespeed', 'CSW [1]', 3130],
	[2, N,     'Density', 'RHOW [1]', 2.7],
	[2, N,     'Angle', 'GW [1]', 49],
	[2, N,     'Width', 'PCW [1]', 2],
	[1, G,   'Euler Angles'],
	[2, N,     'Phi', 'FPHI [1]', 0],
	[2, N,     'Theta', 'FTHE [1]', 0],
	[2, N,     'Psi', 'FPSI [1]', 0],
	[1, N,   'Couplant', 'COUP [1]', 0],
	[1, N,   'Distance - Probe/Surface', 'PD [1]', 0],
	[1, N,   'Focus Depth', 'Unknown', 0],

	// Defect branch
	[0, G, 'Defect'],
	[1, G,   'Specification'],
	[2, S,     'Variant', 'LDTY', 1, [[1, 'Spherical Cavity'], [2, 'Elastic Spherical Inclusion'], [3, 'Circular Crack'], [4, 'Spheroidal Cavity'], [5, 'Rectangular Crack'], [7, 'Strip-like Crack'], [8, 'Side Drilled Hole'], [19, 'Surface Breaking Strip-like Crack']]],
	[2, G,     'Measurement'],
	[3, N,       'Diameter', 'DA', 5],
	[3, N,       'Centre Depth', 'DZ', 30],
	[3, N,       'Diameter Parallel', 'DA', 10],
	[3, N,       'Diameter Perpendicular', 'DB', 10],
	[3, N,       'Length', 'A', 5],
	[3, N,       'Height', 'DA & B', 5],
	[2, G,     'Angles'],
	[3, N,       'Tilt', 'ETHA', 0],
	[3, N,       'Skew', 'PHI', 0],
	[3, N,       'Tilt - Crack', 'PS', 0],
	[2, G,     'Inclusion Properties'],
	[3, N,       'Relative Density', 'DRR', 0],
	[3, N,       'Longitudinal Wavespeed', 'CPI', 0],
	[3, N,       'Transversal Wavespeed', 'CSI', 0],
	[3, N,       'Damping', 'DBI', 0],
	[2, G,     'Circular Properties'],
	[3, S,       'Variant', 'LDC', 1, [[1, 'Open'], [2, 'Fluid Filled'], [3, 'Partly Closed']]],
	[3, N,       'Stress Quotient', 'DC', 0.5],
	[3, N,       'Contact Diameter', 'DAC', 0],
	[1, G,   'Position'],
	[2, N,     'X', 'XDEF', 0],
	[2, N,     'Y', 'YDEF', 0],
	[1, G,   'Surfaces'],
	[2, G,     'Backwall'],
	[3, B,       'Enabled', null, false],
	[3, N,       'Depth', 'BZ', 5],
	[3, N,       'Tilt - Horizontal', 'ET', 0],
	[2, G,     'Roughness'],
	[3, B,       'Enabled', null, false],
	[3, N,       'RMS Height', 'EPSI', 0],
	[3, N,       'Correlation Length', 'LZ', 0],
	[2, S,     'Integration', null, 1, [[1, 'Exact'], [2, 'S-Phase Approx']]],
];

function makeNode(row: Row): ParameterNode {
	switch (row[1]) {
		case G:
			return new ParameterNode(row[2], row[0] > 0, false, true);
		case N:
			return new NumberParameter(row[2], row[3], row[4], true);
		case B:
			return new BooleanParameter(row[2], row[3], row[4]);
		case S: {
			const options = row[5].map(([value, text]) => new SelectOption(text, value));
			return new SelectParameter(row[2], row[3], options, row[4]);
		}
	}
}

/** A new default tree: the hidden root with the Method, Transmitter, Receiver and Defect branches. */
export function buildDefaultTree(): ParameterNode {
	const root = new ParameterNode('Root', false, false, false);
	// parents[d] is the latest node at depth d - 1, the parent of the next row at depth d.
	const parents: ParameterNode[] = [root];
	for (const row of DEFAULT_TREE) {
		const depth = row[0];
		parents[depth + 1] = parents[depth].addChild(makeNode(row));
	}
	return root;
}

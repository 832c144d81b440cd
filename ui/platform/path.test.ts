import { describe, expect, it } from 'vitest';
import { isBelow } from './path';

describe('isBelow', () => {
	it('tells a path below a folder by whole components', () => {
		expect(
			[
				['/p/simulations', '/p/simulations/a'],
				['/p/simulations', '/p/simulations'],
				['/p/simulations', '/p/simulationsX/a'],
				['/', '/a'],
				['C:\\p', 'C:\\p\\a']
			].map(([f, p]) => isBelow(f, p, f.includes('\\') ? '\\' : '/'))
		).toEqual([true, false, false, true, true]);
	});

	// A Delete asks for a path strictly below a folder; a run's start asks whether a claim or a
	// record lies at or below its folder (relative folders, a sweep's group folder with a separator).
	it.each([
		// folder, path, separator, below, at or below
		['/w/simulations/Plate', '/w/simulations/Plate/r1', '/', true, true],
		['/w/simulations/Plate/sweep1', '/w/simulations/Plate/sweep1/XStart10', '/', true, true],
		['/w/simulations/Plate/r1', '/w/simulations/Plate/r1', '/', false, true],
		['/w/simulations/Plate/r1', '/w/simulations/Plate/r10', '/', false, false],
		['/w/simulations/Plate/r1', '/w/simulations/Plate/r1x/m1', '/', false, false],
		['/w/simulations/Plate/r1', '/w/simulations/Plate', '/', false, false],
		['simulations/Plate/sweep1/', 'simulations/Plate/sweep1/m1', '/', true, true],
		['simulations/Plate/sweep1/', 'simulations/Plate/sweep1/', '/', false, true],
		['simulations/Plate/sweep1', 'simulations/Plate/sweep1/', '/', false, true],
		['simulations/Plate/sweep1/', 'simulations/Plate/sweep1', '/', false, false],
		['simulations/Plate/sweep1', 'simulations/Plate/sweep10/m1', '/', false, false],
		['/', '/', '/', false, true],
		['D:\\w\\simulations\\Plate', 'D:\\w\\simulations\\Plate\\r1', '\\', true, true],
		['D:\\w\\simulations\\Plate\\r1', 'D:\\w\\simulations\\Plate\\r1', '\\', false, true],
		['D:\\w\\simulations\\Plate\\r1', 'D:\\w\\simulations\\Plate\\r1x', '\\', false, false],
		['D:\\w\\simulations\\Plate', 'D:\\w\\simulations\\Plate/r1', '\\', false, false]
	])('%s holds %s (separator %s): below %s, at or below %s', (folder, path, separator, below, atOrBelow) => {
		expect(isBelow(folder, path, separator)).toBe(below);
		expect(isBelow(folder, path, separator, { orAt: true })).toBe(atOrBelow);
	});
});

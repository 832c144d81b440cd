// One line per figure that has a goal, in the form bench/run.sh gathers into its closing table:
//   goal <what> | <figure> | met   (or missed)
/** Prints the figure beside its goal; answers whether it was met. */
export function goal(what, figure, met) {
	console.log(`  goal ${what} | ${figure} | ${met ? 'met' : 'missed'}`);
	return met;
}

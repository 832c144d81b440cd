// The one number-to-text rule of the pages: the shortest decimal text that reads back as the same
// double (60, -20, 0.1, 0.30000000000000004, 1e-7, 1e+21). JavaScript's own conversion gives exactly
// that, and "0" for negative zero; every writer goes through here so that they all agree.

export function numberText(n: number): string {
	return Object.is(n, -0) ? '0' : String(n);
}

// The pages' number-to-text rule: the shortest decimal text that reads back as the same double.
// JavaScript's own conversion is exactly that (exponent below 1e-6 and from 1e21 up, "0" for -0).
export function numberText(n: number): string {
	return String(n);
}

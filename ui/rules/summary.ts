// The validation summary's list, worked out from a tree: every enabled number leaf with copies of
// its two verdicts. Disabled leaves are left out, since what they hold does not apply.
import { NumberParameter, type ParameterNode, type ValidationResult } from '$model';

export interface SummaryEntry {
	node: NumberParameter;
	start: ValidationResult;
	end: ValidationResult;
}

export function summaryEntries(tree: ParameterNode | null | undefined): SummaryEntry[] {
	if (!tree) return [];
	const entries: SummaryEntry[] = [];
	for (const leaf of tree.findAllChildren()) {
		if (!(leaf instanceof NumberParameter) || leaf.disabled) continue;
		const { start, end } = leaf.validator;
		entries.push({
			node: leaf,
			start: { valid: start.valid, message: start.message },
			end: { valid: end.valid, message: end.message }
		});
	}
	return entries;
}

/** The errors: entries whose start value is invalid, in tree order. An invalid end alone is none. */
export function summaryErrors(entries: readonly SummaryEntry[]): SummaryEntry[] {
	return entries.filter((entry) => !entry.start.valid);
}

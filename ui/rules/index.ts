// The parameter rules: validation and enable rules, their registries and the validation summary.
export { valid, invalid, type ValidationResult } from './verdict';
export { ValidationRules, VALIDATION_BINDINGS } from './validation-rules';
export { DisablerRules, DISABLER_BINDINGS } from './disabler-rules';
export { ValidationRegistry, DisablerRegistry } from './registries';
export { summaryEntries, summaryErrors, type SummaryEntry } from './summary';
export { default as ValidationSummary } from './ValidationSummary.svelte';

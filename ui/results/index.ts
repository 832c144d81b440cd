// The results viewer's shared names.
export * from './catalogue';
export * from './metadata';
export * from './units';
export * from './layouts';
export * from './options';
export * from './state.svelte';
export { default as UnitToggles } from './UnitToggles.svelte';
export { default as ZoomControl } from './ZoomControl.svelte';

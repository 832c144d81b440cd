// The parameter model and project files, for the other page subsystems.
export * from './nodes.svelte';
export * from './number-text';
export * from './parameter-tree';
export * from './settings.svelte';
export * from './project.svelte';
export * from './project-file';
export * from './project-store.svelte';

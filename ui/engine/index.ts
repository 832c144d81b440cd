// Engine input and simulation runs, for the pages and the application window.
export * from './EngineParameters';
export * from './EngineInputConverter';
export * from './EngineInputWriter';
export * from './ProgressWatcher.svelte';
export * from './SimulationRunner.svelte';
export * from './ParametricRunner.svelte';
export * from './close';
export * from './run-folders';
export * from './finished-runs';

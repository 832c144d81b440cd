import { sveltekit } from '@sveltejs/kit/vite';
import tailwindcss from '@tailwindcss/vite';
import { defineConfig } from 'vitest/config';
import { svelteTesting } from '@testing-library/svelte/vite';

export default defineConfig({
	plugins: [tailwindcss(), sveltekit(), svelteTesting()],
	build: {
		// The pages are served from memory; no source maps are embedded.
		sourcemap: false,
		chunkSizeWarningLimit: 4096
	},
	test: {
		include: ['{platform,model,engine,rules,preprocessor,results,setup-view,app,src}/**/*.test.{ts,js}'],
		environment: 'node',
		// Component tests opt in with a `// @vitest-environment jsdom` line.
		restoreMocks: true,
		// Component tests render whole pages in a DOM emulation; on a small or busy machine one can
		// take longer than the default 5 s without anything being wrong.
		testTimeout: 30000
	}
});

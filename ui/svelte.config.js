import adapter from '@sveltejs/adapter-static';
import { vitePreprocess } from '@sveltejs/vite-plugin-svelte';

// One build stamp for the whole build: the config is loaded again in the build's child
// processes, which inherit this variable, so the router and the page shells agree.
process.env.VELTRANO_BUILD_STAMP ??= Date.now().toString();

/** @type {import('@sveltejs/kit').Config} */
const config = {
	preprocess: vitePreprocess(),
	kit: {
		// A single-page app: every route shell is the same prerendered document.
		adapter: adapter({ pages: 'build', assets: 'build', fallback: 'index.html', strict: true }),
		alias: {
			$platform: 'platform',
			$model: 'model',
			$engine: 'engine',
			$rules: 'rules',
			$preprocessor: 'preprocessor',
			$results: 'results',
			'$setup-view': 'setup-view',
			$appframe: 'app'
		},
		files: {
			// The page subsystems live in their own top-level folders of ui/.
			lib: 'src/lib'
		},
		output: { bundleStrategy: 'split' },
		version: { name: process.env.VELTRANO_BUILD_STAMP }
	}
};

export default config;

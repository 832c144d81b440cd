// Every route has the same shell document, so a window's URL alone decides what it shows.
import { copyFileSync, existsSync } from 'node:fs';

const out = new URL('../build/', import.meta.url);
if (!existsSync(new URL('index.html', out))) throw new Error('page build wrote no index.html');
for (const route of ['preprocessor', 'results', 'console']) {
	copyFileSync(new URL('index.html', out), new URL(`${route}.html`, out));
}

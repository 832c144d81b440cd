// A single-page app: routes render on the client only; one shell serves every route.
export const ssr = false;
export const prerender = false;
export const trailingSlash = 'never';

import type { HandleClientError } from '@sveltejs/kit';

// Unexpected errors of navigation and loading go to the developer console; the error page shows
// the router's own status and message unchanged.
export const handleError: HandleClientError = ({ error }) => {
	console.error(error);
};

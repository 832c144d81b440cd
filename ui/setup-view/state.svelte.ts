// Whether the set-up 3D view is shown behind the pages of the main window. The preprocessor page
// switches it on when it mounts, the results page off; the application layout reads it.
export const setupViewState = $state({ active: false });

// Whether the set-up view's text labels show their texts: from the view's first frame on.
export const labelsState = $state({ shown: false });

// Geometries whose sizes follow the tree are made anew when a size changes. The 3D toolkit keeps
// every one it made until the component goes, so these are left out of its bookkeeping
// (`dispose={false}`) and each is released as soon as its successor replaces it, or with the component.
export function releaseWhenReplaced(geometry: { dispose(): void }): () => void {
	return () => geometry.dispose();
}

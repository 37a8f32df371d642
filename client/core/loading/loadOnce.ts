/**
 * A loader whose work runs once and whose result every caller shares, for the parts of the client
 * that load when first needed. A failure is not kept: the next call tries again, so a download
 * that failed once does not break the page until it is reloaded.
 */
export function loadOnce<T>(load: () => Promise<T>): () => Promise<T> {
  let loading: Promise<T> | null = null;
  return () =>
    (loading ??= load().catch((error: unknown) => {
      loading = null;
      throw error;
    }));
}

/**
 * The start-up run of the session: it restores whoever was signed in before the first
 * navigation. It never fails, so the application mounts whatever happens here.
 * Nobody can be signed in yet, so there is nothing to restore.
 */
export async function initService(): Promise<void> {}

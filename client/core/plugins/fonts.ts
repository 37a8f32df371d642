/**
 * Starts loading Roboto from the build itself, without waiting: the desktop host may have no
 * network, and until the font arrives the toolkit's fallback fonts serve. Latin and Latin
 * Extended cover Slovenian and English.
 */
export function startLoadingRoboto(): void {
  import('./roboto.css').catch(() => undefined);
}

/**
 * What the spine needs from whatever runs the client, the browser or the desktop host. The entry
 * point provides it once, before anything is started; `desktop/` holds the implementations.
 */
export interface Environment {
  readonly isDesktop: boolean;
  /** The platform word reported in logs and request headers. */
  readonly platformWord: string;
  /** Opens an address outside the client: a new browser tab, or the system's browser from the host. */
  openExternal(url: string): Promise<void>;
  /** The id that tells this computer apart in requests and crash reports. */
  machineId(): Promise<string>;
  /** The version reported with every request: the host's inside the host, the web build's otherwise. */
  appVersion(): Promise<string>;
}

let provided: Environment | null = null;

export function provideEnvironment(environment: Environment): void {
  provided = environment;
}

export function environment(): Environment {
  if (!provided) throw new Error('The client was started without its environment');
  return provided;
}

/** For the logger, which may write before the entry point has run. */
export function platformWordOrWeb(): string {
  return provided?.platformWord ?? 'web';
}

import { readBuildSettings } from '../build/settings';

/** The settings of the local profile with every service address pointing at this worker's local service. */
export function testSettings(origin: string): Record<string, unknown> {
  const settings = readBuildSettings('local');
  const identity = settings.identity as Record<string, unknown>;
  const crashReports = settings.crashReports as Record<string, unknown>;
  const dsn = new URL(String(crashReports.dsn));
  dsn.host = new URL(origin).host;
  return {
    ...settings,
    serviceApiOrigin: origin,
    identity: { ...identity, userPoolEndpoint: `${origin}/`, hostedDomain: origin },
    crashReports: { ...crashReports, dsn: dsn.toString() },
  };
}

import type { RouteRecordRaw } from 'vue-router';

/**
 * What a feature folder adds to the client's pages, in its own `routes.ts`: `pages` appear in
 * the signed-in frame, `settings` as tabs of /settings. `meta.order` places an entry among its
 * siblings in the drawer and the settings tabs.
 */
export interface FeatureRoutes {
  pages?: RouteRecordRaw[];
  settings?: RouteRecordRaw[];
}

const byOrder = (a: RouteRecordRaw, b: RouteRecordRaw) => (a.meta?.order ?? Infinity) - (b.meta?.order ?? Infinity);

/** Every feature's pages and settings tabs, in menu order. */
export function collectFeatureRoutes(features: readonly FeatureRoutes[]): Required<FeatureRoutes> {
  return {
    pages: features.flatMap((feature) => feature.pages ?? []).sort(byOrder),
    settings: features.flatMap((feature) => feature.settings ?? []).sort(byOrder),
  };
}

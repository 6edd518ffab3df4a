import { useSyncExternalStore } from 'react';

// The region each AWS profile uses when none is chosen, as the profile list names it (the
// environment's AWS_REGION, else the profile's own). Lines that say where a listing ran read it
// here when the listing itself answered no region (a failed one), so they name the region the
// call went to instead of "default region".

let regions: ReadonlyMap<string, string> = new Map();
const listeners = new Set<() => void>();

export function setProfileRegions(next: Readonly<Record<string, string>>): void {
  const map = new Map(Object.entries(next).filter(([, r]) => typeof r === 'string' && r !== ''));
  if (map.size === regions.size && [...map].every(([p, r]) => regions.get(p) === r)) return;
  regions = map;
  for (const l of listeners) l();
}

/** The region a call of `profile` without a chosen region goes to, when the list names one. */
export function profileRegion(profile: string | null | undefined): string | null {
  return (profile && regions.get(profile)) || null;
}

function subscribe(listener: () => void): () => void {
  listeners.add(listener);
  return () => listeners.delete(listener);
}

/** `region`, else the region the profile uses without a choice (followed as the list changes), else null. */
export function useRegionUsed(profile: string | null | undefined, region: string | null | undefined): string | null {
  const known = useSyncExternalStore(subscribe, () => profileRegion(profile));
  return region || known;
}

/** React access to the page's permission store. */
import { useCallback, useSyncExternalStore } from 'react';
import { deniedText, permissionStore, type PermissionEntry } from './permissions';

export function usePermissionVersion(): number {
  return useSyncExternalStore(
    (l) => permissionStore.subscribe(l),
    () => permissionStore.version,
  );
}

export function usePermissionEntry(profile: string, region: string): PermissionEntry {
  usePermissionVersion();
  return permissionStore.snapshot(profile, region);
}

/** The selected pair's entry with its profile, region and a recheck. */
export function usePermissionState() {
  usePermissionVersion();
  const { profile, region } = permissionStore.selected;
  const recheck = useCallback(() => permissionStore.recheck(profile, region), [profile, region]);
  return { ...permissionStore.snapshot(profile, region), profile, region, recheck };
}

/** The denied text of the first listed action that the selected report denies, or null. */
export function useDeniedText(...actions: string[]): string | null {
  const state = usePermissionState();
  return deniedText(state.report, actions);
}

import { useEffect, useMemo } from 'react';
import { listen } from '../bridge';
import { deniedWorkspaces, permissionStore, usePermissionState, type DeniedEvent } from '../permissions';

/**
 * The permission report of the profile and region in use, selected and kept fresh, with the
 * refusals AWS gave to real requests marked on it; gives the workspaces the sidebar marks denied.
 */
export function usePagePermissions(permissionProfile: string, regionValue: string) {
  const permissionState = usePermissionState();
  const deniedRail = useMemo(() => deniedWorkspaces(permissionState.report), [permissionState.report]);

  // The permission report of the pair in use: selected and kept fresh.
  useEffect(() => {
    permissionStore.select(permissionProfile, regionValue);
    void permissionStore.ensure(permissionProfile, regionValue);
  }, [permissionProfile, regionValue]);

  // Refusals AWS gave to real requests mark the reports they belong to.
  useEffect(() => {
    let off: (() => void) | null = null;
    let gone = false;
    listen<DeniedEvent>('permissions:denied', (e) => permissionStore.markDenied(e.payload))
      .then((u) => (gone ? u() : (off = u)))
      .catch((e) => console.warn('permissions:denied', e));
    return () => {
      gone = true;
      off?.();
    };
  }, []);

  return deniedRail;
}

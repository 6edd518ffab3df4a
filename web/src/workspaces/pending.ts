import { lazy } from 'react';
import type { WorkspaceEntry, WorkspaceModule } from './entry';

/** The host of a workspace whose own views are not part of the pages yet. */
export const pendingModule = lazy(() => import('./PendingWorkspace')) as WorkspaceModule;

type ListLoad = (profile: string, region: string, force: boolean) => Promise<unknown>;

/**
 * The entry of a workspace whose first list belongs to a profile and a region from the title bar,
 * which the background preload reads too. Until its views land the pending host shows the list.
 */
export function regionalEntry(id: string, resourceText: string, list: ListLoad, more: Partial<WorkspaceEntry> = {}): WorkspaceEntry {
  return {
    id,
    module: pendingModule,
    hosting: 'split',
    region: 'picker',
    resourceText,
    needsProfile: true,
    loadList: list,
    preload: (profile, region) => list(profile, region, false),
    ...more,
  };
}

import type { WorkspaceEntry, WorkspaceModule } from './entry';

type ListLoad = (profile: string, region: string, force: boolean) => Promise<unknown>;

/**
 * The entry of a workspace whose first list belongs to a profile and a region from the title bar,
 * which the background preload reads too.
 */
export function regionalEntry(
  id: string,
  resourceText: string,
  list: ListLoad,
  more: Partial<WorkspaceEntry> & { module: WorkspaceModule },
): WorkspaceEntry {
  return {
    id,
    hosting: 'split',
    region: 'picker',
    resourceText,
    needsProfile: true,
    loadList: list,
    preload: (profile, region) => list(profile, region, false),
    ...more,
  };
}

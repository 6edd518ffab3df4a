import type { ComponentType, LazyExoticComponent } from 'react';
import type { WorkspaceProps } from '../frame/workspaceContext';

/** What the frame offers a workspace beyond the common properties; each entry picks what it needs. */
export interface FrameLinks {
  profiles: readonly string[];
  /** Adopts a profile and region for the calling tab, or for the page. */
  switchScope: (profile: string, region: string) => void;
  openAlarm: (profile: string, region: string, name: string) => void;
  openSettings: () => void;
  /** Selects a workspace as a click on its sidebar button does. */
  openService: (id: string) => void;
  openLogs: (profile: string, region: string, logGroup: string, logStream?: string) => void;
  /** A focus request handed to this workspace by a cross-page jump (null inside a scoped tab or pane). */
  focus: (key: string) => unknown;
}

export type WorkspaceModule = LazyExoticComponent<ComponentType<WorkspaceProps & Record<string, unknown>>>;

/** Everything the frame knows about one workspace. */
export interface WorkspaceEntry {
  id: string;
  /** The lazily loaded view, loaded on the first visit. */
  module: WorkspaceModule;
  /** "tabs": a tab group of split hosts; "split": one split host; "own": the workspace lays out its panes itself. */
  hosting: 'tabs' | 'split' | 'own';
  /** Where the region comes from: the title bar's picker, the selected connection, or nowhere (profile only). */
  region: 'picker' | 'connection' | 'none';
  /** The title bar's resource text while the workspace reports none. */
  resourceText: string;
  /** False for workspaces whose first list needs no AWS profile. */
  needsProfile: boolean;
  /** The first list the workspace loads, through the result cache. */
  loadList: (profile: string, region: string, force: boolean) => Promise<unknown>;
  /** The background preload of this workspace's list, when it takes part. */
  preload?: (profile: string, region: string) => Promise<unknown>;
  /** Properties beyond the common ones. */
  extraProps?: (links: FrameLinks) => Record<string, unknown>;
  /** A hook giving the sidebar marks of work this workspace does in the background. */
  useRailMarks?: (profiles: readonly string[]) => RailMarks;
}

/** The sidebar marks of one workspace: the "Listening" dot and a count bubble. */
export interface RailMarks {
  live: boolean;
  badge: number;
}

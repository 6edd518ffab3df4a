import { resourceSettings } from '../commands/resourceSettings';
import type { WorkspaceEntry } from './entry';

export type { FrameLinks, WorkspaceEntry } from './entry';
import { entry as alarms } from './alarms/entry';
import { entry as alb } from './alb/entry';
import { entry as cloudwatch } from './cloudwatch/entry';
import { entry as dynamodb } from './dynamodb/entry';
import { entry as ec2 } from './ec2/entry';
import { entry as ecs } from './ecs/entry';
import { entry as lambda } from './lambda/entry';
import { entry as logs } from './logs/entry';
import { entry as msk } from './msk/entry';
import { entry as rds } from './rds/entry';
import { entry as s3 } from './s3/entry';
import { entry as secrets } from './secrets/entry';
import { entry as sfn } from './sfn/entry';
import { entry as sqs } from './sqs/entry';
import { entry as tunnels } from './tunnels/entry';
import { entry as valkey } from './valkey/entry';
import { entry as vpc } from './vpc/entry';

// The one place the frame learns about workspaces: each folder under workspaces/ gives its entry.

export const workspaceEntries: readonly WorkspaceEntry[] = [
  alarms, cloudwatch, logs, lambda, ecs, ec2, sfn, rds, dynamodb, sqs, msk, valkey, s3, alb, vpc, tunnels, secrets,
];

const byId = new Map(workspaceEntries.map((e) => [e.id, e]));

export function workspaceEntry(id: string): WorkspaceEntry | undefined {
  return byId.get(id);
}

const marking = workspaceEntries.filter((e) => e.useRailMarks);

/** The sidebar's live marks and badges of the workspaces that work in the background. */
export function useRailStatus(profiles: readonly string[]): { live: Record<string, boolean>; badges: Record<string, number> } {
  const live: Record<string, boolean> = {};
  const badges: Record<string, number> = {};
  // The list is fixed at load, so the hooks run in the same order on every render.
  for (const e of marking) {
    const marks = e.useRailMarks!(profiles);
    live[e.id] = marks.live;
    badges[e.id] = marks.badge;
  }
  return { live, badges };
}

/** Workspaces that take their region from the title bar. */
export const regionServices: ReadonlySet<string> = new Set(workspaceEntries.filter((e) => e.region === 'picker').map((e) => e.id));

/**
 * Starts the resource-list loads of the workspaces that are not hidden, without waiting; failures
 * are ignored. A workspace opened while its load runs joins the same request through the cache.
 */
export function preloadWorkspaces(profile: string, region: string, hidden: readonly string[]): void {
  if (!profile.trim() || !resourceSettings().preload) return;
  const skip = new Set(hidden);
  for (const e of workspaceEntries) {
    if (e.preload && !skip.has(e.id)) e.preload(profile, region).catch(() => {});
  }
}

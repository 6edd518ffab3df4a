/**
 * The page side of the permission reports: one entry per "<profile>|<region>" with the report
 * the back end checked or cached, whether a check runs, and its error. The report explains;
 * it never disables a feature on its own. Pure functions here are what the views show.
 */
import { invoke } from '../bridge';
import { permissionMessages as m } from './messages';

export interface ActionResult {
  state: string;
  write: boolean;
  reason?: string;
}

export interface PermissionReport {
  profile?: string;
  principal: string;
  account: string;
  region: string;
  checkedAt: number;
  stale: boolean;
  needsSignIn: boolean;
  source: string;
  unavailableReason?: string;
  deniedAt?: number;
  actions: Record<string, ActionResult>;
}

export interface PermissionEntry {
  report: PermissionReport | null;
  checking: boolean;
  error?: string;
}

export interface DeniedEvent {
  profile: string;
  region: string;
  action: string | null;
}

export const DAY_MS = 86_400_000;

/** Actions a workspace needs; it counts as denied when all of them are denied. */
export const WORKSPACE_ACTIONS: Record<string, readonly string[]> = {
  alarms: ['cloudwatch:DescribeAlarms'],
  cloudwatch: ['cloudwatch:ListDashboards'],
  logs: ['logs:DescribeLogGroups'],
  lambda: ['lambda:ListFunctions'],
  ecs: ['ecs:ListClusters'],
  ec2: ['ec2:DescribeInstances'],
  sfn: ['states:ListStateMachines'],
  rds: ['rds:DescribeDBInstances', 'rds:DescribeDBClusters'],
  dynamodb: ['dynamodb:ListTables'],
  sqs: ['sqs:ListQueues'],
  msk: ['kafka:ListClustersV2'],
  valkey: ['elasticache:DescribeReplicationGroups'],
  s3: ['s3:ListAllMyBuckets'],
  alb: ['elasticloadbalancing:DescribeLoadBalancers'],
  vpc: ['ec2:DescribeVpcs'],
};

export const pairKey = (profile: string, region: string) => `${profile}|${region}`;

export function timeAgo(t: number, now = Date.now()): string {
  const minutes = Math.max(0, Math.round((now - t) / 60_000));
  if (minutes < 1) return m.justNow;
  if (minutes < 60) return m.minAgo(minutes);
  const hours = Math.round(minutes / 60);
  if (hours < 48) return m.hoursAgo(hours);
  return m.daysAgo(Math.round(hours / 24));
}

export function deniedText(report: PermissionReport | null, actions: readonly string[]): string | null {
  if (!report) return null;
  for (const action of actions) {
    const r = report.actions[action];
    if (r?.state === 'denied') return m.roleDoesNotAllow(action) + (r.reason?.startsWith('AWS refused') ? m.refusedRecently : '');
  }
  return null;
}

export function deniedWorkspaces(report: PermissionReport | null): Record<string, string> {
  const out: Record<string, string> = {};
  if (!report) return out;
  for (const [id, actions] of Object.entries(WORKSPACE_ACTIONS)) {
    if (actions.every((a) => report.actions[a]?.state === 'denied')) out[id] = m.workspaceDenied(actions.join(' or '));
  }
  return out;
}

export interface PermissionSummary {
  allowed: number;
  denied: number;
  unconfirmed: number;
  deniedActions: { action: string; write: boolean; reason?: string }[];
}

export function permissionSummary(report: PermissionReport): PermissionSummary {
  const s: PermissionSummary = { allowed: 0, denied: 0, unconfirmed: 0, deniedActions: [] };
  for (const [action, r] of Object.entries(report.actions)) {
    if (r.state === 'allowed') s.allowed += 1;
    else if (r.state === 'denied') {
      s.denied += 1;
      s.deniedActions.push({ action, write: r.write, reason: r.reason });
    } else s.unconfirmed += 1;
  }
  return s;
}

export type ButtonLook = { icon: 'spinner' | 'question' | 'alert' | 'check'; tone: 'muted' | 'warning' | 'success'; tooltip: string };

/** The title-bar button for an entry: the first state that applies. */
export function statusButtonLook(entry: PermissionEntry, now = Date.now()): ButtonLook {
  const r = entry.report;
  if (entry.checking) return { icon: 'spinner', tone: 'muted', tooltip: m.checking };
  if (!r && entry.error) return { icon: 'question', tone: 'muted', tooltip: m.notChecked(entry.error) };
  if (!r) return { icon: 'question', tone: 'muted', tooltip: m.checkPermissions };
  if (r.needsSignIn) return { icon: 'alert', tone: 'warning', tooltip: m.signIn };
  if (r.source === 'unavailable') return { icon: 'question', tone: 'muted', tooltip: m.unavailable(r.unavailableReason || m.notCheckedReason) };
  if (r.deniedAt) return { icon: 'alert', tone: 'warning', tooltip: m.refusedAfterCheck };
  const denied = permissionSummary(r).deniedActions.map((d) => d.action);
  if (denied.length) {
    const listed = denied.slice(0, 3).join(', ') + (denied.length > 3 ? ', …' : '');
    return { icon: 'alert', tone: 'warning', tooltip: m.deniedActions(denied.length, listed, timeAgo(r.checkedAt, now)) };
  }
  return { icon: 'check', tone: 'success', tooltip: m.checkedAgo(timeAgo(r.checkedAt, now), r.stale) };
}

type Listener = () => void;

export interface PermissionBackend {
  get(profile: string, region: string): Promise<PermissionReport | null>;
  check(profile: string, region: string, force: boolean): Promise<PermissionReport>;
}

export const commandBackend: PermissionBackend = {
  get: (profile, region) => invoke<PermissionReport | null>('permissions_get', { profile, region: region || null }),
  check: (profile, region, force) => invoke<PermissionReport>('permissions_check', { profile, region: region || null, force }),
};

function failureText(error: unknown): string {
  if (typeof error === 'string' && error) return error;
  if (error instanceof Error && error.message) return error.message;
  return m.checkFailed;
}

/** One store per page. */
export class PermissionStore {
  private entries = new Map<string, PermissionEntry>();
  private listeners = new Set<Listener>();
  selected = { profile: '', region: '' };
  version = 0;

  constructor(private backend: PermissionBackend = commandBackend, private now: () => number = Date.now) {}

  subscribe(listener: Listener): () => void {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  }

  snapshot(profile: string, region: string): PermissionEntry {
    return this.entries.get(pairKey(profile, region)) ?? { report: null, checking: false };
  }

  select(profile: string, region: string) {
    this.selected = { profile, region };
    this.changed();
  }

  async ensure(profile: string, region: string) {
    if (!profile || this.snapshot(profile, region).checking) return;
    if (!this.snapshot(profile, region).report) {
      try {
        const report = await this.backend.get(profile, region);
        if (report) this.put(profile, region, { ...this.snapshot(profile, region), report });
      } catch {
        // A failed read is only a missed shortcut: the check below answers.
      }
    }
    const r = this.snapshot(profile, region).report;
    // A report made stale by a refusal AWS gave stays until the user rechecks: a new simulation
    // would say the action is allowed again and the refusal would vanish before anyone saw it.
    const staleByCheck = r?.stale && !r.deniedAt;
    if (!r || staleByCheck || this.now() - r.checkedAt >= DAY_MS) await this.run(profile, region, false);
  }

  recheck(profile: string, region: string) {
    if (!profile) return Promise.resolve();
    return this.run(profile, region, true);
  }

  afterSignIn(profile: string, region: string) {
    return this.run(profile, region, true);
  }

  markDenied(event: DeniedEvent) {
    const entry = this.entries.get(pairKey(event.profile, event.region));
    if (!entry?.report) return;
    const actions = { ...entry.report.actions };
    if (event.action && actions[event.action]) actions[event.action] = { ...actions[event.action], state: 'denied', reason: m.refusedReason };
    this.put(event.profile, event.region, { ...entry, report: { ...entry.report, actions, stale: true, deniedAt: this.now() } });
  }

  private async run(profile: string, region: string, force: boolean) {
    if (this.snapshot(profile, region).checking) return;
    this.put(profile, region, { report: this.snapshot(profile, region).report, checking: true });
    try {
      const report = await this.backend.check(profile, region, force);
      this.put(profile, region, { report, checking: false });
    } catch (error) {
      this.put(profile, region, { report: this.snapshot(profile, region).report, checking: false, error: failureText(error) });
    }
  }

  private put(profile: string, region: string, entry: PermissionEntry) {
    this.entries.set(pairKey(profile, region), entry);
    this.changed();
  }

  private changed() {
    this.version += 1;
    this.listeners.forEach((l) => l());
  }
}

export const permissionStore = new PermissionStore();

import type { Tone } from '../../kit';
import { m } from './messages';

// What the Valkey workspace shows of the caches, one cache's description and its users.

export interface CacheEndpoint { host: string; port: number }

export interface ValkeyCache {
  id: string;
  arn: string;
  kind: string;
  engine: string;
  engineVersion: string | null;
  status: string | null;
  clusterMode: string | null;
  tls: boolean;
  auth: string;
  primary: CacheEndpoint | null;
  reader: CacheEndpoint | null;
  nodeType: string | null;
  description?: string | null;
  userGroupIds: string[];
  members: number;
}

export interface CacheList { region: string; caches: ValkeyCache[]; notes: string[] }

export interface CacheNode { id: string; role: string | null; endpoint: CacheEndpoint | null; availabilityZone: string | null; status: string | null }
export interface LogDelivery { logType: string | null; destinationType: string | null; destination: string | null; status: string | null }

export interface CacheDetail extends ValkeyCache {
  transitEncryptionMode: string | null;
  atRestEncryption: boolean | null;
  authTokenEnabled: boolean;
  securityGroups: string[];
  subnetGroup: string | null;
  subnetIds: string[];
  nodes: CacheNode[];
  logDelivery: LogDelivery[];
  multiAz: string | null;
  automaticFailover: string | null;
  snapshotRetentionDays: number | null;
  createdMs: number | null;
  nodesError: string | null;
}

export interface UserAccess {
  enabled: boolean;
  keyPatterns: string[];
  channelPatterns: string[];
  writeKeyPatterns: string[];
  writeCommands: string[];
  commandsAllowed: string[];
  commandsDenied: string[];
  categoriesAllowed: string[];
  categoriesDenied: string[];
  readOnly: boolean;
  canSubscribe: boolean;
  canSsubscribe: boolean;
  canListChannels: boolean;
  canListShardChannels: boolean;
  canInfo: boolean;
}

export interface CacheUser {
  userId: string;
  userName: string;
  authType: string;
  status: string | null;
  accessString: string;
  access: UserAccess;
  userGroupIds: string[];
  unusable: string | null;
}

export function filterCaches(caches: ValkeyCache[], filter: string): ValkeyCache[] {
  const f = filter.trim().toLowerCase();
  return f ? caches.filter((c) => c.id.toLowerCase().includes(f)) : caches;
}

const AUTH: Record<string, string> = { iam: 'IAM', password: 'Passwords', token: 'AUTH token', mixed: 'Mixed', users: 'User group', none: 'None' };
export const authLabel = (auth: string): string => AUTH[auth] ?? auth;

const CLUSTER: Record<string, string> = { disabled: 'Disabled', enabled: 'Enabled', compatible: 'Compatible' };
export const clusterModeLabel = (mode: string | null): string => (mode ? CLUSTER[mode] ?? mode : '—');

const engineName = (engine: string) => (engine === 'valkey' ? 'Valkey' : 'Redis OSS');
export const engineText = (c: Pick<ValkeyCache, 'engine' | 'engineVersion'>): string => `${engineName(c.engine)} ${c.engineVersion ?? ''}`.trim();

// "valkey 8.0" or "redis 7.1": the engine with the major and minor of its version.
export function listEngine(c: Pick<ValkeyCache, 'engine' | 'engineVersion'>): string {
  const name = c.engine === 'valkey' ? 'valkey' : 'redis';
  const version = (c.engineVersion ?? '').split('.').slice(0, 2).join('.');
  return version ? `${name} ${version}` : name;
}

export function statusTone(status: string | null): Tone {
  const s = (status ?? '').toLowerCase();
  if (s === 'available' || s === 'active') return 'success';
  if (s === 'deleting' || s.includes('fail')) return 'danger';
  return 'warning';
}

export const isQuietStatus = (status: string | null): boolean => status === 'available' || status === 'active';
export const isServerless = (c: Pick<ValkeyCache, 'kind'>): boolean => c.kind === 'serverless';
export const isSharded = (c: Pick<ValkeyCache, 'clusterMode'>): boolean => !!c.clusterMode && c.clusterMode !== 'disabled';

export const endpointText = (e: CacheEndpoint | null | undefined): string | undefined => (e ? `${e.host}:${e.port}` : undefined);

export function nodesText(c: ValkeyCache): { label: string; value: string } {
  if (isServerless(c)) return { label: m.type, value: m.serverless };
  return { label: m.nodes, value: `${c.members} × ${c.nodeType ?? '—'}` };
}

export function inTransitText(d: CacheDetail): string {
  if (!d.tls) return m.off;
  return d.transitEncryptionMode ? `TLS ${d.transitEncryptionMode}` : 'TLS';
}

export function atRestText(d: CacheDetail): string {
  if (d.atRestEncryption === null) return '—';
  return d.atRestEncryption ? m.encrypted : m.off;
}

export const listText = (list: string[]): string => list.join(', ') || '—';

export function userAccessLabel(u: CacheUser): { text: string; tone: Tone; title?: string } {
  if (u.unusable) return u.authType === 'iam' ? { text: m.unusable, tone: 'danger' } : { text: m.notIam, tone: 'neutral' };
  if (u.access.readOnly) return { text: m.readOnly, tone: 'info' };
  return { text: m.canWrite, tone: 'warning', title: m.canWriteTitle };
}

// "keys {k} · channels {c} · {a}": what the user's rules reach, in one line.
export function userRulesText(u: CacheUser): string {
  const a = u.access;
  const keys = a.keyPatterns.join(' ') || m.noKeys;
  const channels = a.channelPatterns.join(' ') || m.noChannels;
  const allowed = [...a.categoriesAllowed.map((c) => `@${c}`), ...a.commandsAllowed].join(' ') || m.nothing;
  return `keys ${keys} · channels ${channels} · ${allowed}`;
}

export function logDeliveryLine(l: LogDelivery): { label: string; value: string } {
  return {
    label: l.logType ? `${l.logType} delivery` : m.logDelivery,
    value: [l.destinationType, l.destination, l.status].filter((x): x is string => !!x).join(' · ') || '—',
  };
}

export const primaryLabel = (c: ValkeyCache): string => (isSharded(c) ? m.configuration : m.primary);

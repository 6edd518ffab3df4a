import type { TunnelView } from '../../components/tunnel/tunnelClient';
import { m } from './messages';

// The RDS workspace's pure rules: target keys and labels, the filter, saved connections, the
// tunnel choice, the connect form's checks and request, drafts and favourites.

export type TargetKind = 'instance' | 'multiAzCluster' | 'auroraCluster';

export interface RdsTarget {
  id: string;
  resourceArn: string;
  identifier: string;
  engine: string;
  engineVersion: string | null;
  endpoint: string;
  readerEndpoint: string | null;
  port: number;
  status: string;
  kind: TargetKind;
  masterUserSecretArn?: string | null;
}

export interface RdsTargetList {
  profile: string;
  region: string;
  targets: RdsTarget[];
}

export interface SavedConnection {
  id: string;
  targetKey: string;
  mode: 'read' | 'write';
  endpoint: string;
  port: number;
  localPort: number;
  username: string;
  database: string;
  lastUsedAt: number;
}

export interface ConnectForm {
  mode: 'read' | 'write';
  endpoint: 'writer' | 'reader';
  localPort: string;
  user: string;
  database: string;
}

export const DEFAULT_FORM: ConnectForm = { mode: 'read', endpoint: 'writer', localPort: '', user: '', database: '' };

export interface ConnectRequest {
  targetKey: string;
  mode: 'read' | 'write';
  profile: string;
  region: string;
  host: string;
  port: number;
  localPort: number;
  user: string;
  database: string;
  tunnelId?: string;
}

export function rdsTargetKey(profile: string, region: string, identifier: string): string {
  return `${profile}|${region}|${identifier}`;
}

export function kindLabel(kind: string): string {
  return m.kindLabel[kind] ?? m.kindLabel.instance;
}

export function targetKindLine(t: RdsTarget): string {
  return kindLabel(t.kind) + (t.readerEndpoint ? m.writerAndReader : '');
}

export function filterTargets(targets: readonly RdsTarget[], filter: string): RdsTarget[] {
  const f = filter.trim().toLowerCase();
  return f ? targets.filter((t) => t.identifier.toLowerCase().includes(f)) : [...targets];
}

/** The answer of `list_rds_targets` as the page reads it; anything malformed reads as no targets. */
export function targetListOf(answer: unknown): RdsTargetList {
  const a = (answer ?? {}) as Partial<RdsTargetList>;
  return { profile: String(a.profile ?? ''), region: String(a.region ?? ''), targets: Array.isArray(a.targets) ? a.targets : [] };
}

/** The saved connections of one target, newest first as the list comes. */
export function connectionsOf(all: readonly SavedConnection[], targetKey: string): SavedConnection[] {
  return all.filter((c) => c.targetKey === targetKey);
}

export function connectionLine(c: SavedConnection | undefined): string {
  return c ? `${c.database} · ${c.username} · ${c.mode}` : m.notConnected;
}

/** The form filled from the target's most recent saved connection, else the defaults. */
export function formFrom(t: RdsTarget, recent: SavedConnection | undefined): ConnectForm {
  if (!recent) return { ...DEFAULT_FORM };
  return {
    mode: recent.mode,
    endpoint: t.readerEndpoint && recent.endpoint === t.readerEndpoint ? 'reader' : 'writer',
    localPort: recent.localPort ? String(recent.localPort) : '',
    user: recent.username,
    database: recent.database,
  };
}

export function endpointOf(t: RdsTarget, choice: 'writer' | 'reader'): string {
  return choice === 'reader' && t.readerEndpoint ? t.readerEndpoint : t.endpoint;
}

/** The tunnels of the snapshot that forward to host:port. */
export function tunnelsTo(tunnels: readonly TunnelView[], host: string, port: number): TunnelView[] {
  const h = host.toLowerCase();
  return tunnels.filter((t) => t.forwards.some((f) => f.host.toLowerCase() === h && f.port === port));
}

export function isRunning(t: TunnelView): boolean {
  return t.state === 'connected';
}

/** The tunnel in use: none for the stored choice "own"; else the stored id, the first running match, none. */
export function chosenTunnel(matching: readonly TunnelView[], stored: string | null): TunnelView | null {
  if (stored === 'own') return null;
  return matching.find((t) => t.id === stored) ?? matching.find(isRunning) ?? null;
}

/** The stored choice when switching to the program's tunnel: the first running match, else the first. */
export function programTunnelChoice(matching: readonly TunnelView[]): string | null {
  return (matching.find(isRunning) ?? matching[0])?.id ?? null;
}

/** A running RDS tunnel of the profile that goes elsewhere, when none matches. */
export function elsewhereTunnel(tunnels: readonly TunnelView[], matching: readonly TunnelView[], profile: string): TunnelView | null {
  if (matching.length > 0) return null;
  return tunnels.find((t) => t.kind === 'rds' && t.profile === profile && isRunning(t) && t.forwards.length > 0) ?? null;
}

export function tunnelChoiceKey(targetKey: string): string {
  return `calderix.rds.tunnel.${targetKey}`;
}

/** The first failing check of the form, or null. */
export function checkConnect(form: ConnectForm, tunnel: TunnelView | null): string | null {
  if (tunnel && !isRunning(tunnel)) return m.startTunnelFirst(tunnel.name);
  if (!tunnel) {
    const p = form.localPort.trim();
    const n = Number(p);
    if (!/^[0-9]+$/.test(p) || n < 1 || n > 65535) return m.enterLocalPort;
  }
  if (!form.user.trim() || !form.database.trim()) return m.enterUserAndDatabase;
  return null;
}

export function connectRequest(t: RdsTarget, profile: string, region: string, form: ConnectForm, tunnel: TunnelView | null): ConnectRequest {
  const r: ConnectRequest = {
    targetKey: rdsTargetKey(profile, region, t.identifier),
    mode: form.mode,
    profile,
    region,
    host: endpointOf(t, form.endpoint),
    port: t.port,
    localPort: tunnel ? 0 : Number(form.localPort.trim()),
    user: form.user.trim(),
    database: form.database.trim(),
  };
  if (tunnel) r.tunnelId = tunnel.id;
  return r;
}

/** The request that reconnects a saved connection; a tunnel connection takes the stored choice unless "own". */
export function reconnectRequest(t: RdsTarget, profile: string, region: string, c: SavedConnection, storedTunnel: string | null): ConnectRequest {
  const r: ConnectRequest = {
    targetKey: c.targetKey,
    mode: c.mode,
    profile,
    region,
    host: c.endpoint,
    port: t.port,
    localPort: c.localPort,
    user: c.username,
    database: c.database,
  };
  if (c.localPort === 0 && storedTunnel && storedTunnel !== 'own') r.tunnelId = storedTunnel;
  return r;
}

export function relativeTime(at: number, now: number, dateText: (t: number) => string): string {
  const d = now - at;
  if (d < 60_000) return m.justNow;
  if (d < 3_600_000) return m.minutesAgo(Math.floor(d / 60_000));
  if (d < 86_400_000) return m.hoursAgo(Math.round(d / 3_600_000));
  return dateText(at);
}

/** The draft with the statement appended after a blank line, or the statement alone for a blank draft. */
export function appendToDraft(draft: string, statement: string): string {
  const sql = statement.trim();
  return draft.trim() === '' ? sql : `${draft.replace(/\s+$/, '')}\n\n${sql}`;
}

// ---- favourites ----

export const FAVOURITES_KEY = 'calderix_rds_favourites';

export interface RdsFavourite {
  id: string;
  profile: string;
  region: string;
  target: string;
  database: string;
  sql: string;
  label?: string;
}

const TEXT_FIELDS = ['id', 'profile', 'region', 'target', 'database', 'sql'] as const;

export function parseFavourites(raw: string | null): RdsFavourite[] {
  if (raw === null) return [];
  let value: unknown;
  try {
    value = JSON.parse(raw);
  } catch {
    return [];
  }
  if (!Array.isArray(value)) return [];
  return value.flatMap((v) => {
    if (!v || typeof v !== 'object') return [];
    const o = v as Record<string, unknown>;
    if (!TEXT_FIELDS.every((k) => typeof o[k] === 'string')) return [];
    const f: RdsFavourite = { id: o.id as string, profile: o.profile as string, region: o.region as string, target: o.target as string, database: o.database as string, sql: o.sql as string };
    if (typeof o.label === 'string' && o.label.trim()) f.label = o.label;
    return [f];
  });
}

export function readFavourites(storage: Pick<Storage, 'getItem'> | null): RdsFavourite[] {
  try {
    return parseFavourites(storage ? storage.getItem(FAVOURITES_KEY) : null);
  } catch {
    return [];
  }
}

/** Writes the list; false when the storage refused it, so the page can say the change was not kept. */
export function storeFavourites(storage: Pick<Storage, 'setItem'> | null, list: readonly RdsFavourite[]): boolean {
  if (!storage) return false;
  try {
    storage.setItem(FAVOURITES_KEY, JSON.stringify(list));
    return true;
  } catch {
    return false;
  }
}

export function collapseWhitespace(sql: string): string {
  return sql.replace(/\s+/g, ' ').trim();
}

export function favouriteDetails(f: RdsFavourite): string[] {
  return [`${f.target} / ${f.database}`, `profile ${f.profile}`, f.region];
}

/** The label kept: a blank label is removed. */
export function withLabel(f: RdsFavourite, label: string): RdsFavourite {
  const { label: _old, ...rest } = f;
  void _old;
  return label.trim() ? { ...rest, label: label.trim() } : rest;
}

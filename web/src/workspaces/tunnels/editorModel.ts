import { m } from './messages';
import { forwardText, savedForm, suggestedLocalPort, type Forward, type SavedTunnel, type TunnelKind } from './tunnelsModel';

// The tunnel editor's rules: the forwards its fields stand for, the default name, the checks
// before a test or a save, the tunnel it sends, and the destination choices it offers.

// ---- editor --------------------------------------------------------------------------------

/**
 * The editor's fields; host, port and local port are kept as typed. A custom tunnel saved with
 * several destinations edits its first one and keeps the others as they are.
 */
export interface EditorForm {
  tunnel: SavedTunnel;
  customHost: string;
  customPort: string;
  localPortText: string;
  moreForwards: Forward[];
}

export function editorForm(t: SavedTunnel): EditorForm {
  const first = t.forwards[0];
  return {
    tunnel: savedForm(t),
    customHost: t.kind === 'custom' && first ? first.host : '',
    customPort: t.kind === 'custom' && first ? String(first.port) : '',
    localPortText: t.localPort === null ? '' : String(t.localPort),
    moreForwards: t.kind === 'custom' ? t.forwards.slice(1).map((f) => ({ ...f })) : [],
  };
}

const allDigits = (s: string) => /^\d+$/.test(s);

/** The forwards the form stands for: for custom the trimmed host and an all-digit port, then any kept ones. */
export function formForwards(f: EditorForm): Forward[] {
  if (f.tunnel.kind !== 'custom') return f.tunnel.forwards;
  const host = f.customHost.trim();
  const port = f.customPort.trim();
  return host && allDigits(port) ? [{ host, port: Number(port) }, ...f.moreForwards] : [];
}

export function forwardsSummary(forwards: readonly Forward[]): string {
  if (forwards.length === 0) return '';
  if (forwards.length === 1) return forwardText(forwards[0]);
  return m.severalBrokers(forwards.length, forwardText(forwards[0]));
}

/** "{x} tunnel" from the cluster name, the cache id, the database or the host; empty without one. */
export function defaultName(kind: TunnelKind, resource: string | null, host: string): string {
  let x = '';
  if (kind === 'msk' && resource) x = resource.split('/')[1] ?? '';
  else if (kind === 'valkey' && resource) x = resource.split(':').at(-1) ?? '';
  else if (kind === 'rds') x = resource ?? '';
  else if (kind === 'custom') x = host.trim();
  return x ? `${x} tunnel` : '';
}

export function formDefaultName(f: EditorForm): string {
  return defaultName(f.tunnel.kind, f.tunnel.resource, f.customHost);
}

/** The highest local port a tunnel with this many forwards may start at. */
export function highestLocalPort(forwards: number): number {
  return 65536 - Math.max(forwards, 1);
}

/** Every unmet check, in order; empty when the tunnel can be tested and saved. */
export function editorChecks(f: EditorForm): string[] {
  const t = f.tunnel;
  const forwards = formForwards(f);
  const out: string[] = [];
  if (t.kind !== 'custom' && !t.resource) out.push(m.chooseResource(t.kind));
  if (forwards.length === 0) {
    if (t.kind === 'custom') out.push(m.enterDestination);
    else if (t.kind === 'msk' && t.resource) out.push(m.waitingBrokers);
  }
  if (!/^i-[0-9a-f]{8,17}$/.test(t.instanceId.trim())) out.push(m.chooseBastion);
  if (t.localAccess && t.kind !== 'msk') {
    const text = f.localPortText.trim();
    const port = allDigits(text) ? Number(text) : NaN;
    const n = Math.max(forwards.length, 1);
    if (!Number.isFinite(port) || port < 1024 || port + n - 1 > 65535) out.push(m.localPortRange(highestLocalPort(forwards.length)));
  }
  return out;
}

/** The tunnel the editor sends to save and to test. */
export function formToSend(f: EditorForm): SavedTunnel {
  const t = f.tunnel;
  const text = f.localPortText.trim();
  return {
    ...savedForm(t),
    name: t.name.trim() ? t.name : formDefaultName(f),
    instanceId: t.instanceId.trim(),
    documentName: t.documentName.trim(),
    resource: t.kind === 'custom' ? null : t.resource,
    forwards: formForwards(f).map((x) => ({ host: x.host, port: x.port })),
    localPort: t.kind === 'msk' ? null : allDigits(text) ? Number(text) : null,
  };
}

/** The form after a change of kind: resource, forwards and typed destination cleared. */
export function withKind(f: EditorForm, kind: TunnelKind): EditorForm {
  return { ...f, tunnel: { ...f.tunnel, kind, resource: null, forwards: [] }, customHost: '', customPort: '', moreForwards: [] };
}

/** Local access switched; for kinds other than MSK an empty local port takes the suggested one. */
export function withLocalAccess(f: EditorForm, on: boolean): EditorForm {
  const next = { ...f, tunnel: { ...f.tunnel, localAccess: on } };
  if (on && f.tunnel.kind !== 'msk' && !f.localPortText.trim()) {
    const first = formForwards(f)[0];
    next.localPortText = String(suggestedLocalPort(first?.port));
  }
  return next;
}

export function localPortHint(forwards: number, portText: string): string {
  if (forwards > 1) return m.consecutivePorts(portText.trim() || m.thisPort, forwards - 1);
  return m.onePort;
}

// ---- choices of the editor -----------------------------------------------------------------

export interface ChoiceOption {
  value: string;
  label: string;
  detail?: string;
}

export interface RdsTarget {
  identifier: string;
  kind: string;
  endpoint?: string | null;
  readerEndpoint?: string | null;
  port?: number | null;
}

export interface MskClusterChoice {
  name: string;
  arn: string;
  kind: string;
}

export interface CacheChoice {
  id: string;
  arn: string;
  kind: string;
  engine: string;
  engineVersion?: string | null;
  clusterMode?: string;
  primary?: { host: string; port: number } | null;
}

/** A list answer as an array, or as the array under one of the given keys. */
export function listOf<T>(answer: unknown, keys: readonly string[]): T[] {
  if (Array.isArray(answer)) return answer as T[];
  if (answer && typeof answer === 'object') {
    for (const k of keys) {
      const v = (answer as Record<string, unknown>)[k];
      if (Array.isArray(v)) return v as T[];
    }
  }
  return [];
}

export function rdsOption(t: RdsTarget): ChoiceOption {
  return { value: t.identifier, label: t.identifier, detail: t.kind === 'instance' ? m.instance : m.cluster };
}

export function cacheOption(c: CacheChoice): ChoiceOption {
  let detail: string;
  if (c.kind === 'serverless') detail = m.serverless;
  else if (c.clusterMode && c.clusterMode !== 'disabled') detail = m.sharded;
  else detail = [c.engine, c.engineVersion].filter(Boolean).join(' ');
  return { value: c.arn, label: c.id, detail };
}

/** The forward of an RDS target on its writer or reader endpoint. */
export function rdsForwards(t: RdsTarget, reader: boolean): Forward[] {
  const host = reader && t.readerEndpoint ? t.readerEndpoint : t.endpoint;
  return host ? [{ host, port: t.port ?? 5432 }] : [];
}

export function cacheForwards(c: CacheChoice): Forward[] {
  return c.primary ? [{ host: c.primary.host.toLowerCase(), port: c.primary.port }] : [];
}

/** The first endpoint of each broker, lower-cased, on port 9098. */
export function brokerForwards(described: unknown): Forward[] {
  const brokers = described && typeof described === 'object' ? (described as { brokers?: unknown }).brokers : null;
  if (!Array.isArray(brokers)) return [];
  const out: Forward[] = [];
  for (const b of brokers) {
    const endpoints = b && typeof b === 'object' ? (b as { endpoints?: unknown }).endpoints : null;
    const first = Array.isArray(endpoints) ? endpoints.find((e) => typeof e === 'string' && e) : null;
    if (typeof first === 'string') out.push({ host: first.toLowerCase(), port: 9098 });
  }
  return out;
}

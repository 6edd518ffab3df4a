import type { Tone } from '../../kit/tone';
import { m } from './messages';

// The saved tunnels as the back end shows them, and the pure rules of the Tunnels workspace:
// state labels and tones, the default tunnel, the detail's rows and texts, and the editor's
// forwards, default name, checks and the tunnel it sends.

export type TunnelKind = 'rds' | 'msk' | 'valkey' | 'custom';
export type TunnelState = 'connecting' | 'connected' | 'reconnecting' | 'stale' | 'signIn' | 'closed' | 'stopped';
export type Verdict = 'ready' | 'blocked' | 'noDocument' | 'unknown';

export interface Forward {
  host: string;
  port: number;
}

/** The twelve saved fields, in the order the back end reads them. */
export interface SavedTunnel {
  id: string;
  name: string;
  profile: string;
  region: string;
  instanceId: string;
  documentName: string;
  kind: TunnelKind;
  resource: string | null;
  forwards: Forward[];
  keepOpen: boolean;
  localAccess: boolean;
  localPort: number | null;
}

export interface SessionView {
  host: string;
  port: number;
  state: TunnelState;
  attempt?: number | null;
  reason?: string | null;
  sessionId?: string | null;
  openConnections: number;
  local?: string | null;
  localError?: string | null;
}

export interface TunnelView extends SavedTunnel {
  state: TunnelState;
  attempt?: number | null;
  reason?: string | null;
  sessions: SessionView[];
}

export interface TunnelsSnapshot {
  tunnels: TunnelView[];
  maxSessions: number;
  sessionsUsed: number;
}

export interface TestResult {
  detail: string;
  sessionMs: number;
  connectMs: number;
  confirmed: boolean;
}

export interface Candidate {
  instanceId: string;
  name?: string | null;
  privateIp?: string | null;
  instanceType?: string | null;
  verdict: Verdict;
  reason: string;
  hints: string[];
  documents: string[];
}

export interface DetectResult {
  notes: string[];
  candidates: Candidate[];
}

export interface DetectRequest {
  profile: string;
  region: string;
  kind: TunnelKind;
  resource?: string | null;
  host?: string | null;
  port?: number | null;
}

export interface BrokerSetup {
  host: string;
  address: string;
  port: number;
  aliasReady: boolean;
  hostsReady: boolean;
  reason?: string | null;
}

export interface LocalSetup {
  brokers: BrokerSetup[];
  ready: boolean;
  aliasCommands: string[];
  hostsCommand?: string | null;
  undoCommands: string[];
}

export const STANDARD_DOCUMENT = 'AWS-StartPortForwardingSessionToRemoteHost';
export const KINDS: readonly TunnelKind[] = ['rds', 'msk', 'valkey', 'custom'];

const STATE_TONES: Record<TunnelState, Tone> = {
  connecting: 'warning',
  connected: 'success',
  reconnecting: 'warning',
  stale: 'warning',
  signIn: 'danger',
  closed: 'danger',
  stopped: 'muted',
};

export function stateLabel(state: TunnelState, attempt?: number | null): string {
  if (state === 'reconnecting' && attempt) return m.reconnectingAttempt(attempt);
  return m.states[state] ?? m.states.stopped;
}

export function stateTone(state: TunnelState): Tone {
  return STATE_TONES[state] ?? 'muted';
}

/** Running: any state but stopped, closed and signIn. */
export function isRunning(state: TunnelState): boolean {
  return state !== 'stopped' && state !== 'closed' && state !== 'signIn';
}

export function kindLabel(kind: TunnelKind): string {
  return m.kinds[kind] ?? kind;
}

export function verdictTone(verdict: Verdict): Tone {
  return ({ ready: 'success', blocked: 'danger', noDocument: 'warning', unknown: 'muted' } as const)[verdict] ?? 'muted';
}

export function defaultTunnel(profile: string, region: string): SavedTunnel {
  return {
    id: '',
    name: '',
    profile,
    region,
    instanceId: '',
    documentName: STANDARD_DOCUMENT,
    kind: 'rds',
    resource: null,
    forwards: [],
    keepOpen: false,
    localAccess: false,
    localPort: null,
  };
}

/** The destination port plus 10000 while that fits, else 15000. */
export function suggestedLocalPort(port: number | null | undefined): number {
  if (port === null || port === undefined || !Number.isFinite(port)) return 15000;
  return port + 10000 <= 65535 ? port + 10000 : 15000;
}

/** The tunnels with a forward to this host (any case) and port. */
export function tunnelsTo<T extends SavedTunnel>(tunnels: readonly T[], host: string, port: number): T[] {
  const wanted = host.toLowerCase();
  return tunnels.filter((t) => t.forwards.some((f) => f.port === port && f.host.toLowerCase() === wanted));
}

/** Exactly the saved fields, in order; the live ones are left behind. */
export function savedForm(t: SavedTunnel): SavedTunnel {
  return {
    id: t.id,
    name: t.name,
    profile: t.profile,
    region: t.region,
    instanceId: t.instanceId,
    documentName: t.documentName,
    kind: t.kind,
    resource: t.resource,
    forwards: t.forwards.map((f) => ({ host: f.host, port: f.port })),
    keepOpen: t.keepOpen,
    localAccess: t.localAccess,
    localPort: t.localPort,
  };
}

export const forwardText = (f: Forward) => `${f.host}:${f.port}`;

// ---- detail --------------------------------------------------------------------------------

export function testResultText(r: TestResult): string {
  return m.testResult(r.detail, r.sessionMs, r.connectMs) + (r.confirmed ? '' : m.notConfirmed);
}

/** The notice a state calls for: sign-in always asks to start again; closed shows its reason. */
export function stateNotice(t: Pick<TunnelView, 'state' | 'reason'>): string | null {
  if (t.state === 'signIn') return m.signInNotice(t.reason ?? '');
  if (t.state === 'closed' && t.reason) return t.reason;
  return null;
}

export interface SessionRow {
  key: string;
  destination: string;
  state: TunnelState;
  label: string;
  tone: Tone;
  reason: string | null;
  local: string | null;
  connections: number;
  sessionId: string;
}

/** One row per session; before any session exists one closed row per forward. A stopped tunnel shows every row stopped. */
export function sessionRows(t: TunnelView): SessionRow[] {
  const sessions: SessionView[] =
    t.sessions.length > 0 ? t.sessions : t.forwards.map((f) => ({ host: f.host, port: f.port, state: 'closed', openConnections: 0 }));
  return sessions.map((s, i) => {
    const state: TunnelState = t.state === 'stopped' ? 'stopped' : s.state;
    return {
      key: `${i}-${s.host}:${s.port}`,
      destination: `${s.host}:${s.port}`,
      state,
      label: stateLabel(state, s.attempt),
      tone: stateTone(state),
      reason: s.reason ?? null,
      local: s.local ?? null,
      connections: s.openConnections ?? 0,
      sessionId: s.sessionId ?? '',
    };
  });
}

export function deleteQuestion(name: string, running: boolean): string {
  return m.deleteQuestion(name, running);
}

export function idleText(keepOpen: boolean): string {
  return keepOpen ? m.keptOpen : m.idleShutdown;
}

/** The two lines of the local Valkey client example. */
export function valkeyExample(localPort: number | null, host: string | undefined): string {
  const port = localPort === null ? '<local port>' : String(localPort);
  return `valkey-cli -h 127.0.0.1 -p ${port} --tls --sni ${host || '<cache host>'} \\\n  --user <iam-user-id> --pass "$VALKEY_IAM_TOKEN"`;
}

/** Lines a copyable block of commands needs: one per 70 characters of each command, at least one each. */
export function commandLines(commands: readonly string[]): number {
  return commands.reduce((n, c) => n + Math.max(1, Math.ceil(c.length / 70)), 0);
}

export function candidateLine(c: Candidate): string {
  return [c.instanceId, c.privateIp, c.instanceType].filter((x): x is string => !!x).join(' · ');
}

export function detectRequestFor(t: SavedTunnel): DetectRequest {
  if (t.kind === 'custom') {
    const f = t.forwards[0];
    return { profile: t.profile, region: t.region, kind: t.kind, host: f?.host ?? null, port: f?.port ?? null };
  }
  return { profile: t.profile, region: t.region, kind: t.kind, resource: t.resource };
}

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

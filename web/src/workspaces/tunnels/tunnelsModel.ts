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
/** The sentence under the tunnel's head: why it closed, stopped on its own, reconnects, or what last happened to a connection. */
export function stateNotice(t: Pick<TunnelView, 'state' | 'reason'>): string | null {
  if (t.state === 'signIn') return m.signInNotice(t.reason ?? '');
  return t.reason || null;
}

/** The tone of that sentence. */
export function stateNoticeTone(state: TunnelState): 'error' | 'warning' | 'info' {
  if (state === 'closed') return 'error';
  if (state === 'signIn' || state === 'reconnecting' || state === 'stale') return 'warning';
  return 'info';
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

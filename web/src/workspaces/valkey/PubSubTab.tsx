import { X } from 'lucide-react';
import { useMemo, useState } from 'react';
import { errorText } from '../../commands/errorText';
import { formatTimestamp } from '../../components/tunnel/kafkaMessages';
import { Button, ConfirmStrip, Notice, SegmentedControl, Select, formatSize } from '../../kit';
import { valkey } from './commands';
import { WriteButton, WriteFrame } from './ConnectionBar';
import { previewLine, utf8Bytes } from './keysModel';
import { liveMessages as l } from './liveMessages';
import {
  addSubscription,
  styleHint,
  subscribeRequest,
  subscribesToEverything,
  subscriptionCheck,
  channelRuleCheck,
  foundChannels,
  foundTitle,
  publishSuggestions,
  type LiveLimits,
  type Recents,
  type RecentKind,
  type Subscription,
  type SubscriptionKind,
  pubsubStyle,
} from './liveModel';
import { emptyState, LiveControls, LiveLimitsControl, LiveStatus, LiveTable, useValkeyLive, type LiveColumn } from './LiveTable';
import { hasGlob, permissionHint } from './sessionModel';
import type { ValkeySession } from './useValkeySession';
import type { CacheUser } from './valkeyModel';

// The Pub/Sub tab: channels, patterns and sharded channels subscribed live; finding channel
// names; publishing (a guarded write).

const RECENT_OF: Record<SubscriptionKind, RecentKind> = { channel: 'channel', pattern: 'pattern', sharded: 'shardChannel' };
const KIND_LABEL: Record<SubscriptionKind, string> = { channel: l.kindChannel, pattern: l.kindPattern, sharded: l.kindSharded };
const MAX_CHANNEL = 1024;
const MAX_PAYLOAD = 1_048_576;
const LISTEN_SECONDS = ['5', '10', '20', '30'];

/** The columns of the live table: the same array on every render, so rows are drawn once. */
const MESSAGE_COLUMNS: readonly LiveColumn[] = [
  { title: l.colReceived, cell: (m) => formatTimestamp(m.receivedAt) },
  { title: l.colChannel, cell: (m) => <span className="mono">{m.channel}</span> },
  { title: l.colPattern, cell: (m) => m.pattern ?? (m.kind === 'smessage' ? l.shardedMark : '') },
  { title: l.colSize, cell: (m) => formatSize(m.size) },
  { title: l.colPayload, cell: (m) => <span className="mono">{previewLine(m.payload, 240)}</span> },
];

export function PubSubTab({ sessionId, session, user, users, visible, limits, onLimits, recents, onRecent }: {
  sessionId: string;
  session: ValkeySession;
  user: CacheUser | null;
  users: CacheUser[];
  visible: boolean;
  limits: LiveLimits;
  onLimits: (next: LiveLimits) => void;
  recents: Recents;
  onRecent: (kind: RecentKind, name: string) => void;
}) {
  const canSs = !user || user.access.canSsubscribe;
  const style = pubsubStyle(users).style;
  const [kind, setKind] = useState<SubscriptionKind>(style === 'sharded' && canSs ? 'sharded' : 'pattern');
  const [name, setName] = useState(style === 'sharded' && canSs ? '' : user?.access.channelPatterns[0] ?? '*');
  const [entries, setEntries] = useState<Subscription[]>([]);
  const [warning, setWarning] = useState<string | null>(null);
  const [askEverything, setAskEverything] = useState(false);
  const [finding, setFinding] = useState(false);
  const [publishing, setPublishing] = useState(false);
  const [discovered, setDiscovered] = useState<Discovered>(NOTHING_DISCOVERED);
  const live = useValkeyLive(limits, visible);
  const running = live.state !== 'off';

  const add = (k: SubscriptionKind, typed: string) => {
    const n = typed.trim();
    const check = subscriptionCheck(user, k, n);
    if (check) return setWarning(check);
    setWarning(null);
    setEntries((e) => addSubscription(e, { kind: k, name: n }));
  };
  const changeKind = (k: SubscriptionKind) => {
    setKind(k);
    if (k === 'sharded' && hasGlob(name)) setName('');
  };
  const start = async () => {
    setAskEverything(false);
    const request = subscribeRequest(entries, user);
    const ok = await live.start(() => valkey.subscribe(sessionId, request));
    if (ok) for (const e of entries) onRecent(RECENT_OF[e.kind], e.name);
  };
  const hint = styleHint(users, kind, canSs);
  const unused = (user?.access.channelPatterns ?? []).filter((p) => !entries.some((e) => e.kind === 'pattern' && e.name === p));

  return (
    <div className="valkey__tab valkey__live-tab">
      <div className="valkey__main-col">
        <div className="valkey__toolbar">
          <span className="valkey__label">{l.subscribeTo}</span>
          <SegmentedControl
            label={l.subscribeTo}
            value={kind}
            onChange={changeKind}
            disabled={running}
            options={[
              { value: 'channel', label: l.kindChannel },
              { value: 'pattern', label: l.kindPattern },
              { value: 'sharded', label: l.kindSharded, title: canSs ? l.shardedTitle : l.shardedDisabledTitle, disabled: !canSs },
            ]}
          />
          <input className="input mono" aria-label={l.name} value={name} disabled={running} onChange={(e) => setName(e.target.value)} onKeyDown={(e) => e.key === 'Enter' && add(kind, name)} />
          <Button disabled={running} onClick={() => add(kind, name)}>
            {l.add}
          </Button>
          <span className="spacer" />
          <LiveLimitsControl limits={limits} onChange={onLimits} />
          {!running ? (
            <Button variant="primary" disabled={entries.length === 0} onClick={() => (subscribesToEverything(entries) ? setAskEverything(true) : void start())}>
              {l.subscribe}
            </Button>
          ) : (
            <LiveControls live={live} pauseTitle={l.pauseTitle} />
          )}
          <Button title={l.findTitle} aria-pressed={finding} onClick={() => setFinding((f) => !f)}>
            {l.findChannels}
          </Button>
          <Button title={l.publishTitle} aria-pressed={publishing} onClick={() => setPublishing((p) => !p)}>
            {l.publish}
          </Button>
        </div>
        {(entries.length > 0 || (!running && kind !== 'sharded' && unused.length > 0)) && (
          <div className="valkey__chips">
            {entries.map((e) => (
              <span key={`${e.kind}:${e.name}`} className="valkey__chip">
                <span className="valkey__chip-kind">{KIND_LABEL[e.kind]}</span>
                <span className="mono">{e.name}</span>
                {!running && (
                  <button type="button" className="valkey__chip-x" aria-label={l.remove(e.name)} onClick={() => setEntries((all) => all.filter((x) => x !== e))}>
                    <X size={11} />
                  </button>
                )}
              </span>
            ))}
            {!running && kind !== 'sharded' && unused.length > 0 && (
              <>
                <span className="valkey__hint">{l.userPatterns}</span>
                {unused.map((p) => (
                  <button key={p} type="button" className="valkey__chip mono" title={`PSUBSCRIBE ${p}`} onClick={() => add('pattern', p)}>
                    {p}
                  </button>
                ))}
              </>
            )}
          </div>
        )}
        {!running && recents[RECENT_OF[kind]].length > 0 && (
          <div className="valkey__chips">
            {recents[RECENT_OF[kind]].map((r) => (
              <button key={r} type="button" className="valkey__chip mono" onClick={() => add(kind, r)}>
                {r}
              </button>
            ))}
          </div>
        )}
        {!running && <Notice tone={hint.warning ? 'warning' : 'info'}>{hint.text}</Notice>}
        {warning && <Notice tone="warning">{warning}</Notice>}
        {askEverything && (
          <ConfirmStrip label={l.everythingTitle} confirmLabel={l.subscribeAnyway} onConfirm={() => void start()} onCancel={() => setAskEverything(false)}>
            {l.everythingBody(limits.maxMessages)}
          </ConfirmStrip>
        )}
        {finding && <FindChannels sessionId={sessionId} user={user} users={users} discovered={discovered} onDiscovered={setDiscovered} onPick={(k, n) => add(k, n)} />}
        {publishing && <PublishPanel session={session} user={user} suggestions={publishSuggestions(recents, users, discovered.heard?.channels ?? [])} onRecent={onRecent} />}
        {live.error && <Notice>{live.error}</Notice>}
        {live.notice && <Notice tone="info">{live.notice}</Notice>}
        <LiveTable
          rows={live.rows}
          label={l.messagesTable}
          columns={MESSAGE_COLUMNS}
          empty={running ? emptyState(l.waitingMessagesTitle, l.waitingMessagesBody) : emptyState(l.listenTitle, l.listenBody)}
        />
        <LiveStatus live={live} limits={limits} count={live.rows.length} />
      </div>
    </div>
  );
}

// What Find channels turned up; kept by the tab, so the names outlive the panel and feed Publish.
interface Heard {
  line: string;
  notice: string | null;
  channels: { name: string; messages: number }[];
}
interface Discovered {
  heard: Heard | null;
  active: string[];
  shard: string[];
}
const NOTHING_DISCOVERED: Discovered = { heard: null, active: [], shard: [] };

function FindChannels({ sessionId, user, users, discovered, onDiscovered, onPick }: {
  sessionId: string;
  user: CacheUser | null;
  users: CacheUser[];
  discovered: Discovered;
  onDiscovered: (update: (d: Discovered) => Discovered) => void;
  onPick: (kind: SubscriptionKind, name: string) => void;
}) {
  const rules = user?.access.channelPatterns ?? [];
  const [pattern, setPattern] = useState(rules[0] ?? '');
  const [seconds, setSeconds] = useState('10');
  const [busy, setBusy] = useState<string | null>(null);
  const { heard, active, shard } = discovered;
  const setHeard = (next: Heard) => onDiscovered((d) => ({ ...d, heard: next }));
  const setActive = (names: string[]) => onDiscovered((d) => ({ ...d, active: names }));
  const setShard = (names: string[]) => onDiscovered((d) => ({ ...d, shard: names }));
  const [error, setError] = useState<string | null>(null);
  const found = useMemo(() => foundChannels(users, heard?.channels ?? [], active, shard), [users, heard, active, shard]);
  const sharded = pubsubStyle(users).style === 'sharded';

  const listen = async () => {
    setBusy('listen');
    setError(null);
    try {
      const a = await valkey.discoverChannels(sessionId, Number(seconds), pattern, rules);
      setHeard({ line: l.heard(a.messages, a.channels.length, a.more), notice: a.notice, channels: a.channels });
    } catch (e) {
      setError(errorText(e, l.listenFailed));
    } finally {
      setBusy(null);
    }
  };
  const list = async (shardChannels: boolean) => {
    setBusy(shardChannels ? 'shard' : 'active');
    setError(null);
    try {
      const names = await valkey.pubsubChannels(sessionId, shardChannels);
      (shardChannels ? setShard : setActive)(names);
    } catch (e) {
      setError(errorText(e, l.listFailed));
    } finally {
      setBusy(null);
    }
  };

  return (
    <div className="valkey__panel" role="region" aria-label={l.findChannels}>
      <div className="valkey__toolbar">
        <Select label={l.listenPattern} value={pattern} placeholder={l.noRules} options={rules.map((r) => ({ value: r, label: r }))} onChange={setPattern} bordered mono title={l.listenPatternTitle} />
        <Select label={l.listenSeconds} value={seconds} options={LISTEN_SECONDS.map((s) => ({ value: s, label: `${s} s` }))} onChange={setSeconds} bordered />
        <Button title={l.listenButtonTitle} isLoading={busy === 'listen'} disabled={!pattern || !!busy} onClick={() => void listen()}>
          {busy === 'listen' ? l.listening(Number(seconds)) : l.listen}
        </Button>
        <Button title={l.activeTitle} isLoading={busy === 'active'} disabled={!!busy} onClick={() => void list(false)}>
          {l.activeChannels}
        </Button>
        <Button title={l.shardTitle} isLoading={busy === 'shard'} disabled={!!busy} onClick={() => void list(true)}>
          {l.shardChannels}
        </Button>
      </div>
      <p className="valkey__hint">
        {l.listenNote}
        {sharded && l.listenNoteSharded}
      </p>
      {heard?.notice && <Notice tone="info">{heard.notice}</Notice>}
      {heard && <p className="valkey__hint">{heard.line}</p>}
      {error && <Notice tone="info">{error}</Notice>}
      {found.length === 0 ? (
        <p className="valkey__hint">{l.noChannelsYet}</p>
      ) : (
        <div className="valkey__chips">
          {found.slice(0, 300).map((f) => (
            <button key={`${f.kind}:${f.name}`} type="button" className="valkey__chip mono" title={foundTitle(f)} onClick={() => onPick(f.kind, f.name)}>
              {f.kind !== 'channel' && <span className="valkey__chip-kind">{KIND_LABEL[f.kind]}</span>}
              {f.name}
              {f.sources.includes('rules') && <span className="valkey__chip-kind">{l.rulesTag}</span>}
              {f.count !== null && <span className="valkey__chip-kind">{`${f.count}×`}</span>}
              {(f.sources.includes('active') || f.sources.includes('shard')) && <span className="valkey__chip-kind">{l.activeTag}</span>}
            </button>
          ))}
          {found.length > 300 && <span className="valkey__hint">{`+${found.length - 300} more`}</span>}
        </div>
      )}
    </div>
  );
}

function PublishPanel({ session, user, suggestions, onRecent }: { session: ValkeySession; user: CacheUser | null; suggestions: string[]; onRecent: (kind: RecentKind, name: string) => void }) {
  const [channel, setChannel] = useState('');
  const [sharded, setSharded] = useState(false);
  const [payload, setPayload] = useState('');
  const bytes = utf8Bytes(payload);
  const check = channel === '' ? l.enterChannel : utf8Bytes(channel) > MAX_CHANNEL ? l.channelTooLong : bytes > MAX_PAYLOAD ? l.payloadTooLarge : null;
  const hint = channel ? permissionHint(user, sharded ? 'spublish' : 'publish', null) ?? (sharded ? null : channelRuleCheck(user, 'channel', channel)) : null;
  const publish = () => {
    if (check) return;
    const command = sharded ? 'SPUBLISH' : 'PUBLISH';
    session.requestWrite({
      title: l.publish,
      operation: `${command} ${channel}`,
      size: bytes,
      publish: true,
      op: { op: 'publish', channel, payload: { text: payload }, sharded },
      onDone: () => onRecent(sharded ? 'shardChannel' : 'channel', channel),
    });
  };
  return (
    <div className="valkey__panel" role="region" aria-label={l.publish}>
      <WriteFrame session={session} user={user} what={l.publishing}>
        <div className="valkey__toolbar">
          <input className="input mono" list="valkey-publish-channels" aria-label={l.publishChannel} placeholder={l.colChannel} value={channel} onChange={(e) => setChannel(e.target.value)} />
          <datalist id="valkey-publish-channels">
            {suggestions.map((s) => (
              <option key={s} value={s} />
            ))}
          </datalist>
          <label className="valkey__switch" title={l.publishShardedTitle}>
            <input type="checkbox" role="switch" aria-label={l.publishSharded} checked={sharded} onChange={(e) => setSharded(e.target.checked)} />
            <span>{l.publishSharded}</span>
          </label>
          <span className={bytes > MAX_PAYLOAD ? 'valkey__hint valkey__hint--danger' : 'valkey__hint'}>{l.payloadBytes(bytes)}</span>
          <WriteButton session={session} variant="primary" disabled={!!check} title={check ?? undefined} onClick={publish}>
            {l.publishButton}
          </WriteButton>
        </div>
        <textarea className="input mono valkey__editor" aria-label={l.payload} value={payload} onChange={(e) => setPayload(e.target.value)} />
        {hint && <p className="valkey__hint">{hint}</p>}
      </WriteFrame>
    </div>
  );
}

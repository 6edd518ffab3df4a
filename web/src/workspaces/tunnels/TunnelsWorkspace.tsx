import { Cable, Plus } from 'lucide-react';
import { useCallback, useEffect, useMemo, useState } from 'react';
import { errorText } from '../../commands/errorText';
import { SplitPane } from '../../components/SplitPane';
import CopyButton from '../../controls/CopyButton';
import CopyTitle from '../../controls/CopyTitle';
import { useOpenRequest, type WorkspaceProps } from '../../frame/workspaceContext';
import { Button, ConfirmStrip, EmptyState, IconButton, ListHint, Notice, ResourcePane, Select, StatusChip } from '../../kit';
import { useResourceRoute } from '../../tabs/SplitHost';
import CandidateList from './CandidateList';
import { tunnels, useTunnels } from './commands';
import LocalSetupSection, { CommandBlock } from './LocalSetupSection';
import { m } from './messages';
import TunnelEditor from './TunnelEditor';
import {
  defaultTunnel,
  detectRequestFor,
  idleText,
  isRunning,
  kindLabel,
  savedForm,
  sessionRows,
  stateLabel,
  stateNotice,
  stateTone,
  testResultText,
  valkeyExample,
  type DetectResult,
  type SavedTunnel,
  type TunnelsSnapshot,
  type TunnelView,
} from './tunnelsModel';
import './tunnels.css';

type Action = 'start' | 'stop' | 'reconnect' | 'test' | 'delete' | 'limit';
type Editor = { editing: SavedTunnel | null } | null;

const LIMITS = Array.from({ length: 12 }, (_, i) => i + 1);

/** 1 to 12 sessions, and a higher limit kept in the tunnels file when there is one. */
function limitChoices(current: number): number[] {
  return LIMITS.includes(current) ? LIMITS : [...LIMITS, current];
}

function TunnelDetail({ tunnel, snapshotSet, busy, run, onEdit, onDeleted }: {
  tunnel: TunnelView;
  snapshotSet: (s: TunnelsSnapshot) => void;
  busy: Action | null;
  run: (action: Action, body: () => Promise<void>) => Promise<void>;
  onEdit: () => void;
  onDeleted: () => void;
}) {
  const [notice, setNotice] = useState<{ tone: 'error' | 'info'; text: string } | null>(null);
  const [confirmDelete, setConfirmDelete] = useState(false);
  const [check, setCheck] = useState<{ loading: boolean; error: string; result: DetectResult | null } | null>(null);
  const running = isRunning(tunnel.state);
  const first = tunnel.forwards[0];

  const act = (action: Action, call: () => Promise<TunnelsSnapshot>, fallback: string) =>
    run(action, async () => {
      setNotice(null);
      try {
        snapshotSet(await call());
      } catch (e) {
        setNotice({ tone: 'error', text: errorText(e, fallback) });
      }
    });

  const test = () =>
    run('test', async () => {
      setNotice(null);
      try {
        setNotice({ tone: 'info', text: testResultText(await tunnels.test(savedForm(tunnel))) });
      } catch (e) {
        setNotice({ tone: 'error', text: errorText(e, m.testFailed) });
      }
    });

  const remove = () =>
    run('delete', async () => {
      try {
        snapshotSet(await tunnels.remove(tunnel.id));
        onDeleted();
      } catch (e) {
        setConfirmDelete(false);
        setNotice({ tone: 'error', text: errorText(e, m.deleteFailed) });
      }
    });

  const checkBastions = async () => {
    setCheck({ loading: true, error: '', result: null });
    try {
      setCheck({ loading: false, error: '', result: await tunnels.detect(detectRequestFor(tunnel)) });
    } catch (e) {
      setCheck({ loading: false, error: errorText(e, m.checkFailed), result: null });
    }
  };

  const rows = sessionRows(tunnel);
  const stateText = stateNotice(tunnel);
  const copies = [
    { label: m.bastionCopy, value: tunnel.instanceId },
    { label: m.destinationCopy, value: first ? `${first.host}:${first.port}` : '' },
    ...(tunnel.resource && m.resourceCopy[tunnel.kind] ? [{ label: m.resourceCopy[tunnel.kind], value: tunnel.resource }] : []),
  ];
  const disabled = busy !== null;

  return (
    <div className="tunnels__detail" data-tunnel={tunnel.id}>
      <div className="tunnels__head">
        <CopyTitle value={tunnel.name} copies={copies} />
        <StatusChip tone={stateTone(tunnel.state)} title={tunnel.reason ?? undefined} live>
          {stateLabel(tunnel.state, tunnel.attempt)}
        </StatusChip>
      </div>
      <div className="tunnels__actions">
        {running ? (
          <>
            <Button onClick={() => void act('reconnect', () => tunnels.reconnect(tunnel.id), m.reconnectFailed)} disabled={disabled} isLoading={busy === 'reconnect'}>
              {m.reconnect}
            </Button>
            <Button onClick={() => void act('stop', () => tunnels.stop(tunnel.id), m.stopFailed)} disabled={disabled} isLoading={busy === 'stop'}>
              {m.stop}
            </Button>
          </>
        ) : (
          <Button variant="primary" onClick={() => void act('start', () => tunnels.start(tunnel.id), m.startFailed)} disabled={disabled} isLoading={busy === 'start'}>
            {tunnel.state === 'stopped' ? m.start : m.startAgain}
          </Button>
        )}
        <Button onClick={() => void test()} disabled={disabled} isLoading={busy === 'test'}>
          {m.testConnection}
        </Button>
        <Button onClick={onEdit} disabled={disabled || running}>
          {m.editTunnel}
        </Button>
        <Button variant="danger" onClick={() => setConfirmDelete(true)} disabled={disabled}>
          {m.deleteTunnel}
        </Button>
      </div>
      {confirmDelete && (
        <ConfirmStrip label={m.deleteTunnel} confirmLabel={m.delete} busy={busy === 'delete'} onCancel={() => setConfirmDelete(false)} onConfirm={() => void remove()} tone="danger">
          {m.deleteQuestion(tunnel.name, running)}
        </ConfirmStrip>
      )}
      {notice && (
        <div className="tunnels__notice" data-tone={notice.tone}>
          <Notice tone={notice.tone}>{notice.text}</Notice>
          <Button variant="ghost" onClick={() => setNotice(null)}>
            {m.dismiss}
          </Button>
        </div>
      )}
      {stateText && <Notice tone={tunnel.state === 'signIn' ? 'warning' : 'error'}>{stateText}</Notice>}

      <dl className="tunnels__summary" aria-label={m.summary}>
        <div><dt>{m.type}</dt><dd>{kindLabel(tunnel.kind)}</dd></div>
        <div><dt>{m.profile}</dt><dd>{`${tunnel.profile} · ${tunnel.region}`}</dd></div>
        <div><dt>{m.bastion}</dt><dd className="mono">{tunnel.instanceId}</dd></div>
        <div><dt>{m.document}</dt><dd className="mono">{tunnel.documentName}</dd></div>
        <div><dt>{m.idle}</dt><dd>{idleText(tunnel.keepOpen)}</dd></div>
      </dl>

      {tunnel.localAccess &&
        tunnel.sessions.filter((s) => s.localError).map((s, i) => (
          <Notice key={`${i}-${s.host}`} tone="warning">
            {s.localError}
          </Notice>
        ))}

      <section className="tunnels__section" aria-label={m.destinations(tunnel.forwards.length)}>
        <h3>{m.destinations(tunnel.forwards.length)}</h3>
        <p className="tunnels__text">{m.destinationsText}</p>
        <table className="tunnels__table">
          <thead>
            <tr>
              <th>{m.colDestination}</th>
              <th>{m.colState}</th>
              {tunnel.localAccess && <th>{m.colLocal}</th>}
              <th>{m.colConnections}</th>
              <th>{m.colSession}</th>
            </tr>
          </thead>
          <tbody>
            {rows.map((r) => (
              <tr key={r.key}>
                <td className="mono">{r.destination}</td>
                <td>
                  <StatusChip tone={r.tone} title={r.reason ?? undefined}>
                    {r.label}
                  </StatusChip>
                </td>
                {tunnel.localAccess && (
                  <td>
                    {r.local ? (
                      <span className="tunnels__local">
                        <span className="mono">{r.local}</span>
                        <CopyButton value={r.local} label={m.copyAddress} />
                      </span>
                    ) : tunnel.kind === 'msk' ? (
                      m.perBroker
                    ) : (
                      m.notListening
                    )}
                  </td>
                )}
                <td>{r.connections}</td>
                <td className="mono">{r.sessionId}</td>
              </tr>
            ))}
          </tbody>
        </table>
      </section>

      {tunnel.kind === 'msk' && tunnel.localAccess && <LocalSetupSection tunnelId={tunnel.id} forwards={tunnel.forwards.length} />}
      {tunnel.kind === 'valkey' && tunnel.localAccess && (
        <section className="tunnels__section" aria-label={m.localAccess}>
          <h3>{m.localAccess}</h3>
          <p className="tunnels__text">{m.valkeyLocalText}</p>
          <CommandBlock commands={valkeyExample(tunnel.localPort, first?.host).split('\n')} label={m.localAccess} />
        </section>
      )}

      <section className="tunnels__section" aria-label={m.bastionCheck}>
        <div className="tunnels__section-head">
          <h3>{m.bastionCheck}</h3>
          <Button onClick={() => void checkBastions()} disabled={check?.loading}>
            {m.checkBastions}
          </Button>
        </div>
        {check ? <CandidateList loading={check.loading} error={check.error} result={check.result} /> : <p className="tunnels__text">{m.bastionCheckHint}</p>}
      </section>
    </div>
  );
}

export default function TunnelsWorkspace({ profile, region = '', leftCollapsed, onContextChange, open }: WorkspaceProps) {
  const { snapshot, error, setSnapshot } = useTunnels();
  const [selectedId, setSelectedId] = useState<string | null>(null);
  const [editor, setEditor] = useState<Editor>(null);
  const [editorRound, setEditorRound] = useState(0);
  const [busy, setBusy] = useState<Action | null>(null);
  const [limitError, setLimitError] = useState('');
  const [detailRound, setDetailRound] = useState(0);
  const route = useResourceRoute();

  const list = useMemo(() => snapshot?.tunnels ?? [], [snapshot]);
  const selected = list.find((t) => t.id === selectedId) ?? null;

  const select = useCallback(
    (t: TunnelView) => {
      setSelectedId(t.id);
      setDetailRound((n) => n + 1);
      onContextChange({ resource: t.name, region: t.region });
    },
    [onContextChange],
  );
  useOpenRequest(open, list, (t) => t.id, select);

  useEffect(() => {
    if (!selected) onContextChange(null);
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [selected === null]);

  const run = async (action: Action, body: () => Promise<void>) => {
    if (busy) return;
    setBusy(action);
    try {
      await body();
    } finally {
      setBusy(null);
    }
  };

  const changeLimit = (value: string) =>
    void run('limit', async () => {
      setLimitError('');
      try {
        setSnapshot(await tunnels.setMaxSessions(Number(value)));
      } catch (e) {
        setLimitError(errorText(e, m.limitFailed));
      }
    });

  const openEditor = (editing: SavedTunnel | null) => {
    setEditorRound((n) => n + 1);
    setEditor({ editing });
  };

  let listBody;
  if (error && !snapshot) listBody = <div className="tunnels__pad"><Notice>{error}</Notice></div>;
  else if (!snapshot) listBody = null;
  else if (list.length === 0) listBody = <ListHint>{m.noTunnels}</ListHint>;
  else
    listBody = (
      <div className="resource-list" role="listbox" aria-label={m.paneTitle}>
        {list.map((t) => (
          <div
            key={t.id}
            role="option"
            tabIndex={0}
            className="tunnels__item"
            data-tunnel={t.id}
            aria-selected={t.id === selectedId}
            {...route(t.id)}
            onClick={() => select(t)}
            onKeyDown={(e) => (e.key === 'Enter' || e.key === ' ') && select(t)}
          >
            <span className="tunnels__item-top">
              <span className="tunnels__item-name">{t.name}</span>
              {t.state !== 'stopped' && (
                <StatusChip tone={stateTone(t.state)} title={t.reason ?? undefined}>
                  {stateLabel(t.state, t.attempt)}
                </StatusChip>
              )}
            </span>
            <span className="tunnels__item-line">{m.entryLine(kindLabel(t.kind), t.profile, t.region)}</span>
          </div>
        ))}
      </div>
    );

  return (
    <div className="workspace tunnels" data-workspace="tunnels">
      <SplitPane
        leftCollapsed={leftCollapsed && !!selected}
        leftPaneId="tunnels-list"
        left={
          <div className="tunnels__list">
            <ResourcePane
              title={m.paneTitle}
              actions={<IconButton label={m.newTunnel} icon={<Plus size={14} />} onClick={() => openEditor(null)} />}
              scope={<div className="scope-line">{snapshot ? m.sessionsInUse(snapshot.sessionsUsed, snapshot.maxSessions) : m.savedLocally}</div>}
            >
              {listBody}
            </ResourcePane>
            {snapshot && (
              <div className="tunnels__limit">
                <Select
                  label={m.sessionLimit}
                  inlineLabel
                  bordered
                  value={String(snapshot.maxSessions)}
                  options={limitChoices(snapshot.maxSessions).map((n) => ({ value: String(n), label: m.sessions(n) }))}
                  onChange={changeLimit}
                  disabled={busy !== null}
                />
                {limitError && <Notice>{limitError}</Notice>}
              </div>
            )}
          </div>
        }
      >
        <div className="tunnels__main">
          {selected ? (
            <TunnelDetail
              key={`${selected.id}-${detailRound}`}
              tunnel={selected}
              snapshotSet={setSnapshot}
              busy={busy}
              run={run}
              onEdit={() => openEditor(savedForm(selected))}
              onDeleted={() => {
                setSelectedId(null);
              }}
            />
          ) : (
            <EmptyState
              icon={<Cable size={28} aria-hidden />}
              title={m.emptyTitle}
              description={m.emptyBody}
              action={
                <Button variant="primary" onClick={() => openEditor(null)}>
                  {m.newTunnel}
                </Button>
              }
            />
          )}
        </div>
      </SplitPane>
      {editor && (
        <TunnelEditor
          key={editorRound}
          editing={editor.editing}
          fresh={defaultTunnel(profile, region)}
          onClose={() => setEditor(null)}
          onSaved={(next, created) => {
            const before = new Set(list.map((t) => t.id));
            setSnapshot(next);
            setEditor(null);
            if (created) {
              const added = next.tunnels.find((t) => !before.has(t.id));
              if (added) select(added);
            }
          }}
        />
      )}
    </div>
  );
}

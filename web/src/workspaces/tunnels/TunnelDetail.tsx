import { useState } from 'react';
import { errorText } from '../../commands/errorText';
import CopyButton from '../../controls/CopyButton';
import CopyTitle from '../../controls/CopyTitle';
import { Button, ConfirmStrip, Notice, StatusChip } from '../../kit';
import CandidateList from './CandidateList';
import { tunnels } from './commands';
import LocalSetupSection, { CommandBlock } from './LocalSetupSection';
import { m } from './messages';
import {
  detectRequestFor,
  idleText,
  isRunning,
  kindLabel,
  savedForm,
  sessionRows,
  stateLabel,
  stateNotice,
  stateNoticeTone,
  stateTone,
  testResultText,
  valkeyExample,
  type DetectResult,
  type TunnelsSnapshot,
  type TunnelView,
} from './tunnelsModel';

export type Action = 'start' | 'stop' | 'reconnect' | 'test' | 'delete' | 'limit';

// The right pane for one tunnel: its actions, state, summary, sessions, local access help and
// the bastion check. One action of the workspace runs at a time (`run` refuses a second).
export default function TunnelDetail({ tunnel, snapshotSet, busy, run, onEdit, onDeleted }: {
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
        {running && (
          <Button onClick={() => void act('reconnect', () => tunnels.reconnect(tunnel.id), m.reconnectFailed)} disabled={disabled} isLoading={busy === 'reconnect'}>
            {m.reconnect}
          </Button>
        )}
        {/* Start and Stop are one button in one place, so the focus stays on it as it turns from
            one into the other. */}
        {running ? (
          <Button onClick={() => void act('stop', () => tunnels.stop(tunnel.id), m.stopFailed)} disabled={disabled} isLoading={busy === 'stop'}>
            {m.stop}
          </Button>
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
      {stateText && <Notice tone={stateNoticeTone(tunnel.state)}>{stateText}</Notice>}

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


import type { TunnelView } from '../../components/tunnel/tunnelClient';
import { formatMoment } from '../../lib/format';
import { tunnelStateLabel, tunnelStateTone } from '../../components/tunnel/tunnelClient';
import { Button, Notice, SegmentedControl, Select, StatusChip } from '../../kit';
import { m } from './messages';
import { endpointOf, programTunnelChoice, relativeTime, type ConnectForm as Form, type RdsTarget, type SavedConnection } from './rdsModel';

// The connect form of one target: mode, endpoint, tunnel choice, local port, user and database,
// and the target's previous connections. The workspace owns the state and the commands.
export default function ConnectForm({ target: t, form, setForm, mine, matching, tunnel, elsewhere, inShell, connecting, connectError, info, onChooseTunnel, onStartTunnel, onSubmit, onReconnect, onForget }: {
  target: RdsTarget;
  form: Form;
  setForm: (form: Form) => void;
  mine: SavedConnection[];
  matching: TunnelView[];
  tunnel: TunnelView | null;
  elsewhere: TunnelView | null;
  inShell: boolean;
  connecting: boolean;
  connectError: string | null;
  info: string | null;
  onChooseTunnel: (id: string | null) => void;
  onStartTunnel: (id: string) => void;
  onSubmit: () => void;
  onReconnect: (c: SavedConnection) => void;
  onForget: (c: SavedConnection) => void;
}) {
  const endpoint = endpointOf(t, form.endpoint);
  const chooseTunnel = onChooseTunnel;
  const submit = onSubmit;
  return (
      <form className="rds__form" aria-label={mine.length > 0 ? m.newConnection : m.connectWithIam} onSubmit={(e) => { e.preventDefault(); submit(); }}>
        <h3>{mine.length > 0 ? m.newConnection : m.connectWithIam}</h3>
        {!inShell && <Notice tone="info">{m.desktopOnly}</Notice>}
        <SegmentedControl label={m.mode} value={form.mode} options={[{ value: 'read', label: m.readOnly }, { value: 'write', label: m.write }]} onChange={(v) => setForm({ ...form, mode: v })} />
        {t.readerEndpoint && (
          <SegmentedControl label={m.forwardsTo} value={form.endpoint} options={[{ value: 'writer', label: m.writerEndpoint }, { value: 'reader', label: m.readerEndpoint }]} onChange={(v) => setForm({ ...form, endpoint: v })} />
        )}
        {matching.length > 0 && (
          <SegmentedControl
            label={m.tunnel}
            value={tunnel ? 'program' : 'own'}
            options={[{ value: 'own', label: m.ownTunnel }, { value: 'program', label: m.programTunnel }]}
            onChange={(v) => chooseTunnel(v === 'own' ? 'own' : programTunnelChoice(matching))}
          />
        )}
        {tunnel && (
          <div className="rds__tunnel">
            <Select label={m.tunnelSelect} value={tunnel.id} options={matching.map((x) => ({ value: x.id, label: x.name, detail: tunnelStateLabel(x.state) }))} onChange={chooseTunnel} />
            <StatusChip tone={tunnelStateTone(tunnel.state)} live>{tunnelStateLabel(tunnel.state, tunnel.attempt)}</StatusChip>
            {tunnel.state !== 'connected' && (
              <Button variant="secondary" title={m.startTunnelTooltip} onClick={() => onStartTunnel(tunnel.id)}>
                {m.startTunnel}
              </Button>
            )}
          </div>
        )}
        {elsewhere && <Notice tone="info">{m.otherTunnel(elsewhere.name, elsewhere.forwards[0].host)}</Notice>}
        <p className="rds__hint">
          {(tunnel ? m.throughProgram(tunnel.name, endpoint, t.port) : m.throughOwn(endpoint, t.port)) + (form.mode === 'write' ? m.writeNote : m.readNote)}
        </p>
        {!tunnel && (
          <label className="form-field">
            {m.localPort}
            <input className="input" inputMode="numeric" value={form.localPort} onChange={(e) => setForm({ ...form, localPort: e.target.value })} />
          </label>
        )}
        <label className="form-field">
          {m.user}
          <input className="input" value={form.user} onChange={(e) => setForm({ ...form, user: e.target.value })} />
        </label>
        <label className="form-field">
          {m.database}
          <input className="input" value={form.database} onChange={(e) => setForm({ ...form, database: e.target.value })} />
        </label>
        {connectError && <Notice>{connectError}</Notice>}
        {info && <Notice tone="info">{info}</Notice>}
        <div>
          <Button variant="primary" type="submit" disabled={!inShell || connecting}>
            {connecting ? m.connecting : form.mode === 'write' ? m.connectWrite : m.connect}
          </Button>
        </div>
        {mine.length > 0 && (
          <section className="rds__previous" aria-label={m.previous}>
            <h3>{m.previous}</h3>
            <ul>
              {mine.map((c, i) => (
                <li key={c.id}>
                  <StatusChip tone={c.mode === 'write' ? 'warning' : 'neutral'}>{c.mode}</StatusChip>
                  <span>{`${c.username} · ${c.database}`}</span>
                  <span className="rds__hint">
                    {(c.localPort === 0 ? m.viaTunnel : `localhost:${c.localPort}`) + ` → ${c.endpoint} · ${relativeTime(c.lastUsedAt, Date.now(), (x) => formatMoment(x, 'date'))}`}
                  </span>
                  <Button variant={i === 0 ? 'primary' : 'secondary'} disabled={!inShell || connecting} onClick={() => onReconnect(c)}>
                    {m.connect}
                  </Button>
                  <Button variant="danger" onClick={() => onForget(c)}>
                    {m.forget(c.mode, c.username)}
                  </Button>
                </li>
              ))}
            </ul>
          </section>
        )}
      </form>
  );
}

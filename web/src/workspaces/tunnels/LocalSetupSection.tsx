import { useEffect, useState } from 'react';
import { errorText } from '../../commands/errorText';
import CopyButton from '../../controls/CopyButton';
import { Button, LoadingLine, Notice, StatusChip } from '../../kit';
import { tunnels } from './commands';
import { m } from './messages';
import { commandLines, type LocalSetup } from './tunnelsModel';

/** A read-only block of commands with a copy button, one line per 70 characters of each. */
export function CommandBlock({ commands, label }: { commands: readonly string[]; label: string }) {
  const text = commands.join('\n');
  return (
    <div className="tunnels__commands">
      <textarea className="input mono" readOnly aria-label={label} rows={commandLines(commands)} value={text} />
      <CopyButton value={text} label={m.copyCommands} />
    </div>
  );
}

// What an MSK tunnel with local access needs on this computer: a loopback address and a hosts
// line per broker, and the commands that set them up (which the user runs, never Calderix).
export default function LocalSetupSection({ tunnelId, forwards }: { tunnelId: string; forwards: number }) {
  const [setup, setSetup] = useState<LocalSetup | null>(null);
  const [error, setError] = useState('');
  const [loading, setLoading] = useState(false);
  const [round, setRound] = useState(0);

  useEffect(() => {
    let current = true;
    setLoading(true);
    setError('');
    tunnels
      .localSetup(tunnelId)
      .then((s) => current && setSetup(s))
      .catch((e) => current && setError(errorText(e, m.setupFailed)))
      .finally(() => current && setLoading(false));
    return () => {
      current = false;
    };
  }, [tunnelId, forwards, round]);

  const commands = setup ? [...setup.aliasCommands, ...(setup.hostsCommand ? [setup.hostsCommand] : [])] : [];
  return (
    <section className="tunnels__section" aria-label={m.setupTitle}>
      <div className="tunnels__section-head">
        <h3>{m.setupTitle}</h3>
        <Button onClick={() => setRound((n) => n + 1)} disabled={loading} title={m.checkAgainTitle}>
          {m.checkAgain}
        </Button>
      </div>
      <p className="tunnels__text">{m.setupText}</p>
      {loading && !setup && <LoadingLine label={m.checkingSetup} />}
      {error && <Notice>{error}</Notice>}
      {setup && (
        <>
          <ul className="tunnels__brokers">
            {setup.brokers.map((b) => (
              <li key={b.host}>
                <span className="mono">{m.brokerLine(b.host, b.address, b.port)}</span>
                <StatusChip tone={b.aliasReady ? 'success' : 'warning'}>{m.badge(m.aliasLabel, b.aliasReady)}</StatusChip>
                <StatusChip tone={b.hostsReady ? 'success' : 'warning'}>{m.badge(m.hostsLabel, b.hostsReady)}</StatusChip>
                {b.reason && <span className="tunnels__text">{b.reason}</span>}
              </li>
            ))}
          </ul>
          {setup.ready ? (
            <p className="tunnels__text">{m.setupReady}</p>
          ) : (
            commands.length > 0 && (
              <>
                <p className="tunnels__text">{m.runThese}</p>
                <CommandBlock commands={commands} label={m.runThese} />
              </>
            )
          )}
          {setup.undoCommands.length > 0 && (
            <details className="tunnels__undo">
              <summary>{m.undoSetup}</summary>
              <p className="tunnels__text">{m.undoText}</p>
              <CommandBlock commands={setup.undoCommands} label={m.undoSetup} />
            </details>
          )}
        </>
      )}
    </section>
  );
}

import { Button, Notice } from '../../kit';
import { m } from './messages';

// What the workspace hands the view of an open session (the console takes the same props): the
// session, an insert request for a statement, and the workspace's actions on the session.
export interface SessionViewProps {
  session: { sessionId: string; targetKey: string; mode: string; user: string; database: string };
  health: 'ok' | 'lost';
  insert: { sql: string; nonce: number } | null;
  switchError: string | null;
  onSwitchDatabase: (database: string) => void;
  onReconnect: () => void;
  onDisconnect: () => void;
  onHealthCheck: () => void;
  onAddFavourite: (sql: string) => void;
}

/** The open session's summary, shown where the console goes. */
export default function SessionPanel({ session, health, switchError, onDisconnect }: SessionViewProps) {
  return (
    <div className="rds__session" aria-label={m.tabs.query}>
      <p>{m.sessionLine(session.user, session.database, session.mode)}</p>
      {health === 'lost' && <Notice>{m.connectionLost}</Notice>}
      {switchError && <Notice>{switchError}</Notice>}
      <p className="rds__hint">{m.consolePending}</p>
      <Button variant="secondary" onClick={onDisconnect}>{m.disconnect}</Button>
    </div>
  );
}

import { useEffect, useState } from 'react';
import { isInsideShell, listen, reportProblem } from '../bridge';
import { errorText } from '../commands/errorText';
import { Button } from '../kit/Button';
import { frameMessages as m } from './messages';

/** Shown when the back end reports an internal fault; rendered beside the frame so it survives it. */
export default function PanicBanner() {
  const [shown, setShown] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);

  useEffect(() => {
    if (!isInsideShell()) return;
    let unlisten: (() => void) | null = null;
    let gone = false;
    listen('app-panic', () => setShown(true))
      .then((u) => (gone ? u() : (unlisten = u)))
      .catch(() => {});
    return () => {
      gone = true;
      unlisten?.();
    };
  }, []);

  if (!shown) return null;
  return (
    <div className="panic-banner" role="alert" aria-label={m.panicLabel}>
      <strong>{m.panicTitle}</strong>
      <span>{m.panicBody}</span>
      {error && <span className="tone-danger">{error}</span>}
      <div className="panic-banner__actions">
        <Button variant="ghost" onClick={() => setShown(false)}>{m.dismiss}</Button>
        <Button onClick={() => window.location.reload()}>{m.reloadWindow}</Button>
        <Button
          variant="primary"
          isLoading={busy}
          onClick={async () => {
            setBusy(true);
            setError(null);
            try {
              await reportProblem();
            } catch (e) {
              setError(errorText(e, m.reportProblem));
            } finally {
              setBusy(false);
            }
          }}
        >
          {m.reportProblem}
        </Button>
      </div>
    </div>
  );
}

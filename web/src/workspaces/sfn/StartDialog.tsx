import { useMemo, useRef, useState } from 'react';
import { errorText } from '../../commands/errorText';
import { CodeView } from '../../components/code/CodeView';
import { Button, ModalDialog, Notice } from '../../kit';
import { sfn } from './commands';
import { jsonProblem } from './executionsModel';
import { m } from './messages';

const MAX_NAME = 80;

function pretty(input: string | null | undefined): string {
  if (!input) return '{}';
  try {
    return JSON.stringify(JSON.parse(input), null, 2);
  } catch {
    return input;
  }
}

// "Start <machine>": an optional name and the JSON input, sent once; answers the new execution's ARN.
export function StartDialog({ profile, region, machine, initialInput, returnFocusTo, onClose, onStarted }: {
  profile: string;
  region: string;
  machine: { arn: string; name: string };
  initialInput?: string | null;
  /** Where the focus goes when the control that opened the dialog is gone (the run started replaced it). */
  returnFocusTo?: () => HTMLElement | null;
  onClose: () => void;
  onStarted: (executionArn: string) => void;
}) {
  const [name, setName] = useState('');
  const [input, setInput] = useState(() => pretty(initialInput));
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const problem = useMemo(() => jsonProblem(input), [input]);
  const nameRef = useRef<HTMLInputElement>(null);

  const start = async () => {
    if (problem || busy) return;
    setBusy(true);
    setError(null);
    try {
      const trimmed = name.trim();
      const answer = (await sfn.startExecution(profile, region, machine.arn, trimmed ? trimmed : null, input)) as { arn: string };
      onStarted(answer.arn);
    } catch (e) {
      setError(errorText(e, m.startFailed));
      setBusy(false);
    }
  };

  return (
    <ModalDialog
      open
      title={m.startTitle(machine.name)}
      onClose={onClose}
      busy={busy}
      initialFocusRef={nameRef}
      returnFocusTo={returnFocusTo}
      className="sfn__start"
      footer={
        <>
          <span className="tone-muted" style={{ flex: 1 }}>{m.runsForReal(profile, region)}</span>
          <Button onClick={onClose} disabled={busy}>{m.cancel}</Button>
          <Button variant="primary" onClick={() => void start()} disabled={busy || !!problem}>{m.startExecution}</Button>
        </>
      }
    >
      <label className="sfn__field">
        <span>{m.nameLabel} <span className="tone-muted">{m.nameOptional}</span></span>
        <input ref={nameRef} className="mono" value={name} maxLength={MAX_NAME} placeholder={m.namePlaceholder} onChange={(e) => setName(e.target.value)} />
      </label>
      <div className="sfn__field">
        <span>{m.inputLabel}</span>
        <div className="sfn__input-editor">
          <CodeView value={input} onChange={setInput} language="json" label={m.inputLabel} />
        </div>
        {problem && <span className="tone-danger" role="alert">{m.notJson(problem)}</span>}
      </div>
      {error && <Notice>{error}</Notice>}
    </ModalDialog>
  );
}

import { useMemo, useRef, useState } from 'react';
import { CodeView } from '../../components/code/CodeView';
import { Banner, Button, DetailGrid, ModalDialog, Notice } from '../../kit';
import { payloadBytes, payloadSyntax } from './invokePayload';
import { m } from './messages';
import type { LambdaFunction } from './useFunctionList';

// The invoke dialog: the payload in a JSON editor with its size and syntax as typed. Its action
// answers why the invoke was refused, or null once it is under way.

export function InvokeDialog({ fn, profile, region, busy, onClose, onInvoke }: {
  fn: LambdaFunction;
  profile: string;
  region: string;
  busy: boolean;
  onClose: () => void;
  onInvoke: (payload: string) => Promise<string | null>;
}) {
  const [payload, setPayload] = useState('{}');
  const [problem, setProblem] = useState<string | null>(null);
  const size = payloadBytes(payload);
  const syntax = useMemo(() => payloadSyntax(payload), [payload]);
  // The editor loads after the dialog has opened and then takes the focus, unless the action was
  // pressed meanwhile: the focus then stays on the action while it is busy.
  const pressed = useRef(false);
  const submit = async () => {
    if (busy) return;
    pressed.current = true;
    setProblem(await onInvoke(payload));
  };
  return (
    <ModalDialog
      open
      title={m.invokeTitle(fn.name)}
      onClose={onClose}
      busy={busy}
      className="lambda__dialog"
      footer={
        <>
          <Button onClick={onClose} disabled={busy}>{m.cancel}</Button>
          <Button variant="primary" onClick={() => void submit()} isLoading={busy}>{busy ? m.startingTail : m.startAndInvoke}</Button>
        </>
      }
    >
      <p className="lambda__note">{m.invokeExplain}</p>
      <DetailGrid columns={3} items={[{ label: m.profile, value: profile }, { label: m.region, value: region || '—' }, { label: m.mode, value: m.modeText }]} />
      <Banner>{m.warning}</Banner>
      <div className="lambda__label">{m.payloadLabel}</div>
      <CodeView
        className="lambda__payload"
        documentId="lambda-invoke-payload"
        language="json"
        label={m.payloadLabel}
        value={payload}
        onChange={(text) => {
          setPayload(text);
          setProblem(null);
        }}
        onViewReady={(view) => {
          if (!pressed.current) view.focus();
        }}
      />
      <div className="lambda__note">{m.payloadNote} {m.bytes(size)}</div>
      <div className={`lambda__syntax${syntax ? ' lambda__syntax--bad' : ''}`} role="status" aria-label={m.payloadCheck}>{syntax ? m.notJsonYet(syntax) : m.validJson}</div>
      {problem && <Notice>{problem}</Notice>}
    </ModalDialog>
  );
}

import { useRef, useState } from 'react';
import { Button, ModalDialog } from '../../kit';
import { formatInteger } from '../../lib/format';
import { visibleSegment } from '../../lib/visibleText';
import { m } from './messages';
import { LINK_DURATIONS, customSeconds } from './operations';
import type { S3Object } from './s3Model';
import { keepBothExample, type ConflictChoice } from './uploads';

// The list view's dialogs. Each reports its answer; the page runs the operation.

function NameDialog({ title, body, label, placeholder, initial = '', action, busy, onCancel, onSubmit }: {
  title: string;
  body: string;
  label: string;
  placeholder: string;
  initial?: string;
  action: string;
  busy: boolean;
  onCancel: () => void;
  onSubmit: (text: string) => void;
}) {
  const [text, setText] = useState(initial);
  const input = useRef<HTMLInputElement>(null);
  const submit = () => onSubmit(text);
  return (
    <ModalDialog
      open
      title={title}
      onClose={onCancel}
      onEnter={submit}
      busy={busy}
      initialFocusRef={input}
      footer={
        <>
          <Button onClick={onCancel} disabled={busy}>{m.cancel}</Button>
          <Button variant="primary" onClick={submit} isLoading={busy}>{action}</Button>
        </>
      }
    >
      <p>{body}</p>
      <label className="field">
        <span>{label}</span>
        <input ref={input} className="input" value={text} placeholder={placeholder} onChange={(e) => setText(e.target.value)} />
      </label>
    </ModalDialog>
  );
}

export function CreateFolderDialog(props: { busy: boolean; onCancel: () => void; onSubmit: (name: string) => void }) {
  return <NameDialog title={m.createFolderTitle} body={m.createFolderBody} label={m.folderName} placeholder={m.folderNamePlaceholder} action={m.create} {...props} />;
}

export function RenameDialog({ item, ...props }: { item: S3Object; busy: boolean; onCancel: () => void; onSubmit: (name: string) => void }) {
  return <NameDialog title={m.renameTitle} body={m.renameBody(item.name)} label={m.newName} placeholder={m.newNamePlaceholder} initial={item.name} action={m.renameButton} {...props} />;
}

/** Names listed in the delete dialog; a larger selection says how many more there are. */
export const DELETE_NAMES_SHOWN = 50;

export function DeleteDialog({ items, question, busy, progress, onCancel, onStop, onConfirm }: {
  items: readonly S3Object[];
  question: string;
  busy: boolean;
  /** Items deleted so far, while the delete runs. */
  progress?: number | null;
  onCancel: () => void;
  /** Stops a running delete between items. */
  onStop?: () => void;
  onConfirm: () => void;
}) {
  const running = busy && progress !== null && progress !== undefined;
  const shown = items.slice(0, DELETE_NAMES_SHOWN);
  return (
    <ModalDialog
      open
      title={m.deleteTitle}
      onClose={onCancel}
      busy={busy}
      footer={
        <>
          {running && onStop ? <Button onClick={onStop}>{m.cancel}</Button> : <Button onClick={onCancel} disabled={busy}>{m.cancel}</Button>}
          <Button variant="danger" onClick={onConfirm} isLoading={busy}>{m.deleteButton(items.length)}</Button>
        </>
      }
    >
      <p>{question}</p>
      {running && (
        <div className="s3-dialog__progress" role="status">
          <span>{m.deletingCount(formatInteger(progress), formatInteger(items.length))}</span>
          <progress max={items.length} value={progress} aria-label={m.deleteProgress} />
        </div>
      )}
      <ul className="s3-dialog__names">
        {shown.map((i) => <li key={i.key}>{visibleSegment(i.name)}</li>)}
        {items.length > shown.length && <li className="s3-dialog__more">{m.andMore(formatInteger(items.length - shown.length))}</li>}
      </ul>
    </ModalDialog>
  );
}

export function LinkDialog({ item, busy, onCancel, onSubmit }: { item: S3Object; busy: boolean; onCancel: () => void; onSubmit: (seconds: number) => void }) {
  const [choice, setChoice] = useState<number | 'custom'>(3_600);
  const [custom, setCustom] = useState({ days: '0', hours: '1', minutes: '0' });
  const seconds = choice === 'custom' ? customSeconds(custom.days, custom.hours, custom.minutes) : choice;
  const submit = () => {
    if (seconds <= 0) window.alert(m.badDuration);
    else onSubmit(seconds);
  };
  const number = (field: keyof typeof custom, label: string) => (
    <label className="field">
      <span>{label}</span>
      <input className="input" type="number" min={0} value={custom[field]} onChange={(e) => setCustom({ ...custom, [field]: e.target.value })} />
    </label>
  );
  return (
    <ModalDialog
      open
      title={m.linkTitle}
      onClose={onCancel}
      busy={busy}
      footer={
        <>
          <Button onClick={onCancel} disabled={busy}>{m.cancel}</Button>
          <Button variant="primary" onClick={submit} isLoading={busy}>{m.copyLink}</Button>
        </>
      }
    >
      <p>{m.linkBody(item.name)}</p>
      <div className="s3-dialog__choices" role="radiogroup">
        {[...LINK_DURATIONS.map((d) => [d.seconds, d.label] as const), ['custom', m.custom] as const].map(([value, label]) => (
          <label key={label} className="checkbox-row">
            <input type="radio" name="link-duration" checked={choice === value} onChange={() => setChoice(value)} />
            {label}
          </label>
        ))}
      </div>
      {choice === 'custom' && (
        <div className="s3-dialog__custom">
          {number('days', m.days)}
          {number('hours', m.hours)}
          {number('minutes', m.minutes)}
          <span>{m.totalHours((seconds / 3_600).toFixed(1))}</span>
        </div>
      )}
    </ModalDialog>
  );
}

export function ConflictDialog({ name, batch, onAnswer }: { name: string; batch: boolean; onAnswer: (choice: ConflictChoice, all: boolean) => void }) {
  const [all, setAll] = useState(false);
  const choices: [ConflictChoice, string, string][] = [
    ['overwrite', m.overwrite, m.overwriteBody],
    ['rename', m.keepBoth, m.keepBothBody(keepBothExample(name))],
    ['skip', m.skip, m.skipBody],
  ];
  return (
    <ModalDialog
      open
      title={m.conflictTitle}
      onClose={() => onAnswer('skip', false)}
      footer={<Button onClick={() => onAnswer('skip', false)}>{m.cancelUpload}</Button>}
    >
      <p>{m.conflictBody(name)}</p>
      <div className="s3-dialog__choices">
        {choices.map(([choice, label, body]) => (
          <button key={choice} type="button" className="s3-dialog__choice" aria-label={label} onClick={() => onAnswer(choice, all)}>
            <strong>{label}</strong>
            <span>{body}</span>
          </button>
        ))}
      </div>
      {batch && (
        <label className="checkbox-row">
          <input type="checkbox" checked={all} onChange={(e) => setAll(e.target.checked)} />
          {m.applyToAll}
        </label>
      )}
    </ModalDialog>
  );
}

export function ArchiveDialog({ downloading, busy, onCancel, onChoose }: { downloading: boolean; busy: boolean; onCancel: () => void; onChoose: (format: 'zip' | 'tar.gz') => void }) {
  return (
    <ModalDialog
      open
      title={downloading ? m.archiveDownloadTitle : m.archiveCreateTitle}
      onClose={onCancel}
      busy={busy}
      footer={
        <>
          <Button onClick={onCancel} disabled={busy}>{m.cancel}</Button>
          <Button onClick={() => onChoose('tar.gz')} disabled={busy}>{m.tarFormat}</Button>
          <Button variant="primary" onClick={() => onChoose('zip')} disabled={busy}>{m.zipFormat}</Button>
        </>
      }
    />
  );
}

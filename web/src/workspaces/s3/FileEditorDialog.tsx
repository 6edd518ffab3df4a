import { lazy, Suspense, useRef, useState } from 'react';
import { Button, ModalDialog } from '../../kit';
import { m } from './messages';

const CodeEditor = lazy(() => import('../../components/code/CodeEditor'));

// The text-file editor: a new file in the current folder, or an existing one loaded first.
// The save runs in the page; an error it answers keeps the dialog open.

export function FileEditorDialog({ editing, prefix, initialContent, onCancel, onSave }: {
  editing: { name: string } | null;
  prefix: string;
  initialContent: string;
  onCancel: () => void;
  onSave: (name: string, content: string) => Promise<string | null>;
}) {
  const [name, setName] = useState(editing?.name ?? '');
  const [content, setContent] = useState(initialContent);
  const [error, setError] = useState<string | null>(null);
  const [saving, setSaving] = useState(false);
  const field = useRef<HTMLInputElement>(null);
  const submit = async () => {
    if (!name.trim()) return setError(m.enterFilename);
    if (!name.includes('.')) return setError(m.includeExtension);
    setSaving(true);
    setError(null);
    const problem = await onSave(name, content);
    setSaving(false);
    if (problem) setError(problem);
  };
  return (
    <ModalDialog
      open
      className="s3-editor"
      title={editing ? m.editFileTitle : m.newFileTitle}
      onClose={onCancel}
      busy={saving}
      initialFocusRef={editing ? undefined : field}
      footer={
        <>
          <Button onClick={onCancel} disabled={saving}>{m.cancel}</Button>
          <Button variant="primary" onClick={() => void submit()} disabled={saving}>{saving ? m.saving : editing ? m.saveChanges : m.createFile}</Button>
        </>
      }
    >
      <p>
        {editing ? m.editingIn : m.creatingIn}
        <code>{prefix || '/'}</code>
      </p>
      <label className="field">
        <span>{m.filename}</span>
        <input ref={field} className="input" value={name} disabled={!!editing} placeholder={m.filenamePlaceholder} onChange={(e) => setName(e.target.value)} />
      </label>
      {editing && <p className="list-hint">{m.renameHint}</p>}
      <div className="field">
        <span>{m.content}</span>
        <div className="s3-editor__code">
          <Suspense fallback={null}>
            <CodeEditor value={content} onChange={setContent} fileName={name} label={m.contentLabel} />
          </Suspense>
        </div>
      </div>
      {error && <p role="alert" className="tone-danger">{error}</p>}
    </ModalDialog>
  );
}

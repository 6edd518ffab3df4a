import { MoreHorizontal } from 'lucide-react';
import { useLayoutEffect, useRef } from 'react';
import { Button, DropdownMenu, focusLost, IconButton, MenuItem, Notice } from '../../kit';
import type { ManagedFile } from './commands';
import { summaryRows } from './fileSummary';
import { messages, problemsText } from './messages';
import { RepoCopyControls } from './RepoCopyControls';
import { StructuredEditor } from './StructuredEditor';
import type { SecretsDocument } from './useSecretsDocument';
import type { SecretsFiles } from './useSecretsRegistry';

// The chosen file: its head with the save, revert and lock actions and the file menu, its
// summary and repository copy, and then either the locked note or the decrypted editor.

export function SecretsFilePane({ file, files, editor: d, onSettings, onForget, onLock }: {
  file: ManagedFile;
  files: SecretsFiles;
  editor: SecretsDocument;
  onSettings: () => void;
  onForget: () => void;
  onLock: () => void;
}) {
  const { doc, dirty, changes, canSave, parsed, issues, errors, info, error, busy, deployShown, setDeployShown } = d;
  // "Decrypt and open" goes as the editor comes, and the focus it held with it: the editor's
  // chosen tab takes it, so that the next Tab goes on into the document. Lock goes as the
  // plaintext does: "Decrypt and open", back in its place, takes the focus.
  const editorBox = useRef<HTMLDivElement>(null);
  const lockedBox = useRef<HTMLDivElement>(null);
  const opened = !!doc;
  const wasOpened = useRef(opened);
  useLayoutEffect(() => {
    const locked = wasOpened.current && !opened;
    wasOpened.current = opened;
    if (!focusLost()) return;
    if (opened) editorBox.current?.querySelector<HTMLElement>('[role="tab"][aria-selected="true"]:not(:disabled)')?.focus();
    else if (locked) lockedBox.current?.querySelector<HTMLElement>('button')?.focus();
  }, [opened]);
  return (
    <>
      <header className="secrets-file-head">
        <h2 title="S3 URI">{file.s3Uri}</h2>
        <span className="secrets-tag">{file.deployMode === 'terraform' ? 'Terraform' : 'Direct'}</span>
        {doc && <span className="secrets-tag" title="Plaintext is held in memory only">decrypted</span>}
        {doc && (dirty ? <span>{changes ? `${changes} ${changes === 1 ? 'change' : 'changes'}` : 'unsaved changes'}</span> : null)}
        {doc && (
          <span className="secrets-actions">
            <Button variant="primary" title={messages.saveTip} disabled={!canSave} onClick={d.save}>
              {messages.save}
            </Button>
            <Button disabled={!dirty} onClick={d.revert}>{messages.revert}</Button>
            <Button onClick={onLock}>{messages.lock}</Button>
          </span>
        )}
        <span className="secrets-file-menu">
          <Button className="secrets-deploy-toggle" pressed={deployShown} title={deployShown ? 'Hide deploy panel' : 'Show deploy panel'}
            onClick={() => setDeployShown((v) => !v)}>
            Deploy
          </Button>
          <DropdownMenu label="File actions" align="end" trigger={<IconButton label="File actions" icon={<MoreHorizontal size={15} />} />}>
            <MenuItem onSelect={onSettings}>File settings…</MenuItem>
            <MenuItem onSelect={() => files.recheck(file.id)}>Refresh status</MenuItem>
            <MenuItem onSelect={onForget}>
              {messages.forgetAction}
            </MenuItem>
          </DropdownMenu>
        </span>
      </header>
      <div className="secrets-summary" data-testid="secrets-summary">
        {summaryRows(file, doc?.file.object ?? files.statuses[file.id]?.object, doc ? doc.file.decryptedWithProfile : null).map((row) => (
          <div key={row.label} className="secrets-summary-row">
            <span className="secrets-summary-label">{row.label}</span>
            <span className="secrets-summary-value" title={row.title ?? undefined}>{row.value}</span>
          </div>
        ))}
        <RepoCopyControls file={file} refreshKey={`${files.statusKey}:${doc?.file.object.etag ?? ''}`} />
      </div>
      {info && <Notice tone="success">{info}</Notice>}
      {error && <Notice>{error}</Notice>}
      {!doc && (
        <div className="secrets-locked" ref={lockedBox}>
          <h3>{messages.encrypted}</h3>
          <p>{messages.encryptedNote}</p>
          <Button variant="primary" isLoading={busy} onClick={() => d.openFile(file)}>{messages.decryptAndOpen}</Button>
        </div>
      )}
      {doc && (
        <div className="secrets-editor" ref={editorBox}>
          {doc.file.warnings.map((w) => (
            <Notice key={w} tone="warning">{w}</Notice>
          ))}
          {errors.length > 0 && <Notice>{problemsText(errors.map((e) => e.message))}</Notice>}
          <StructuredEditor
            documentId={`${file.id}:${doc.file.object.etag}`}
            tree={parsed?.ok ? parsed.tree : null}
            raw={doc.raw}
            rawError={parsed && !parsed.ok ? parsed.error : null}
            wrapper={file.wrapperKey}
            issues={issues}
            tab={d.editorTab}
            onTab={d.setEditorTab}
            onTree={d.editTree}
            onRaw={d.editRaw}
          />
        </div>
      )}
    </>
  );
}

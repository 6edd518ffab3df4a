import { useEffect, useState } from 'react';
import { Button, ModalDialog } from '../../kit';
import { secrets, type SecretsRegistry, type ToolStatus } from './commands';
import { compactJsonTree } from './jsonTree';
import { errorText } from './fileCommands';
import { conflictText, maskedValue, messages } from './messages';
import { guardTexts, unsavedChangesText, type PendingAction } from './unsavedGuard';
import type { ConflictState } from './useSecretsDocument';
import type { ForgetState, Tools } from './useSecretsRegistry';

// The workspace's dialogs: the unsaved-edits question, forgetting a file, the merge offered
// after a save found S3 changed, and the paths of the sops and terraform tools.

export function UnsavedDialog({ pending, label, changes, onKeep, onDiscard }: {
  pending: PendingAction | null;
  label: string | undefined;
  changes: number;
  onKeep: () => void;
  onDiscard: () => void;
}) {
  return (
    <ModalDialog open={!!pending} title={guardTexts.title} onClose={onKeep}
      footer={
        <>
          <Button onClick={onKeep}>{guardTexts.keepEditing}</Button>
          <Button variant="danger" onClick={onDiscard}>{guardTexts.discard}</Button>
        </>
      }
    >
      {pending && <p>{unsavedChangesText(label, changes, pending.action)}</p>}
    </ModalDialog>
  );
}

export function ForgetDialog({ forget, onClose, onConfirm }: { forget: ForgetState | null; onClose: () => void; onConfirm: () => void }) {
  return (
    <ModalDialog open={!!forget} title={messages.forgetTitle} busy={forget?.busy} onClose={onClose}
      footer={
        <>
          {forget?.error && <span className="secrets-dialog-error" role="alert">{forget.error}</span>}
          <Button disabled={forget?.busy} onClick={onClose}>Cancel</Button>
          <Button variant="danger" isLoading={forget?.busy} onClick={onConfirm}>{messages.forgetConfirm}</Button>
        </>
      }
    >
      {forget && <p>{messages.forgetText(forget.label)}</p>}
    </ModalDialog>
  );
}

/** Each conflicting key is taken from mine unless its row is set to theirs. */
export function ConflictDialog({ conflict, onChange, onClose, onLoadTheirs, onUseMerged }: {
  conflict: ConflictState | null;
  onChange: (conflict: ConflictState) => void;
  onClose: () => void;
  onLoadTheirs: () => void;
  onUseMerged: () => void;
}) {
  return (
    <ModalDialog open={!!conflict} title={messages.conflictTitle} onClose={onClose}
      footer={
        <>
          <Button onClick={onClose}>{messages.backToMine}</Button>
          <Button onClick={onLoadTheirs}>{messages.loadTheirs}</Button>
          <Button variant="primary" onClick={onUseMerged}>{messages.useMerged}</Button>
        </>
      }
    >
      {conflict && (
        <>
          <p>{conflictText(conflict.theirs.object.etag, conflict.theirs.object.lastModified, conflict.conflicts.length)}</p>
          {conflict.conflicts.length > 0 && (
            <table className="secrets-conflicts">
              <thead>
                <tr><th>Secret · key</th><th>Mine</th><th>Theirs</th></tr>
              </thead>
              <tbody>
                {conflict.conflicts.map((c, i) => (
                  <tr key={`${c.secret}/${c.key}`}>
                    <td>{c.key === null ? c.secret : `${c.secret} · ${c.key}`}</td>
                    {(['mine', 'theirs'] as const).map((side) => (
                      <td key={side}>
                        <label>
                          <input type="radio" name={`conflict-${i}`} checked={side === 'theirs' ? conflict.choices.has(i) : !conflict.choices.has(i)}
                            onChange={() => {
                              const choices = new Set(conflict.choices);
                              if (side === 'theirs') choices.add(i);
                              else choices.delete(i);
                              onChange({ ...conflict, choices });
                            }} />
                          {maskedValue(c[side] as { kind: string; value?: unknown } | undefined, c[side] ? compactJsonTree(c[side]!) : '')}
                        </label>
                      </td>
                    ))}
                  </tr>
                ))}
              </tbody>
            </table>
          )}
        </>
      )}
    </ModalDialog>
  );
}

export function ToolsDialog({ open, registry, tools, onClose, onSaved }: {
  open: boolean;
  registry: SecretsRegistry | null;
  tools: Tools | null;
  onClose: () => void;
  onSaved: (r: SecretsRegistry) => void;
}) {
  const [sops, setSops] = useState('');
  const [terraform, setTerraform] = useState('');
  const [error, setError] = useState<string | null>(null);
  useEffect(() => {
    if (open) {
      setSops(registry?.tools.sops ?? '');
      setTerraform(registry?.tools.terraform ?? '');
      setError(null);
    }
  }, [open, registry]);
  const line = (s: ToolStatus | undefined) => (!s ? messages.detecting : s.error ? s.error : s.path ? `Using ${s.path}${s.version ? ` · ${s.version}` : ''}` : messages.detecting);
  const submit = () => {
    secrets.setToolPaths(sops.trim() || null, terraform.trim() || null).then(onSaved, (e) => setError(errorText(e, messages.toolsSaveFailed)));
  };
  return (
    <ModalDialog open={open} title={messages.toolsTitle} onClose={onClose} onEnter={submit}
      footer={
        <>
          {error && <span className="secrets-dialog-error" role="alert">{error}</span>}
          <Button onClick={onClose}>Cancel</Button>
          <Button variant="primary" onClick={submit}>Save</Button>
        </>
      }
    >
      {(['sops', 'terraform'] as const).map((tool) => (
        <label key={tool} className="secrets-field">
          <span>{tool} path</span>
          <input value={tool === 'sops' ? sops : terraform} placeholder={tools?.[tool].path ?? `/opt/homebrew/bin/${tool}`}
            onChange={(e) => (tool === 'sops' ? setSops : setTerraform)(e.target.value)} />
          <small>{line(tools?.[tool])}</small>
        </label>
      ))}
      <p className="secrets-muted">{messages.toolsNote}</p>
    </ModalDialog>
  );
}

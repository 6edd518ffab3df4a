import { useCallback, useEffect, useRef, useState } from 'react';
import { Button, ModalDialog } from '../../kit';
import { useStateFor } from '../../lib/useStateFor';
import type { ManagedFile } from './commands';
import { repoTexts as t } from './editorTexts';
import { fileCommands, type FileStatus } from './fileCommands';
import { shortEtag } from './messages';
import { repoStateText, syncActions } from './repoModel';

function errorText(e: unknown, fallback: string): string {
  if (typeof e === 'string' && e) return e;
  if (e instanceof Error && e.message) return e.message;
  return fallback;
}

/**
 * The repository copy of a linked file against its S3 object, with the two ways to bring them
 * in step. Both pass back what this status saw (the object's ETag, the copy's digest), so the
 * back end refuses when either side changed since.
 */
export function RepoCopyControls({ file, refreshKey, onSynced }: {
  file: ManagedFile;
  /** A change reads the status again (after a save, for example). */
  refreshKey?: unknown;
  onSynced?: () => void;
}) {
  // The comparison is shown only for the file it was made for: the next file chosen shows no
  // state and no actions (built from the last file's ETag) until its own has come.
  const [status, setStatus] = useStateFor<FileStatus>(file.id);
  const [confirm, setConfirm] = useState<'pull' | 'push' | null>(null);
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const request = useRef(0);

  const refresh = useCallback(() => {
    const n = ++request.current;
    fileCommands.fileStatus(file.id).then(
      (s) => n === request.current && setStatus(s),
      (e) => n === request.current && setStatus({
        fileId: file.id, object: null, versioningEnabled: null, error: errorText(e, t.statusFailed), checkedAt: '',
        repo: { state: 'error', path: null, repoSha256: null, s3Sha256: null, message: errorText(e, t.statusFailed) },
      }),
    );
  }, [file.id]);
  useEffect(() => {
    setError(null);
    refresh();
  }, [refresh, refreshKey, file.gitPath]);

  const actions = syncActions(status);
  const run = async () => {
    if (!status?.object || !confirm) return;
    setBusy(true);
    setError(null);
    try {
      if (confirm === 'pull') await fileCommands.repoPull(file.id, status.object.etag);
      else {
        const outcome = await fileCommands.repoPush(file.id, status.object.etag, status.repo.repoSha256 ?? '');
        if (outcome.status === 'conflict') setError(outcome.message);
      }
      onSynced?.();
    } catch (e) {
      setError(errorText(e, t.failed));
    } finally {
      setBusy(false);
      setConfirm(null);
      refresh();
    }
  };

  return (
    <div className="secrets-repo secrets-summary-row" data-testid="secrets-repo-copy">
      <span className="secrets-summary-label">{t.title}</span>
      <span className="secrets-summary-value secrets-repo-value">
        <span title={status?.repo.path ?? undefined} className="secrets-repo-state">{repoStateText(status, file)}</span>
        {actions.pull && <Button disabled={busy} onClick={() => setConfirm('pull')}>{t.pullAction}</Button>}
        {actions.push && <Button disabled={busy} onClick={() => setConfirm('push')}>{t.pushAction}</Button>}
        {error && <span className="secrets-field-error" role="alert">{error}</span>}
      </span>
      <ModalDialog
        open={confirm !== null}
        title={confirm === 'pull' ? t.pullTitle : t.pushTitle}
        onClose={() => setConfirm(null)}
        busy={busy}
        footer={
          <>
            <Button onClick={() => setConfirm(null)} disabled={busy}>Cancel</Button>
            <Button variant="primary" isLoading={busy} onClick={run}>{confirm === 'pull' ? t.pullConfirm : t.pushConfirm}</Button>
          </>
        }
      >
        <p>{confirm === 'pull' ? t.pullText(status?.repo.path ?? file.gitPath ?? '', shortEtag(status?.object?.etag ?? '')) : t.pushText}</p>
      </ModalDialog>
    </div>
  );
}

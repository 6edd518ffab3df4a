import { Button, ModalDialog, Notice, StatusChip, formatDateTime, formatSize } from '../kit';
import { closeUpdateDialog, installUpdate, isBetaVersion, progressPercent, useUpdateState } from './updateStore';

function Version({ version }: { version: string }) {
  return (
    <span className="update-version">
      <code>{version}</code>
      {isBetaVersion(version) && <StatusChip tone="info">Beta</StatusChip>}
    </span>
  );
}

export function UpdateDialog() {
  const s = useUpdateState();
  if (!s.info) return null;
  const busy = s.phase === 'downloading' || s.phase === 'installing';
  const percent = progressPercent(s.downloaded, s.total);
  return (
    <ModalDialog
      open={s.dialogOpen}
      title={busy ? 'Installing update' : 'Update available'}
      onClose={closeUpdateDialog}
      footer={
        busy ? (
          <Button onClick={closeUpdateDialog}>Hide</Button>
        ) : (
          <>
            <Button onClick={closeUpdateDialog}>Later</Button>
            <Button variant="primary" onClick={() => void installUpdate()}>
              {s.phase === 'error' ? 'Try again' : 'Install and relaunch'}
            </Button>
          </>
        )
      }
    >
      <dl className="update-versions">
        <dt>Installed</dt>
        <dd>
          <Version version={s.info.currentVersion} />
        </dd>
        <dt>New</dt>
        <dd>
          <Version version={s.info.version} />
        </dd>
        {s.info.date && (
          <>
            <dt>Released</dt>
            <dd>{formatDateTime(s.info.date)}</dd>
          </>
        )}
      </dl>
      <h3>What’s new</h3>
      <div className="update-notes">{s.info.notes || 'This build has no release notes.'}</div>
      {s.phase === 'downloading' && (
        <div className="update-progress">
          {percent === null ? (
            <div className="progress progress--indeterminate" role="progressbar" aria-label="Downloading update" />
          ) : (
            <progress max={100} value={percent} aria-label="Downloading update" />
          )}
          <p>
            {'Downloading '}
            {formatSize(s.downloaded)}
            {s.total !== null && ` of ${formatSize(s.total)}`}
            {'…'}
          </p>
        </div>
      )}
      {s.phase === 'installing' && <p>Checking the signature and installing. Calderix relaunches in a moment.</p>}
      {s.phase === 'error' && <Notice tone="error">{s.error}</Notice>}
      {!busy && (
        <p className="update-hint">
          Calderix downloads the update, checks its signature, then relaunches. Open tunnels and unsaved edits close when it
          relaunches.
        </p>
      )}
    </ModalDialog>
  );
}

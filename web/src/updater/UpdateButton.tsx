import { Download } from 'lucide-react';
import { useEffect } from 'react';
import { Button, Tooltip } from '../kit';
import { UpdateDialog } from './UpdateDialog';
import { openUpdateDialog, progressPercent, startUpdateSchedule, useUpdateState } from './updateStore';

/** The title-bar update button; it owns the update dialog and starts the check schedule. */
export function UpdateButton() {
  const s = useUpdateState();
  useEffect(() => startUpdateSchedule(), []);
  const shown = s.info !== null && ['available', 'downloading', 'installing', 'error'].includes(s.phase);
  const busy = s.phase === 'downloading' || s.phase === 'installing';
  const label =
    s.phase === 'downloading'
      ? `Updating ${progressPercent(s.downloaded, s.total) ?? 0}%`
      : s.phase === 'installing'
        ? 'Installing…'
        : 'Update';
  return (
    <>
      {shown && s.info && (
        <Tooltip label={busy ? 'Installing the update' : `Calderix ${s.info.version} is ready to install`}>
          <Button className="update-button" onClick={openUpdateDialog}>
            <Download size={13} aria-hidden />
            {label}
            {!s.seen && !busy && (
              <span className="update-button__dot" aria-label="New" />
            )}
          </Button>
        </Tooltip>
      )}
      <UpdateDialog />
    </>
  );
}

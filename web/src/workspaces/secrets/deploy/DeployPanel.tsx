import { useCallback, useEffect, useRef, useState } from 'react';
import { errorText } from '../../../commands/errorText';
import { Button, Notice } from '../../../kit';
import { useLatestRequest } from '../../../lib/useLatestRequest';
import { secrets, type ManagedFile } from '../commands';
import { deploy, type ManagedFileStatus } from './commands';
import type { DeployDocument, DriftRecord } from './deployModel';
import { DirectDeploy } from './DirectDeploy';
import { m } from './messages';
import { TerraformDeploy } from './TerraformDeploy';
import './deploy.css';

export interface DeployPanelProps {
  fileId: string;
  /** The direct target's profile and region as the workspace resolved them. */
  profile: string;
  region: string;
  /** The document open in the editor, if any: the file side of a reveal. */
  document?: DeployDocument | null;
  onDeployed?: () => void;
  onDrift?: (fileId: string, drift: DriftRecord) => void;
  onHide?: () => void;
  /** Changes when the workspace knows the file's S3 status may have moved (a save, a refresh). */
  refreshKey?: string;
}

// The right-hand deploy panel of the selected managed file. It reads the file's record and its
// S3 status itself, so the workspace only has to say which file is selected.
export function DeployPanel({ fileId, profile, region, document = null, refreshKey, onDeployed, onDrift, onHide }: DeployPanelProps) {
  const [file, setFile] = useState<ManagedFile | null>(null);
  const [loadError, setLoadError] = useState<string | null>(null);
  const [loaded, setLoaded] = useState(false);
  const [status, setStatus] = useState<ManagedFileStatus | null>(null);
  const registryRequests = useLatestRequest();
  const statusRequests = useLatestRequest();

  const loadFile = useCallback(() => {
    const current = registryRequests.begin();
    secrets.loadRegistry().then(
      (r) => {
        if (!current()) return;
        setFile(r.files.find((f) => f.id === fileId) ?? null);
        setLoadError(null);
        setLoaded(true);
      },
      (e) => {
        if (!current()) return;
        setLoadError(errorText(e, m.registryFailed));
        setLoaded(true);
      },
    );
  }, [fileId, registryRequests]);

  const refreshStatus = useCallback(() => {
    const current = statusRequests.begin();
    deploy.fileStatus(fileId).then(
      (s) => current() && setStatus(s),
      (e) => {
        if (!current()) return;
        const message = errorText(e, m.statusUnavailable);
        setStatus({ fileId, object: null, versioningEnabled: null, repo: { state: 'error', path: null, repoSha256: null, s3Sha256: null, message }, error: message, checkedAt: new Date().toISOString() });
      },
    );
  }, [fileId, statusRequests]);

  useEffect(() => {
    setFile(null);
    setStatus(null);
    setLoaded(false);
    setLoadError(null);
    loadFile();
    refreshStatus();
  }, [loadFile, refreshStatus]);

  const firstKey = useRef(refreshKey);
  useEffect(() => {
    if (firstKey.current === refreshKey) return;
    firstKey.current = refreshKey;
    refreshStatus();
  }, [refreshKey, refreshStatus]);

  const deployed = useCallback(() => {
    loadFile();
    refreshStatus();
    onDeployed?.();
  }, [loadFile, refreshStatus, onDeployed]);
  const drift = useCallback((d: DriftRecord) => onDrift?.(fileId, d), [fileId, onDrift]);

  return (
    <div className="secrets-deploy-panel" data-testid="secrets-deploy-panel">
      <header className="secrets-deploy-head">
        <h2>{m.title}</h2>
        {onHide && <Button variant="ghost" onClick={onHide}>{m.hide}</Button>}
      </header>
      {!loaded && <p className="secrets-deploy-muted">{m.loading}</p>}
      {loadError && <Notice>{loadError}</Notice>}
      {loaded && !file && !loadError && <Notice tone="warning">{m.noFile}</Notice>}
      {file && file.deployMode === 'terraform' && (
        <TerraformDeploy key={file.id} file={file} onFileStatus={refreshStatus} onDeployed={deployed} onDrift={drift} />
      )}
      {file && file.deployMode !== 'terraform' && (
        <DirectDeploy
          key={file.id}
          file={file}
          profile={file.target?.profile ?? profile}
          region={file.target?.region ?? region}
          hasTarget={!!file.target}
          status={status}
          document={document}
          onRefreshStatus={refreshStatus}
          onDeployed={deployed}
          onDrift={drift}
        />
      )}
    </div>
  );
}

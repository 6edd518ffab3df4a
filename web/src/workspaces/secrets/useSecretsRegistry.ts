import { useCallback, useEffect, useRef, useState } from 'react';
import { secrets, type SecretsRegistry, type ToolStatus } from './commands';
import type { DriftRecord } from './deploy/deployModel';
import { failedStatus } from './fileBadges';
import { errorText, fileCommands, type FileStatus } from './fileCommands';
import { messages } from './messages';

// The managed files and what is known of each: the registry, the sops and terraform tools, each
// file's S3 and repository status and its last drift check. Everything loads once on mount;
// answers that arrive after the workspace is gone are dropped.

export type Tools = { sops: ToolStatus; terraform: ToolStatus };

export function useSecretsRegistry() {
  const [registry, setRegistry] = useState<SecretsRegistry | null>(null);
  const [loadError, setLoadError] = useState<string | null>(null);
  const [tools, setTools] = useState<Tools | null>(null);
  const [statusKey, setStatusKey] = useState(0);
  const [statuses, setStatuses] = useState<Record<string, FileStatus>>({});
  const [drifts, setDrifts] = useState<Record<string, DriftRecord>>({});
  const mounted = useRef(true);
  useEffect(() => () => void (mounted.current = false), []);

  const refreshStatus = useCallback((id: string) => {
    fileCommands.fileStatus(id).then(
      (s) => mounted.current && setStatuses((all) => ({ ...all, [id]: s })),
      (e) => mounted.current && setStatuses((all) => ({ ...all, [id]: failedStatus(id, errorText(e, '')) })),
    );
  }, []);
  const installRegistry = useCallback((r: SecretsRegistry) => {
    setRegistry(r);
    setLoadError(null);
  }, []);
  const loadRegistry = useCallback((withStatuses: boolean) => {
    secrets.loadRegistry().then(
      (r) => {
        if (!mounted.current) return;
        installRegistry(r);
        if (withStatuses) r.files.forEach((f) => refreshStatus(f.id));
      },
      (e) => mounted.current && setLoadError(errorText(e, messages.loadFailed)),
    );
  }, [installRegistry, refreshStatus]);
  const loadTools = useCallback(() => void secrets.toolStatus().then(setTools, () => setTools(null)), []);
  const reload = useCallback(() => {
    loadRegistry(true);
    loadTools();
  }, [loadRegistry, loadTools]);
  useEffect(reload, [reload]);
  const onDeployed = useCallback(() => loadRegistry(false), [loadRegistry]);
  const onDrift = useCallback((id: string, d: DriftRecord) => setDrifts((all) => ({ ...all, [id]: d })), []);

  /** Reads the file's status again, and has the panels that show it read theirs. */
  const recheck = (id: string) => {
    setStatusKey((k) => k + 1);
    refreshStatus(id);
  };

  return { registry, setRegistry, installRegistry, loadError, tools, loadTools, statuses, setStatuses, drifts, statusKey, refreshStatus, recheck, onDeployed, onDrift, mounted };
}

export type SecretsFiles = ReturnType<typeof useSecretsRegistry>;

export interface ForgetState {
  id: string;
  label: string;
  busy: boolean;
  error: string | null;
}

/** The question before a file leaves the registry (its S3 object stays), and its answer. */
export function useForgetFile({ installRegistry, mounted }: SecretsFiles, onForgotten: (id: string) => void) {
  const [forget, setForget] = useState<ForgetState | null>(null);
  const forgetFile = async () => {
    if (!forget || forget.busy) return;
    setForget({ ...forget, busy: true, error: null });
    try {
      const r = await secrets.removeFile(forget.id);
      if (!mounted.current) return;
      installRegistry(r);
      onForgotten(forget.id);
      setForget(null);
    } catch (e) {
      if (mounted.current) setForget({ ...forget, busy: false, error: errorText(e, messages.forgetFailed) });
    }
  };
  return { forget, setForget, forgetFile };
}

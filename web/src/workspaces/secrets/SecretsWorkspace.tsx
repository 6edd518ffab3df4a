import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import { useOpenRequest, useWorkspaceActive, type WorkspaceProps } from '../../frame/workspaceContext';
import { MoreHorizontal } from 'lucide-react';
import { ResizablePanel } from '../../components/ResizablePanel';
import { Button, DropdownMenu, IconButton, MenuItem, ModalDialog, Notice, StatusChip } from '../../kit';
import { secrets, type ManagedFile, type OpenedFile, type SecretsRegistry, type ToolStatus } from './commands';
import { applyMergeChoices, keyChanges, threeWayMerge, validateDocument, type MergeConflict } from './documentModel';
import { compactJsonTree, parseJsonTree, printJsonTree, tryParseJsonTree, type JsonTree } from './jsonTree';
import { DeployPanel } from './deploy/DeployPanel';
import type { DeployDocument, DriftRecord } from './deploy/deployModel';
import { failedStatus, fileBadges } from './fileBadges';
import { fileCommands, type FileStatus } from './fileCommands';
import { conflictText, maskedValue, messages, problemsText, savedText } from './messages';
import { FileSettingsDialog, type SettingsMode } from './FileSettingsDialog';
import { summaryRows } from './fileSummary';
import { RepoCopyControls } from './RepoCopyControls';
import { StructuredEditor, type EditorTab } from './StructuredEditor';
import { isSaveShortcut } from './saveShortcut';
import { documentDirty, guardStep, guardTexts, unsavedChangesText, type GuardedAction, type PendingAction } from './unsavedGuard';
import './secrets.css';

export const DEPLOY_PANEL_WIDTH = 420;

interface OpenDocument {
  file: OpenedFile;
  base: JsonTree;
  raw: string;
}

interface ConflictState {
  message: string;
  theirs: OpenedFile;
  merged: JsonTree;
  conflicts: MergeConflict[];
  choices: Set<number>;
}

function errorText(e: unknown, fallback: string): string {
  if (typeof e === 'string' && e) return e;
  if (e instanceof Error && e.message) return e.message;
  return fallback;
}

export default function SecretsWorkspace({ profile, region, profiles, open, onContextChange }: WorkspaceProps) {
  const [registry, setRegistry] = useState<SecretsRegistry | null>(null);
  const [loadError, setLoadError] = useState<string | null>(null);
  const [tools, setTools] = useState<{ sops: ToolStatus; terraform: ToolStatus } | null>(null);
  const [toolsOpen, setToolsOpen] = useState(false);
  const [selected, setSelected] = useState<string | null>(null);
  const [doc, setDoc] = useState<OpenDocument | null>(null);
  const [busy, setBusy] = useState(false);
  const [info, setInfo] = useState<string | null>(null);
  const [error, setError] = useState<string | null>(null);
  const [conflict, setConflict] = useState<ConflictState | null>(null);
  const [settingsMode, setSettingsMode] = useState<SettingsMode | null>(null);
  const [editorTab, setEditorTab] = useState<EditorTab>('structured');
  const [statusKey, setStatusKey] = useState(0);
  const [statuses, setStatuses] = useState<Record<string, FileStatus>>({});
  const [drifts, setDrifts] = useState<Record<string, DriftRecord>>({});
  const [deployShown, setDeployShown] = useState(true);
  const [pending, setPending] = useState<PendingAction | null>(null);
  const [forget, setForget] = useState<{ id: string; label: string; busy: boolean; error: string | null } | null>(null);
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
  const reload = useCallback(() => {
    loadRegistry(true);
    secrets.toolStatus().then(setTools, () => setTools(null));
  }, [loadRegistry]);
  useEffect(reload, [reload]);
  const onDeployed = useCallback(() => loadRegistry(false), [loadRegistry]);
  const onDrift = useCallback((id: string, d: DriftRecord) => setDrifts((all) => ({ ...all, [id]: d })), []);
  const hideDeploy = useCallback(() => setDeployShown(false), []);

  const file = registry?.files.find((f) => f.id === selected) ?? null;
  const parsed = useMemo(() => (doc ? tryParseJsonTree(doc.raw) : null), [doc]);
  const issues = useMemo(() => (parsed?.ok && file ? validateDocument(parsed.tree, file.wrapperKey) : []), [parsed, file]);
  const errors = issues.filter((i) => i.level === 'error');
  const dirty = useMemo(() => !!doc && documentDirty(doc.raw, doc.base), [doc]);
  const changes = doc && parsed?.ok && file ? keyChanges(doc.base, parsed.tree, file.wrapperKey).length : 0;
  const toolError = tools?.sops.error ?? tools?.terraform.error ?? null;
  // The deploy panel works on the saved S3 version: the tree as opened or last saved, at its ETag.
  const deployDocument = useMemo<DeployDocument | null>(
    () => (doc ? { tree: doc.base, etag: doc.file.object.etag, dirty } : null),
    [doc, dirty],
  );

  // While the document holds unsaved edits, closing or reloading the window asks first.
  useEffect(() => {
    if (!dirty) return;
    const ask = (e: BeforeUnloadEvent) => {
      e.preventDefault();
      e.returnValue = '';
    };
    window.addEventListener('beforeunload', ask);
    return () => window.removeEventListener('beforeunload', ask);
  }, [dirty]);

  /** Runs an action that drops the open document, asking first while it holds unsaved edits. */
  const guarded = (action: GuardedAction, run: () => void) => answerGuard(guardStep({ kind: 'request', action, run, dirty }, pending));
  const answerGuard = (step: ReturnType<typeof guardStep>) => {
    if (step.kind === 'ask') return setPending(step.pending);
    setPending(null);
    if (step.kind === 'run') {
      if (step.drop) setDoc(null);
      step.run();
    }
  };
  const selectFile = (id: string) => {
    setSelected(id);
    setDoc(null);
    setInfo(null);
    setError(null);
    setDeployShown(true);
    refreshStatus(id);
  };

  const forgetFile = async () => {
    if (!forget || forget.busy) return;
    setForget({ ...forget, busy: true, error: null });
    try {
      const r = await secrets.removeFile(forget.id);
      if (!mounted.current) return;
      installRegistry(r);
      if (selected === forget.id) {
        setSelected(null);
        setDoc(null);
        setInfo(null);
        setError(null);
      }
      setForget(null);
    } catch (e) {
      if (mounted.current) setForget({ ...forget, busy: false, error: errorText(e, messages.forgetFailed) });
    }
  };

  // A file asked for from elsewhere is selected like one clicked in the list.
  useOpenRequest(open, registry?.files ?? [], (f) => f.id, (f) => {
    if (f.id !== selected) guarded('switch', () => selectFile(f.id));
  });
  const contextLabel = file?.label ?? messages.title;
  const contextRegion = file?.target?.region ?? region ?? '';
  useEffect(() => {
    onContextChange({ resource: contextLabel, region: contextRegion });
  }, [onContextChange, contextLabel, contextRegion]);

  const openFile = async (f: ManagedFile) => {
    setBusy(true);
    setError(null);
    setInfo(null);
    try {
      const opened = await secrets.open(f.id);
      const tree = parseJsonTree(opened.plaintext);
      setDoc({ file: opened, base: tree, raw: printJsonTree(tree) });
      setEditorTab('structured');
      setDeployShown(true);
      setStatuses((all) => ({ ...all, [f.id]: { ...(all[f.id] ?? failedStatus(f.id, null)), fileId: f.id, object: opened.object, repo: opened.repo, versioningEnabled: opened.versioningEnabled, error: null } }));
    } catch (e) {
      setError(errorText(e, messages.openFailed));
    } finally {
      setBusy(false);
    }
  };

  // A save needs a document that parses, passes the checks and differs from what S3 holds, with
  // no other save running and no dialog in front of the editor.
  const canSave = !!doc && !!file && !!parsed?.ok && errors.length === 0 && dirty && !busy;
  const dialogOpen = !!pending || !!forget || !!conflict || settingsMode !== null || toolsOpen;
  const save = async () => {
    if (!doc || !file || !parsed?.ok || !canSave) return;
    setBusy(true);
    setError(null);
    try {
      const plaintext = printJsonTree(parsed.tree);
      const outcome = await secrets.save(file.id, plaintext, doc.file.object.etag);
      if (outcome.status === 'saved') {
        setDoc({ file: { ...doc.file, object: outcome.object, repo: outcome.repo }, base: parsed.tree, raw: plaintext });
        setInfo(outcome.repoError ? `Saved to S3, but the repository copy was not written: ${outcome.repoError}` : savedText(outcome.object.versionId, outcome.object.etag, outcome.repo.state === 'same'));
        refreshStatus(file.id);
      } else {
        setError(outcome.message);
        const theirs = await secrets.open(file.id);
        const theirsTree = parseJsonTree(theirs.plaintext);
        const result = threeWayMerge(doc.base, parsed.tree, theirsTree, file.wrapperKey);
        setConflict({ message: outcome.message, theirs, merged: result.merged, conflicts: result.conflicts, choices: new Set() });
      }
    } catch (e) {
      setError(errorText(e, messages.saveFailed));
    } finally {
      setBusy(false);
    }
  };

  // Ctrl+S (Command+S on Apple keyboards) saves while this workspace is the active one.
  const active = useWorkspaceActive();
  const shortcutSave = useRef(save);
  shortcutSave.current = () => (dialogOpen ? Promise.resolve() : save());
  const docOpen = !!doc;
  useEffect(() => {
    if (!active || !docOpen) return;
    const onKey = (e: KeyboardEvent) => {
      if (!isSaveShortcut(e)) return;
      e.preventDefault();
      void shortcutSave.current();
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, [active, docOpen]);

  const useMerged = () => {
    if (!conflict || !file) return;
    const merged = applyMergeChoices(conflict.merged, conflict.conflicts, conflict.choices, file.wrapperKey);
    setDoc({ file: conflict.theirs, base: parseJsonTree(conflict.theirs.plaintext), raw: printJsonTree(merged) });
    setConflict(null);
    setError(null);
    setInfo(messages.merged);
    refreshStatus(file.id);
  };
  const loadTheirs = () => {
    if (!conflict) return;
    const tree = parseJsonTree(conflict.theirs.plaintext);
    setDoc({ file: conflict.theirs, base: tree, raw: printJsonTree(tree) });
    setConflict(null);
    setError(null);
    setInfo(messages.reloaded);
  };

  const groups: [string, ManagedFile[]][] = [
    [messages.direct, registry?.files.filter((f) => f.deployMode !== 'terraform') ?? []],
    [messages.terraform, registry?.files.filter((f) => f.deployMode === 'terraform') ?? []],
  ];

  return (
    <div className="secrets-workspace" data-testid="secrets-workspace" data-workspace="secrets">
      <aside className="secrets-list">
        <div className="secrets-list-head">
          <h2>{messages.listTitle}</h2>
          <DropdownMenu label="Add a file" trigger={<Button>Add…</Button>}>
            <MenuItem onSelect={() => guarded('create', () => setSettingsMode('new'))}>New encrypted file…</MenuItem>
            <MenuItem onSelect={() => guarded('import', () => setSettingsMode('import'))}>Import existing file…</MenuItem>
          </DropdownMenu>
          <Button onClick={() => setToolsOpen(true)}>{messages.tools}</Button>
        </div>
        {toolError && (
          <div className="secrets-tool-banner" role="alert">
            <span>{toolError}</span>
            <Button onClick={() => setToolsOpen(true)}>{messages.setPath}</Button>
          </div>
        )}
        {!registry && !loadError && <p className="secrets-muted">{messages.loading}</p>}
        {loadError && <Notice>{loadError}</Notice>}
        {registry && registry.files.length === 0 && <p className="secrets-muted">{messages.empty}</p>}
        {groups.map(([title, files]) =>
          files.length ? (
            <section key={title}>
              <h3>{title}</h3>
              <ul>
                {files.map((f) => (
                  <li key={f.id}>
                    <button
                      type="button"
                      className={f.id === selected ? 'secrets-file selected' : 'secrets-file'}
                      onClick={() => {
                        if (f.id !== selected) guarded('switch', () => selectFile(f.id));
                      }}
                    >
                      <span className="secrets-file-label">{f.label}</span>
                      <span className="secrets-file-uri">{f.s3Uri.replace(/^s3:\/\//, '')}</span>
                      <span className="secrets-file-badges">
                        {fileBadges(f, statuses[f.id], drifts[f.id], !!doc && f.id === selected && dirty).map((b) => (
                          <StatusChip key={b.text} tone={b.tone} title={b.tip ?? undefined}>{b.text}</StatusChip>
                        ))}
                      </span>
                    </button>
                  </li>
                ))}
              </ul>
            </section>
          ) : null,
        )}
      </aside>
      <main className="secrets-main">
        {!file && (
          <div className="secrets-intro">
            <h2>{messages.title}</h2>
            <p>{messages.intro}</p>
          </div>
        )}
        {file && (
          <>
            <header className="secrets-file-head">
              <h2 title="S3 URI">{file.s3Uri}</h2>
              <span className="secrets-tag">{file.deployMode === 'terraform' ? 'Terraform' : 'Direct'}</span>
              {doc && <span className="secrets-tag" title="Plaintext is held in memory only">decrypted</span>}
              {doc && (dirty ? <span>{changes ? `${changes} ${changes === 1 ? 'change' : 'changes'}` : 'unsaved changes'}</span> : null)}
              {doc && (
                <span className="secrets-actions">
                  <Button variant="primary" title={messages.saveTip} disabled={!canSave} onClick={save}>
                    {messages.save}
                  </Button>
                  <Button disabled={!dirty} onClick={() => setDoc({ ...doc, raw: printJsonTree(doc.base) })}>{messages.revert}</Button>
                  <Button onClick={() => guarded('lock', () => setDoc(null))}>{messages.lock}</Button>
                </span>
              )}
              <span className="secrets-file-menu">
                <Button className="secrets-deploy-toggle" pressed={deployShown} title={deployShown ? 'Hide deploy panel' : 'Show deploy panel'}
                  onClick={() => setDeployShown((v) => !v)}>
                  Deploy
                </Button>
                <DropdownMenu label="File actions" align="end" trigger={<IconButton label="File actions" icon={<MoreHorizontal size={15} />} />}>
                  <MenuItem onSelect={() => setSettingsMode('edit')}>File settings…</MenuItem>
                  <MenuItem onSelect={() => { setStatusKey((k) => k + 1); refreshStatus(file.id); }}>Refresh status</MenuItem>
                  <MenuItem onSelect={() => guarded('forget', () => setForget({ id: file.id, label: file.label, busy: false, error: null }))}>
                    {messages.forgetAction}
                  </MenuItem>
                </DropdownMenu>
              </span>
            </header>
            <div className="secrets-summary" data-testid="secrets-summary">
              {summaryRows(file, doc?.file.object ?? statuses[file.id]?.object, doc ? doc.file.decryptedWithProfile : null).map((row) => (
                <div key={row.label} className="secrets-summary-row">
                  <span className="secrets-summary-label">{row.label}</span>
                  <span className="secrets-summary-value" title={row.title ?? undefined}>{row.value}</span>
                </div>
              ))}
              <RepoCopyControls file={file} refreshKey={`${statusKey}:${doc?.file.object.etag ?? ''}`} />
            </div>
            {info && <Notice tone="success">{info}</Notice>}
            {error && <Notice>{error}</Notice>}
            {!doc && (
              <div className="secrets-locked">
                <h3>{messages.encrypted}</h3>
                <p>{messages.encryptedNote}</p>
                <Button variant="primary" disabled={busy} onClick={() => openFile(file)}>{messages.decryptAndOpen}</Button>
              </div>
            )}
            {doc && (
              <div className="secrets-editor">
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
                  tab={editorTab}
                  onTab={setEditorTab}
                  onTree={(tree) => setDoc({ ...doc, raw: printJsonTree(tree) })}
                  onRaw={(raw) => setDoc({ ...doc, raw })}
                />
              </div>
            )}
          </>
        )}
      </main>
      {file && deployShown && (
        <ResizablePanel className="secrets-deploy" storageKey="calderix.secrets.deployPanel.width" label="deploy panel" defaultWidth={DEPLOY_PANEL_WIDTH}>
          <DeployPanel
            fileId={file.id}
            profile={file.target?.profile ?? profile}
            region={file.target?.region ?? region ?? 'us-east-1'}
            document={deployDocument}
            refreshKey={`${statusKey}:${doc?.file.object.etag ?? ''}`}
            onDeployed={onDeployed}
            onDrift={onDrift}
            onHide={hideDeploy}
          />
        </ResizablePanel>
      )}
      <FileSettingsDialog
        mode={settingsMode === 'edit' && !file ? null : settingsMode}
        file={settingsMode === 'edit' ? file : null}
        kmsArns={settingsMode === 'edit' ? doc?.file.kms?.map((k) => k.arn) : undefined}
        profiles={profiles?.length ? profiles : [profile]}
        profile={profile}
        region={(settingsMode === 'edit' ? file?.target?.region : null) || region || 'us-east-1'}
        onClose={() => setSettingsMode(null)}
        onSaved={(r, id) => {
          installRegistry(r);
          // New settings of the open file keep its document; a new or imported file starts locked.
          if (settingsMode !== 'edit') {
            setDoc(null);
            setError(null);
            setInfo(null);
            setDeployShown(true);
          }
          setSettingsMode(null);
          setSelected(id);
          setStatusKey((k) => k + 1);
          refreshStatus(id);
        }}
      />
      <ModalDialog open={!!pending} title={guardTexts.title} onClose={() => answerGuard(guardStep({ kind: 'keep' }, pending))}
        footer={
          <>
            <Button onClick={() => answerGuard(guardStep({ kind: 'keep' }, pending))}>{guardTexts.keepEditing}</Button>
            <Button variant="danger" onClick={() => answerGuard(guardStep({ kind: 'discard' }, pending))}>{guardTexts.discard}</Button>
          </>
        }
      >
        {pending && <p>{unsavedChangesText(file?.label, changes, pending.action)}</p>}
      </ModalDialog>
      <ModalDialog open={!!forget} title={messages.forgetTitle} busy={forget?.busy} onClose={() => setForget(null)}
        footer={
          <>
            {forget?.error && <span className="secrets-dialog-error" role="alert">{forget.error}</span>}
            <Button disabled={forget?.busy} onClick={() => setForget(null)}>Cancel</Button>
            <Button variant="danger" isLoading={forget?.busy} onClick={forgetFile}>{messages.forgetConfirm}</Button>
          </>
        }
      >
        {forget && <p>{messages.forgetText(forget.label)}</p>}
      </ModalDialog>
      <ToolsDialog
        open={toolsOpen}
        registry={registry}
        tools={tools}
        onClose={() => setToolsOpen(false)}
        onSaved={(r) => {
          setRegistry(r);
          setToolsOpen(false);
          secrets.toolStatus().then(setTools, () => setTools(null));
        }}
      />
      <ModalDialog open={!!conflict} title={messages.conflictTitle} onClose={() => setConflict(null)}
        footer={
          <>
            <Button onClick={() => setConflict(null)}>{messages.backToMine}</Button>
            <Button onClick={loadTheirs}>{messages.loadTheirs}</Button>
            <Button variant="primary" onClick={useMerged}>{messages.useMerged}</Button>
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
                                setConflict({ ...conflict, choices });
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
    </div>
  );
}

function ToolsDialog({ open, registry, tools, onClose, onSaved }: {
  open: boolean;
  registry: SecretsRegistry | null;
  tools: { sops: ToolStatus; terraform: ToolStatus } | null;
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

import { useEffect, useState } from 'react';
import { useOpenRequest, useWorkspaceActive, type WorkspaceProps } from '../../frame/workspaceContext';
import { ResizablePanel } from '../../components/ResizablePanel';
import { DeployPanel } from './deploy/DeployPanel';
import { messages } from './messages';
import { FileSettingsDialog, type SettingsMode } from './FileSettingsDialog';
import { ConflictDialog, ForgetDialog, ToolsDialog, UnsavedDialog } from './SecretsDialogs';
import { SecretsFileList } from './SecretsFileList';
import { SecretsFilePane } from './SecretsFilePane';
import { useSaveShortcut, useUnsavedGuard } from './useUnsavedGuard';
import { useSecretsDocument } from './useSecretsDocument';
import { useForgetFile, useSecretsRegistry } from './useSecretsRegistry';
import './secrets.css';

// The secrets workspace: the managed files on the left (useSecretsRegistry, SecretsFileList), the
// chosen file and its decrypted document in the middle (useSecretsDocument, SecretsFilePane), its
// deploy panel on the right, and the dialogs in front (useUnsavedGuard, useForgetFile).

export const DEPLOY_PANEL_WIDTH = 420;

export default function SecretsWorkspace({ profile, region, profiles, open, onContextChange }: WorkspaceProps) {
  const files = useSecretsRegistry();
  const { registry, installRegistry, refreshStatus } = files;
  const [toolsOpen, setToolsOpen] = useState(false);
  const [selected, setSelected] = useState<string | null>(null);
  const [settingsMode, setSettingsMode] = useState<SettingsMode | null>(null);
  const file = registry?.files.find((f) => f.id === selected) ?? null;
  const editor = useSecretsDocument(file, files);
  const { doc, setDoc, dirty, conflict, setConflict } = editor;
  const guard = useUnsavedGuard(dirty, () => setDoc(null));
  const { guarded, pending } = guard;
  const { forget, setForget, forgetFile } = useForgetFile(files, (id) => {
    if (selected === id) {
      setSelected(null);
      editor.clear();
    }
  });

  const selectFile = (id: string) => {
    setSelected(id);
    editor.clear();
    editor.setDeployShown(true);
    refreshStatus(id);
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

  // The shortcut saves only while no dialog stands in front of the editor.
  const dialogOpen = !!pending || !!forget || !!conflict || settingsMode !== null || toolsOpen;
  const active = useWorkspaceActive();
  useSaveShortcut(active, !!doc, () => (dialogOpen ? Promise.resolve() : editor.save()));

  return (
    <div className="secrets-workspace" data-testid="secrets-workspace" data-workspace="secrets">
      <SecretsFileList
        files={files}
        selected={selected}
        openDirty={!!doc && dirty}
        onSelect={(id) => guarded('switch', () => selectFile(id))}
        onNew={() => guarded('create', () => setSettingsMode('new'))}
        onImport={() => guarded('import', () => setSettingsMode('import'))}
        onTools={() => setToolsOpen(true)}
      />
      <main className="secrets-main">
        {!file && (
          <div className="secrets-intro">
            <h2>{messages.title}</h2>
            <p>{messages.intro}</p>
          </div>
        )}
        {file && (
          <SecretsFilePane
            file={file}
            files={files}
            editor={editor}
            onSettings={() => setSettingsMode('edit')}
            onForget={() => guarded('forget', () => setForget({ id: file.id, label: file.label, busy: false, error: null }))}
            onLock={() => guarded('lock', () => setDoc(null))}
          />
        )}
      </main>
      {file && editor.deployShown && (
        <ResizablePanel className="secrets-deploy" storageKey="calderix.secrets.deployPanel.width" label="deploy panel" defaultWidth={DEPLOY_PANEL_WIDTH}>
          <DeployPanel
            fileId={file.id}
            profile={file.target?.profile ?? profile}
            region={file.target?.region ?? region ?? 'us-east-1'}
            document={editor.deployDocument}
            refreshKey={`${files.statusKey}:${doc?.file.object.etag ?? ''}`}
            onDeployed={files.onDeployed}
            onDrift={files.onDrift}
            onHide={editor.hideDeploy}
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
            editor.clear();
            editor.setDeployShown(true);
          }
          setSettingsMode(null);
          setSelected(id);
          files.recheck(id);
        }}
      />
      <UnsavedDialog pending={pending} label={file?.label} changes={editor.changes} onKeep={guard.keep} onDiscard={guard.discard} />
      <ForgetDialog forget={forget} onClose={() => setForget(null)} onConfirm={forgetFile} />
      <ToolsDialog
        open={toolsOpen}
        registry={registry}
        tools={files.tools}
        onClose={() => setToolsOpen(false)}
        onSaved={(r) => {
          files.setRegistry(r);
          setToolsOpen(false);
          files.loadTools();
        }}
      />
      <ConflictDialog conflict={conflict} onChange={setConflict} onClose={() => setConflict(null)} onLoadTheirs={editor.loadTheirs} onUseMerged={editor.useMerged} />
    </div>
  );
}

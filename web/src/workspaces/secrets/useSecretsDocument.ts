import { useCallback, useMemo, useState } from 'react';
import { secrets, type ManagedFile, type OpenedFile } from './commands';
import type { DeployDocument } from './deploy/deployModel';
import { applyMergeChoices, keyChanges, threeWayMerge, validateDocument, type MergeConflict } from './documentModel';
import { failedStatus } from './fileBadges';
import { errorText } from './fileCommands';
import { parseJsonTree, printJsonTree, tryParseJsonTree, type JsonTree } from './jsonTree';
import { messages, savedText } from './messages';
import type { EditorTab } from './StructuredEditor';
import { documentDirty } from './unsavedGuard';
import type { SecretsFiles } from './useSecretsRegistry';

// The decrypted document of the chosen file: opening it, its checks and changes against what S3
// holds, saving it, and the merge offered when S3 changed underneath. The plaintext lives here,
// in memory only, until the document is locked or dropped.

interface OpenDocument {
  file: OpenedFile;
  base: JsonTree;
  raw: string;
}

export interface ConflictState {
  message: string;
  theirs: OpenedFile;
  merged: JsonTree;
  conflicts: MergeConflict[];
  choices: Set<number>;
}

export function useSecretsDocument(file: ManagedFile | null, { refreshStatus, setStatuses }: SecretsFiles) {
  const [doc, setDoc] = useState<OpenDocument | null>(null);
  const [busy, setBusy] = useState(false);
  const [info, setInfo] = useState<string | null>(null);
  const [error, setError] = useState<string | null>(null);
  const [conflict, setConflict] = useState<ConflictState | null>(null);
  const [editorTab, setEditorTab] = useState<EditorTab>('structured');
  const [deployShown, setDeployShown] = useState(true);
  const hideDeploy = useCallback(() => setDeployShown(false), []);

  const parsed = useMemo(() => (doc ? tryParseJsonTree(doc.raw) : null), [doc]);
  const issues = useMemo(() => (parsed?.ok && file ? validateDocument(parsed.tree, file.wrapperKey) : []), [parsed, file]);
  const errors = issues.filter((i) => i.level === 'error');
  const dirty = useMemo(() => !!doc && documentDirty(doc.raw, doc.base), [doc]);
  const changes = doc && parsed?.ok && file ? keyChanges(doc.base, parsed.tree, file.wrapperKey).length : 0;
  // The deploy panel works on the saved S3 version: the tree as opened or last saved, at its ETag.
  const deployDocument = useMemo<DeployDocument | null>(
    () => (doc ? { tree: doc.base, etag: doc.file.object.etag, dirty } : null),
    [doc, dirty],
  );

  /** Drops the document and the notes about it. */
  const clear = () => {
    setDoc(null);
    setInfo(null);
    setError(null);
  };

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

  /** Edits of the document: a new tree from the structured editor, or raw text. */
  const editTree = (tree: JsonTree) => doc && setDoc({ ...doc, raw: printJsonTree(tree) });
  const editRaw = (raw: string) => doc && setDoc({ ...doc, raw });
  const revert = () => doc && setDoc({ ...doc, raw: printJsonTree(doc.base) });

  return {
    doc,
    setDoc,
    clear,
    busy,
    info,
    error,
    conflict,
    setConflict,
    editorTab,
    setEditorTab,
    deployShown,
    setDeployShown,
    hideDeploy,
    parsed,
    issues,
    errors,
    dirty,
    changes,
    deployDocument,
    canSave,
    openFile,
    save,
    useMerged,
    loadTheirs,
    editTree,
    editRaw,
    revert,
  };
}

export type SecretsDocument = ReturnType<typeof useSecretsDocument>;

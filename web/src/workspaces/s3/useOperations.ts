// The list view's object operations, run against the selected bucket: each ends with a toast, and
// the listing is refreshed after a success. The rules they follow (names, checks, sentences)
// live in the models; this hook only runs the commands in order.
import { useRef } from 'react';
import { listen } from '../../bridge';
import { errorText } from '../../commands/errorText';
import { writeClipboard } from '../../lib/clipboard';
import { chooseSavePath } from '../../lib/nativeDialogs';
import { s3, type Where } from './commands';
import { listAllKeys } from './globSearch';
import { m } from './messages';
import { moveOutcome, moveProblem, moveReason } from './moveModel';
import type { Operation } from './operationStatus';
import {
  archiveName,
  checkRename,
  copyObjectError,
  deleteObjectError,
  folderNameOf,
  freeCopyName,
  movedKey,
  pastedKey,
  restoreTarget,
  s3UriOf,
  trashCopyOf,
  TRASH_PREFIX,
} from './operations';
import { folderOfKey, parentPrefix, type S3Account, type S3Object } from './s3Model';
import { fileSource, keepBothName, nameForUpload, sendFile, uploadError, type ConflictChoice, type UploadCommands } from './uploads';
import { applyUploadEvent, settleUploads, type UploadEvent, type UploadJob } from './uploadJobs';

export interface Clipboard {
  objects: S3Object[];
  source: Where;
  sourcePrefix: string;
  mode: 'copy' | 'cut';
}

export interface OperationsContext {
  account: S3Account | null;
  where: Where | null;
  prefix: string;
  objects: readonly S3Object[];
  trash: boolean;
  refresh: () => void;
  done: (text: string) => void;
  fail: (text: string) => void;
  afterDelete: () => void;
  /** Asks the conflict dialog about one name of a batch of `count` items. */
  askConflict: (name: string, count: number) => Promise<{ choice: ConflictChoice; all: boolean }>;
  uploads: {
    add: (job: UploadJob) => void;
    update: (id: string, change: Partial<UploadJob>) => void;
    apply: (change: (jobs: UploadJob[]) => UploadJob[]) => void;
    cancelled: (id: string) => boolean;
  };
  /** A bucket's listings changed elsewhere (a paste into it). */
  dropListings: (w: Where) => void;
  /** Shows an operation in the status overlay until it ends. */
  operation: (name: string) => Operation;
}

/** What a long delete reports as it goes, and how it is stopped. */
export interface DeleteWatch {
  progress?: (done: number) => void;
  stopped?: () => boolean;
}

/** Deletes sent together: a large selection is not one request after another. */
export const DELETES_IN_FLIGHT = 8;
const PROGRESS_EVERY_MS = 100;

let uploadCounter = 0;

export function uploadCommands(w: Where): UploadCommands {
  return {
    uploadFile: (key, body, type) => s3.uploadFile(w, key, body, type),
    createMultipartUpload: (key, type) => s3.createMultipartUpload(w, key, type),
    uploadPart: (key, id, n, body) => s3.uploadPart(w, key, id, n, body),
    completeMultipartUpload: (key, id, parts) => s3.completeMultipartUpload(w, key, id, parts),
    abortMultipartUpload: (key, id) => s3.abortMultipartUpload(w, key, id),
  };
}

export function useOperations(ctx: OperationsContext) {
  const latest = useRef(ctx);
  latest.current = ctx;
  const c = () => latest.current;

  const activity = (actionType: string, before: string | null, after: string | null, status = 'success', errorMessage: string | null = null, fileSize: number | null = null, account = c().account) => {
    if (!account) return;
    s3.logActivity({
      connectionId: account.id,
      provider: 'aws',
      bucketName: account.bucketName,
      actionType,
      objectPathBefore: before,
      objectPathAfter: after,
      status,
      errorMessage,
      fileSize,
      enableActivityLog: true,
    }).catch((error) => console.warn('Failed to log activity:', error));
  };

  /** Whether a key exists: asked of S3 by the exact key, a folder by one key under it. */
  const exists = async (w: Where, key: string): Promise<boolean> => {
    if (key.endsWith('/')) {
      const page = await s3.listObjectsRecursive(w, key, null, 1);
      return page.success && page.objects.length > 0;
    }
    return (await s3.statObject(w, key)) !== null;
  };

  const keysUnder = (w: Where, folder: string) => listAllKeys(folder, (p, token, max) => s3.listObjectsRecursive(w, p, token, max));

  /** Deletes an object or a whole folder; with `keep`, each key is kept under ".trash/" first (the folder ".trash/" made by the caller). */
  const deleteOne = async (w: Where, o: S3Object, keep: boolean) => {
    try {
      const keys = o.isFolder ? (await keysUnder(w, o.key)).map((k) => k.key) : [o.key];
      if (o.isFolder && !keys.includes(o.key) && (await exists(w, o.key))) keys.push(o.key);
      if (keep && keys.length) {
        if (o.isFolder) {
          // One server-side copy of the whole folder; a restore finds each key by its trash key.
          await s3.copyObjectsFolder(w.profile, w.bucket, o.key, w.bucket, TRASH_PREFIX + o.key);
        } else {
          const copy = trashCopyOf(o.key, new Date());
          await s3.copyObject(w, o.key, copy.key, copy.metadata);
        }
      }
      for (const k of keys) await s3.deleteObject(w, k);
    } catch (error) {
      throw new Error(deleteObjectError(errorText(error, '')));
    }
  };

  /**
   * Deletes the items, a few at a time; the first failure stops the rest. `watch` hears the count
   * done after each item and can stop the work between items (those already started finish).
   */
  const deleteItems = async (items: S3Object[], watch: DeleteWatch = {}) => {
    const { where, trash } = c();
    if (!where) return;
    const op = c().operation(m.deleting(items.length));
    let done = 0;
    let next = 0;
    let failure: unknown = null;
    let shownAt = 0;
    const stopped = () => failure !== null || !!watch.stopped?.();
    const worker = async () => {
      while (!stopped() && next < items.length) {
        const o = items[next++];
        try {
          await deleteOne(where, o, !trash);
        } catch (error) {
          failure ??= error;
          return;
        }
        activity(trash ? 'permanent_delete' : 'delete', o.key, null, 'success', null, o.size);
        done++;
        // The count is shown at most ten times a second: each showing draws the page again.
        const now = Date.now();
        if (done === items.length || now - shownAt >= PROGRESS_EVERY_MS) {
          shownAt = now;
          watch.progress?.(done);
        }
      }
    };
    try {
      if (!trash) await s3.createFolder(where, TRASH_PREFIX.slice(0, -1));
      await Promise.all(Array.from({ length: Math.min(DELETES_IN_FLIGHT, items.length) }, worker));
    } catch (error) {
      failure ??= error;
    }
    if (done > 0 || failure === null) c().afterDelete();
    if (failure !== null) {
      console.warn(failure);
      op.end(false);
      c().fail(m.deleteFailed);
    } else if (done < items.length) {
      op.end(false);
      c().fail(m.deleteCancelled(done, items.length));
    } else {
      op.end(true);
      c().done(items.length === 1 ? m.deletedOne(items[0].name, where.bucket) : m.deletedMany(items.length, where.bucket));
    }
    c().refresh();
  };

  const createFolder = async (typed: string): Promise<boolean> => {
    const { where, prefix } = c();
    if (!where) return false;
    if (!typed.trim()) {
      window.alert(m.enterFolderName);
      return false;
    }
    const op = c().operation(m.creatingFolder(typed.trim()));
    try {
      const name = folderNameOf(typed);
      try {
        await s3.createFolder(where, prefix + name);
      } catch (error) {
        const text = errorText(error, '');
        throw new Error(text.includes('AccessDenied') ? m.createFolderDenied : m.createFolderFailed(text));
      }
      activity('create_folder', null, `${prefix}${name}/`);
      op.end(true);
      c().done(prefix ? m.createdFolderIn(name, prefix) : m.createdFolderAt(name, where.bucket));
      c().refresh();
      return true;
    } catch (error) {
      op.end(false);
      c().fail(errorText(error, m.createFolderFallback));
      return false;
    }
  };

  const rename = async (item: S3Object, typed: string): Promise<boolean> => {
    const { where } = c();
    if (!where) return false;
    const check = checkRename(item.name, typed);
    if (!check.ok) {
      window.alert(check.alert);
      return false;
    }
    const base = item.isFolder ? parentPrefix(item.key) : folderOfKey(item.key);
    const newKey = base + check.name + (item.isFolder ? '/' : '');
    let ok = false;
    const op = c().operation(m.renaming(item.name));
    try {
      if (item.isFolder) {
        for (const k of await keysUnder(where, item.key)) await s3.renameObject(where, k.key, movedKey(k.key, item.key, newKey));
      } else {
        await s3.renameObject(where, item.key, newKey);
      }
      activity('rename', item.key, newKey);
      c().done(m.renamed(item.name, check.name));
      ok = true;
    } catch (error) {
      const text = errorText(error, '');
      c().fail(text.includes('AccessDenied') ? m.renameDenied : text || m.renameFailed);
    }
    op.end(ok);
    c().refresh();
    return ok;
  };

  /** Copies an item into a folder of a bucket, naming it "<base> copy <n>" while the name is taken there. */
  const copyObject = async (from: Where, item: S3Object, to: Where, destPrefix: string, newName?: string): Promise<string> => {
    const name = await freeCopyName(newName ?? item.name, (n) => exists(to, pastedKey(destPrefix, n, item.isFolder)));
    const destKey = pastedKey(destPrefix, name, item.isFolder);
    try {
      if (item.isFolder) await s3.copyObjectsFolder(from.profile, from.bucket, item.key, to.bucket, destKey);
      else await s3.copyObjectFile(from.profile, from.bucket, item.key, to.bucket, destKey);
    } catch (error) {
      throw new Error(copyObjectError(errorText(error, '')));
    }
    return destKey;
  };

  const duplicate = async (items: S3Object[]) => {
    const { where } = c();
    if (!where) return;
    const op = c().operation(m.duplicating(items.length));
    try {
      for (const o of items) {
        const folder = o.isFolder ? parentPrefix(o.key) : folderOfKey(o.key);
        const key = await copyObject(where, o, where, folder);
        activity('duplicate', o.key, key);
      }
      op.end(true);
      c().done(m.duplicated(items.length));
    } catch (error) {
      console.warn(error);
      op.end(false);
      // A key past S3's 1,024 bytes is refused with its own sentence; other failures keep the short one.
      const text = errorText(error, '');
      c().fail(text.includes(m.keyLimitWords) ? text.slice(text.indexOf('The new key')) : m.duplicateFailed);
    }
    c().refresh();
  };

  const signedLink = async (item: S3Object, seconds: number): Promise<boolean> => {
    const { where } = c();
    if (!where) return false;
    const op = c().operation(m.generatingLink);
    try {
      const url = await s3.getSignedUrl(where, item.key, seconds);
      try {
        await writeClipboard(url);
      } catch (error) {
        console.warn('Clipboard write failed:', error);
      }
      activity('get_link', item.key, null);
      op.end(true);
      c().done(m.linkCopied);
      return true;
    } catch (error) {
      op.end(false);
      c().fail(m.linkFailed(errorText(error, '')));
      return false;
    }
  };

  const copyUris = async (items: S3Object[]) => {
    const { where } = c();
    if (!where) return;
    try {
      await writeClipboard(items.map((o) => s3UriOf(where.bucket, o.key)).join('\n'));
      c().done(items.length === 1 ? m.uriCopied : m.urisCopied(items.length));
    } catch {
      c().fail(m.uriCopyFailed);
    }
  };

  // ---- uploads ----

  /** Uploads files the page holds (a chooser or a drop inside the page), asking about taken names. */
  const uploadFiles = async (files: { file: File; path: string }[]) => {
    const { where, prefix, objects } = c();
    if (!where || files.length === 0) return;
    const known = new Set(objects.map((o) => o.name));
    let batch: ConflictChoice | null = null;
    const ask = async (name: string) => {
      if (batch) return batch;
      const answer = await c().askConflict(name, files.length);
      if (answer.all) batch = answer.choice;
      return answer.choice;
    };
    const commands = uploadCommands(where);
    for (const item of files) {
      const name = await nameForUpload(item.path || item.file.name, known, ask);
      if (name === null) continue;
      const key = prefix + name;
      const id = `upload-${++uploadCounter}`;
      c().uploads.add({ id, name, key, loaded: 0, total: item.file.size, startedAt: Date.now(), updatedAt: Date.now(), progress: 0, status: 'uploading' });
      try {
        await sendFile(
          commands,
          key,
          fileSource(item.file),
          (p) => c().uploads.update(id, { loaded: p.loaded, progress: p.progress, updatedAt: Date.now() }),
          () => c().uploads.cancelled(id),
        );
        if (!name.includes('/')) known.add(name);
        c().uploads.update(id, { status: 'completed', progress: 100, loaded: item.file.size, updatedAt: Date.now() });
        activity('upload', null, key, 'success', null, item.file.size);
      } catch (error) {
        const text = c().uploads.cancelled(id) ? m.uploadCancelled : uploadError(errorText(error, ''));
        console.warn(`Failed to upload ${name}:`, error);
        c().uploads.update(id, { status: c().uploads.cancelled(id) ? 'cancelled' : 'error', error: text, updatedAt: Date.now() });
        activity('upload', null, key, 'failed', text, item.file.size);
      }
    }
    c().refresh();
    c().done(prefix ? m.uploadFinishedTo(prefix) : m.uploadFinishedRoot(where.bucket));
  };

  /** Uploads local paths dropped from the file manager; a taken name asks as a chosen file does. */
  const uploadPaths = async (paths: string[]) => {
    const { where, prefix, objects, account } = c();
    if (!where || !account) return c().fail(m.selectAccountFirst);
    if (account.accessMode === 'read-only') return c().fail(m.readOnly);
    const known = new Set(objects.map((o) => o.name));
    let batch: ConflictChoice | null = null;
    const chosen: string[] = [];
    const names: string[] = [];
    for (const path of paths) {
      const own = path.replace(/\/+$/, '').split('/').pop() || path;
      let name = own;
      if (known.has(own)) {
        let choice: ConflictChoice | null = batch;
        if (!choice) {
          const answer = await c().askConflict(own, paths.length);
          choice = answer.choice;
          if (answer.all) batch = choice;
        }
        if (choice === 'skip') continue;
        if (choice === 'rename') name = keepBothName(own, (n) => known.has(n));
      }
      known.add(name);
      chosen.push(path);
      names.push(name);
    }
    if (chosen.length === 0) return;
    const op = c().operation(m.uploadingFromOs(chosen.length));
    // The back end reports each file as it starts and ends: shown in the Transfers panel.
    const shown = new Map<string, string>();
    let off: (() => void) | null = null;
    try {
      off = await listen<UploadEvent>('upload-progress', (e) => {
        const { fileName, size = 0 } = e.payload;
        const now = Date.now();
        let id = shown.get(fileName);
        if (!id) {
          id = `upload-${++uploadCounter}`;
          shown.set(fileName, id);
        }
        const rowId = id;
        c().uploads.apply((jobs) =>
          applyUploadEvent(jobs, rowId, () => ({ id: rowId, name: fileName.slice(prefix.length), key: fileName, loaded: 0, total: size, progress: 0, startedAt: now, updatedAt: now, status: 'uploading' }), e.payload, now),
        );
      });
    } catch (error) {
      console.warn(error);
    }
    // The reply ends every row of this drop: events may come after it, or not at all.
    const rows = () => new Set(shown.values());
    try {
      await s3.uploadPaths(account.id, where, prefix, chosen, names.some((n, i) => n !== (chosen[i].replace(/\/+$/, '').split('/').pop() || chosen[i])) ? names : null);
      c().uploads.apply((jobs) => settleUploads(jobs, rows(), { ok: true }, Date.now()));
      op.end(true);
      c().done(m.uploadFinished);
    } catch (error) {
      console.warn('Native upload failed:', error);
      const text = errorText(error, '');
      c().uploads.apply((jobs) => settleUploads(jobs, rows(), { error: text }, Date.now()));
      op.end(false);
      c().fail(m.uploadFailed(text));
    } finally {
      off?.();
    }
    c().refresh();
  };

  // ---- downloads and archives ----

  const download = async (item: S3Object) => {
    const { where } = c();
    if (!where) return;
    const op = c().operation(m.downloading(item.name));
    let path: string | null;
    try {
      path = await chooseSavePath({ defaultPath: item.name });
    } catch (error) {
      console.warn(error);
      op.end(false);
      return c().fail(m.downloadFailed);
    }
    // A cancelled save dialog ends the operation without a toast.
    if (!path) return op.end(false);
    try {
      await s3.downloadFileToPath(where, item.key, path);
      activity('download', item.key, path, 'success', null, item.size);
      op.end(true);
      c().done(m.downloaded(item.name));
    } catch (error) {
      console.warn(error);
      op.end(false);
      c().fail(m.downloadFailed);
    }
  };

  const archive = async (items: S3Object[], format: 'zip' | 'tar.gz', downloading: boolean) => {
    const { where, prefix } = c();
    if (!where) return;
    const name = archiveName(format);
    const key = prefix + name;
    const op = c().operation(downloading ? m.archiveDownloading(format) : m.archiveCreating(format));
    try {
      const keys: string[] = [];
      for (const o of items) {
        if (o.isFolder) keys.push(...(await keysUnder(where, o.key)).filter((k) => !k.isFolder).map((k) => k.key));
        else keys.push(o.key);
      }
      // The back end picks a free name beside the user's own archives and answers the key.
      const answer = await s3.compressObjects(where, keys, prefix, format);
      const stored = typeof answer === 'string' && answer ? answer : key;
      for (const o of items) activity('compress', o.key, stored);
      if (downloading) {
        // The archive in the bucket is only the way to the file: removed however the download ends.
        const removeStored = () => s3.deleteObject(where, stored).catch((error) => console.warn('Failed to remove the temporary archive:', error));
        let path: string | null = null;
        try {
          path = await chooseSavePath({ defaultPath: name, filters: [{ name: 'Archive', extensions: [format] }] });
          if (path) await s3.downloadFileToPath(where, stored, path);
        } finally {
          await removeStored();
        }
        if (!path) {
          op.end(false);
          return c().refresh();
        }
        op.end(true);
        c().done(m.downloaded(name));
      } else {
        op.end(true);
        c().done(m.archiveCreated(format));
      }
    } catch (error) {
      console.warn(error);
      op.end(false);
      c().fail(downloading ? m.archiveDownloadFailed : m.archiveFailed);
    }
    c().refresh();
  };

  // ---- clipboard, move, trash ----

  const paste = async (clip: Clipboard): Promise<boolean> => {
    const { where, prefix } = c();
    if (!where) return false;
    const op = c().operation(m.copying(clip.objects.length));
    try {
      for (const o of clip.objects) {
        const dest = await copyObject(clip.source, o, where, prefix);
        activity('copy', o.key, dest);
        if (clip.mode === 'cut') await deleteOne(clip.source, o, false);
      }
    } catch (error) {
      console.warn(error);
      op.end(false);
      c().fail(m.pasteFailed);
      c().refresh();
      return false;
    }
    if (clip.source.bucket !== where.bucket || clip.source.profile !== where.profile) c().dropListings(clip.source);
    op.end(true);
    c().done(prefix ? m.pasted(clip.objects.length, clip.source.bucket, prefix) : m.pastedRoot(clip.objects.length, clip.source.bucket));
    c().refresh();
    return true;
  };

  const move = async (items: S3Object[], destination: string) => {
    const { where } = c();
    if (!where) return;
    let moved = 0;
    const failures: { name: string; reason: string }[] = [];
    const op = c().operation(m.moving(items.length));
    try {
      for (const o of items) {
        const problem = moveProblem(o, destination);
        if (problem) {
          failures.push({ name: o.name, reason: moveReason(problem) });
          continue;
        }
        let dest: string;
        try {
          dest = await copyObject(where, o, where, destination);
        } catch (error) {
          failures.push({ name: o.name, reason: errorText(error, '') });
          continue;
        }
        try {
          await deleteOne(where, o, false);
        } catch (error) {
          let still: boolean;
          try {
            still = await exists(where, o.key);
          } catch (verifyError) {
            failures.push({ name: o.name, reason: 'Could not verify if deletion succeeded' });
            activity('move', o.key, dest, 'failed', `Verification failed: ${errorText(verifyError, '')}`);
            continue;
          }
          if (still) {
            failures.push({ name: o.name, reason: 'Copy succeeded but deletion of original failed (permissions issue?)' });
            activity('move', o.key, dest, 'failed', `Deletion failed: ${errorText(error, '')}`);
            continue;
          }
        }
        moved++;
        activity('move', o.key, dest);
      }
      const outcome = moveOutcome(moved, failures, destination);
      op.end(outcome.ok);
      if (outcome.ok) c().done(outcome.text);
      else c().fail(outcome.text);
    } catch (error) {
      op.end(false);
      c().fail(errorText(error, 'Move operation failed'));
    }
    c().refresh();
  };

  const restore = async (items: S3Object[]) => {
    const { where } = c();
    if (!where) return;
    const op = c().operation(m.restoring(items.length));
    try {
      for (const o of items) {
        const keys = o.isFolder ? (await keysUnder(where, o.key)).map((k) => k.key) : [o.key];
        for (const k of keys) {
          let metadata: Record<string, unknown> | null = null;
          try {
            metadata = (await s3.headObject(where, k)) as Record<string, unknown>;
          } catch {
            metadata = null;
          }
          await s3.copyObject(where, k, restoreTarget(k, metadata), null);
          await s3.deleteObject(where, k);
        }
        activity('restore', o.key, o.key.slice(TRASH_PREFIX.length));
      }
      op.end(true);
      c().done(m.restored(items.length));
    } catch (error) {
      op.end(false);
      c().fail(errorText(error, m.restoreFailed));
    }
    c().refresh();
  };

  const emptyTrash = async () => {
    const { where } = c();
    if (!where) return;
    if (!window.confirm(m.emptyTrashQuestion)) return;
    const op = c().operation(m.emptyingTrash);
    try {
      await s3.emptyTrash(where);
      activity('empty_trash', TRASH_PREFIX, null);
      op.end(true);
      c().done(m.trashEmptied);
    } catch (error) {
      op.end(false);
      activity('empty_trash', TRASH_PREFIX, null, 'failed', errorText(error, ''));
      c().fail(errorText(error, m.emptyTrashFailed));
    }
    c().refresh();
  };

  // ---- text files ----

  const openText = async (item: S3Object): Promise<string | null> => {
    const { where } = c();
    if (!where) return null;
    const op = c().operation(m.openingText(item.name));
    try {
      const text = await s3.getFileContent(where, item.key);
      op.end(true);
      return text;
    } catch (error) {
      console.warn(`Failed to load file: ${errorText(error, '')}`);
      op.end(false);
      c().fail(m.openTextFailed);
      return null;
    }
  };

  /** Saves a new or edited text file; answers an error for the dialog, or null when it is done. */
  const saveText = async (editing: S3Object | null, typedName: string, content: string): Promise<string | null> => {
    const { where, prefix, objects } = c();
    if (!where) return null;
    let name = typedName.trim();
    if (!name) return m.enterFilename;
    if (!name.includes('.')) return m.includeExtension;
    let renamed = false;
    if (!(editing && editing.name === name) && objects.some((o) => o.name === name)) {
      const { choice } = await c().askConflict(name, 1);
      if (choice === 'skip') return m.saveCancelled;
      if (choice === 'rename') {
        const known = new Set(objects.map((o) => o.name));
        name = keepBothName(name, (n) => known.has(n));
        renamed = true;
      }
    }
    const op = c().operation(editing ? m.savingText(name) : m.creatingText(name));
    try {
      await sendFile(uploadCommands(where), prefix + name, fileSource(new Blob([content], { type: 'text/plain' })), () => undefined);
      activity(editing ? 'edit_file' : 'create_file', `${prefix}${editing?.name ?? name}`, editing && editing.name !== name ? `${prefix}${name}` : null);
      op.end(true);
      c().done(renamed ? m.savedAs(name) : editing ? m.fileSaved : m.createdFile(name));
      c().refresh();
      return null;
    } catch (error) {
      op.end(false);
      return errorText(error, m.saveFailed);
    }
  };

  /** A favourite added or removed: recorded on the account that owns its bucket. */
  const favouriteActivity = (account: S3Account | null, actionType: 'add_favorite' | 'remove_favorite', key: string) => activity(actionType, key, null, 'success', null, null, account);

  return {
    favouriteActivity,
    deleteItems,
    createFolder,
    rename,
    duplicate,
    signedLink,
    copyUris,
    uploadFiles,
    uploadPaths,
    download,
    archive,
    paste,
    move,
    restore,
    emptyTrash,
    openText,
    saveText,
  };
}

import { listen } from '../../bridge';
import { errorText } from '../../commands/errorText';
import { s3 } from './commands';
import { m } from './messages';
import { uploadCommands, type ObjectSteps, type OperationsContext } from './objectSteps';
import { applyUploadEvent, settleUploads, type UploadEvent } from './uploadJobs';
import { fileSource, keepBothName, nameForUpload, sendFile, uploadError, type ConflictChoice } from './uploads';

// Uploads into the current folder: files the page holds, and paths dropped from the file manager.

let uploadCounter = 0;

export function uploadOperations(c: () => OperationsContext, steps: ObjectSteps) {
  const { activity } = steps;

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

  return { uploadFiles, uploadPaths };
}

import { errorText } from '../../commands/errorText';
import { chooseSavePath } from '../../lib/nativeDialogs';
import { s3 } from './commands';
import { m } from './messages';
import { uploadCommands, type ObjectSteps, type OperationsContext } from './objectSteps';
import { archiveName } from './operations';
import type { S3Object } from './s3Model';
import { fileSource, keepBothName, sendFile } from './uploads';

// An object to a local file (alone or in an archive), and text files opened and saved.

export function fileOperations(c: () => OperationsContext, steps: ObjectSteps) {
  const { activity, keysUnder } = steps;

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

  return { download, archive, openText, saveText };
}

import { errorText } from '../../commands/errorText';
import { writeClipboard } from '../../lib/clipboard';
import { s3 } from './commands';
import { m } from './messages';
import { DELETES_IN_FLIGHT, type DeleteWatch, type ObjectSteps, type OperationsContext } from './objectSteps';
import { checkRename, folderNameOf, movedKey, s3UriOf, TRASH_PREFIX } from './operations';
import { folderOfKey, parentPrefix, type S3Object } from './s3Model';

// Operations on the listed items in place: delete (to the trash or for good), new folder, rename,
// duplicate, a signed link and the s3:// addresses.

const PROGRESS_EVERY_MS = 100;

export function editOperations(c: () => OperationsContext, steps: ObjectSteps) {
  const { activity, keysUnder, deleteOne, copyObject } = steps;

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

  return { deleteItems, createFolder, rename, duplicate, signedLink, copyUris };
}

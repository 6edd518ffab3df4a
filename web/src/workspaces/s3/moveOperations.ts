import { errorText } from '../../commands/errorText';
import { s3 } from './commands';
import { m } from './messages';
import { moveOutcome, moveProblem, moveReason } from './moveModel';
import type { Clipboard, ObjectSteps, OperationsContext } from './objectSteps';
import { restoreTarget, TRASH_PREFIX } from './operations';
import type { S3Object } from './s3Model';

// Items that change place: paste (copy or cut), move to a folder, restore from the trash, empty it.

export function moveOperations(c: () => OperationsContext, steps: ObjectSteps) {
  const { activity, exists, keysUnder, deleteOne, copyObject } = steps;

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

  return { paste, move, restore, emptyTrash };
}

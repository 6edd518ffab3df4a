import { errorText } from '../../commands/errorText';
import { s3, type Where } from './commands';
import { listAllKeys } from './globSearch';
import { copyObjectError, deleteObjectError, freeCopyName, pastedKey, trashCopyOf, TRASH_PREFIX } from './operations';
import type { Operation } from './operationStatus';
import type { S3Account, S3Object } from './s3Model';
import type { ConflictChoice, UploadCommands } from './uploads';
import type { UploadJob } from './uploadJobs';

// What the S3 operations share: the context the workspace gives them, and the steps several of
// them are made of (the activity record, whether a key exists, the keys under a folder, deleting
// and copying one item).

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

export function uploadCommands(w: Where): UploadCommands {
  return {
    uploadFile: (key, body, type) => s3.uploadFile(w, key, body, type),
    createMultipartUpload: (key, type) => s3.createMultipartUpload(w, key, type),
    uploadPart: (key, id, n, body) => s3.uploadPart(w, key, id, n, body),
    completeMultipartUpload: (key, id, parts) => s3.completeMultipartUpload(w, key, id, parts),
    abortMultipartUpload: (key, id) => s3.abortMultipartUpload(w, key, id),
  };
}

export function objectSteps(c: () => OperationsContext) {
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

  return { activity, exists, keysUnder, deleteOne, copyObject };
}

export type ObjectSteps = ReturnType<typeof objectSteps>;

import { useMemo } from 'react';
import type { Where } from './commands';
import { canDropOn, type TransferItem } from './transfersModel';
import { accountsOf, type ListingCache, type S3Account, type S3Object } from './s3Model';
import { useCopyJobs } from './useCopyJobs';
import { readCache } from './useS3Place';

// Copies to other buckets and profiles: the accounts a copy may go to, the copy jobs, and rows
// dragged from the list onto a bucket of the pane.

/** Rows dragged inside the page: {items, sourceAccount (an account id), sourceBucket}. */
export const DRAG_TYPE = 'application/x-calderix-items';

export function useBucketCopies(opts: {
  accounts: S3Account[];
  account: S3Account | null;
  accountId: string | null;
  where: Where | null;
  profile: string;
  /** The open dialog: the other profiles' lists are read again whenever it changes. */
  dialog: unknown;
  selected: ReadonlySet<string>;
  selectedObjects: S3Object[];
  cache: ListingCache;
  refresh: () => void;
  done: (text: string) => void;
  fail: (text: string) => void;
}) {
  const { accounts, account, accountId, where, profile, dialog, selected, selectedObjects, cache, done, fail } = opts;
  const allAccounts = useMemo(() => {
    const others = Object.values(readCache())
      .filter((e) => e.profile !== profile)
      .flatMap((e) => accountsOf(e.profile, e.region, e.buckets));
    return [...accounts, ...others];
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [accounts, profile, dialog]);
  const copies = useCopyJobs({
    allAccounts,
    done,
    fail,
    onFinished: (dests) => {
      for (const d of dests) cache.dropBucket(d.id, d.bucketName);
      opts.refresh();
    },
  });

  const dragItems = (o: S3Object, e: React.DragEvent) => {
    const items = selected.has(o.key) ? selectedObjects : [o];
    e.dataTransfer.setData(
      DRAG_TYPE,
      JSON.stringify({ items: items.map((x) => ({ key: x.key, name: x.name, size: x.size, isFolder: x.isFolder })), sourceAccount: accountId, sourceBucket: where?.bucket ?? '' }),
    );
    e.dataTransfer.effectAllowed = 'copy';
  };

  const dropOn = (targetAccount: S3Account, e: React.DragEvent) => {
    const raw = e.dataTransfer.getData(DRAG_TYPE);
    if (!raw) return;
    e.preventDefault();
    try {
      const payload = JSON.parse(raw) as { sourceAccount: string; items: TransferItem[] };
      if (!canDropOn(targetAccount, payload.sourceAccount) || !account || payload.sourceAccount !== account.id) return;
      copies.start(account, payload.items, [{ accountId: targetAccount.id, bucketName: targetAccount.bucketName, targetFolder: '' }]);
    } catch (error) {
      console.warn('Failed to parse dropped items:', error);
    }
  };

  return { allAccounts, copies, dragItems, dropOn };
}

import { useCallback, useEffect, useRef } from 'react';
import { s3, type Where } from './commands';
import { listingKey, objectOf, sortListing, type ListingCache, type S3Account, type S3Object } from './s3Model';

// Folders under the pointer are listed ahead, two at a time, into the listing cache, once the
// pointer has rested on one for a moment.

const PREFETCH_QUIET_MS = 150;

export function usePrefetch(account: S3Account | null, where: Where | null, cache: ListingCache) {
  const prefetchTimer = useRef<ReturnType<typeof setTimeout> | null>(null);
  const prefetchQueue = useRef<string[]>([]);
  const prefetchRunning = useRef(0);
  const runPrefetches = useCallback(() => {
    if (!account || !where) return;
    while (prefetchRunning.current < 2 && prefetchQueue.current.length) {
      const folder = prefetchQueue.current.pop() as string;
      const key = listingKey(account.id, where.bucket, folder, null);
      prefetchRunning.current++;
      s3.listObjects(where, folder)
        .then((l) => {
          if (l.success && !cache.has(key)) cache.set(key, { objects: sortListing(l.objects.map(objectOf)), notice: null, next: l.next_continuation_token || null });
        })
        .catch(() => undefined)
        .finally(() => {
          prefetchRunning.current--;
          runPrefetches();
        });
    }
  }, [account, where, cache]);
  const prefetch = useCallback(
    (o: S3Object) => {
      if (!account || !where) return;
      if (prefetchTimer.current) clearTimeout(prefetchTimer.current);
      prefetchTimer.current = setTimeout(() => {
        const key = listingKey(account.id, where.bucket, o.key, null);
        if (cache.has(key) || prefetchQueue.current.includes(o.key)) return;
        prefetchQueue.current = [...prefetchQueue.current.slice(-3), o.key];
        runPrefetches();
      }, PREFETCH_QUIET_MS);
    },
    [account, where, cache, runPrefetches],
  );
  useEffect(() => () => {
    if (prefetchTimer.current) clearTimeout(prefetchTimer.current);
  }, []);

  return prefetch;
}

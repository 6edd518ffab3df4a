import { useCallback, useEffect, useRef, useState } from 'react';
import { errorText } from '../../commands/errorText';
import { formatInteger } from '../../lib/format';
import { useLatestRequest } from '../../lib/useLatestRequest';
import { s3, type Where } from './commands';
import { addPage, firstPage, type FolderPages } from './folderListing';
import { GLOB_SCAN_BUDGET, globSearch } from './globSearch';
import { m } from './messages';
import { ListingCache, listingKey, objectOf, sameListing, sortListing, visibleObjects, type S3Account, type S3Object, type Search } from './s3Model';
import { globLiteralPrefix } from './globPattern';

// The listing of the shown place: a folder a page at a time (the rest fetched as the rows in
// view near the end of those loaded), a search, or a glob; answered from the cache at once and
// checked again, and an answer for a place already left dropped.

export function useFolderListing(account: S3Account | null, where: Where | null, prefix: string, search: Search, fail: (text: string) => void) {
  const [objects, setObjects] = useState<S3Object[]>([]);
  const objectsRef = useRef(objects);
  objectsRef.current = objects;
  const [notice, setNotice] = useState<string | null>(null);
  const [loading, setLoading] = useState(false);
  const [revalidating, setRevalidating] = useState(false);
  // The folder's pages: the rest is fetched as the rows in view near the end of those loaded.
  const paging = useRef<{ key: string; pages: FolderPages; pending: Promise<FolderPages | null> | null } | null>(null);
  const [complete, setComplete] = useState(true);
  const [loadingMore, setLoadingMore] = useState(false);
  const [listError, setListError] = useState<string | null>(null);
  const cache = useRef(new ListingCache()).current;
  const shownKey = useRef<string | null>(null);
  const listings = useLatestRequest();

  const refreshListing = useCallback(
    async (navigate: boolean) => {
      const latest = listings.begin();
      paging.current = null;
      setLoadingMore(false);
      setListError(null);
      if (!account || !where) {
        setObjects([]);
        setNotice(null);
        setLoading(false);
        setComplete(true);
        return;
      }
      const key = listingKey(account.id, where.bucket, prefix, search);
      if (!navigate) cache.dropBucket(account.id, where.bucket);
      const hit = navigate ? cache.get(key) : undefined;
      if (hit) {
        setObjects(hit.objects);
        setNotice(hit.notice);
        setComplete(!hit.next);
      }
      if (hit || shownKey.current === key) setRevalidating(true);
      else {
        setObjects([]);
        setNotice(null);
        setComplete(true);
        setLoading(true);
      }
      shownKey.current = key;
      try {
        let found: S3Object[];
        let note: string | null = null;
        let next: string | null = null;
        if (search?.glob) {
          const result = await globSearch(search.query, {
            listLevel: (p) => s3.listObjects(where, p),
            listPage: (p, token, max) => s3.listObjectsRecursive(where, p, token, max),
          });
          found = result.objects;
          if (result.limited) note = m.limited(formatInteger(GLOB_SCAN_BUDGET), globLiteralPrefix(search.query) || m.bucketRoot);
        } else if (search) {
          found = (await s3.searchObjects(where, search.query)).map(objectOf);
        } else {
          const listing = await s3.listObjects(where, prefix);
          if (!listing.success) throw new Error(listing.message || m.listFailed);
          found = sortListing(listing.objects.map(objectOf));
          next = listing.next_continuation_token || null;
        }
        if (!latest()) return;
        found = visibleObjects(found, prefix, !!search);
        cache.set(key, { objects: found, notice: note, next });
        if (next) paging.current = { key, pages: firstPage(found, next), pending: null };
        setComplete(!next);
        setObjects((shown) => (sameListing(shown, found) ? shown : found));
        setNotice(note);
      } catch (error) {
        if (!latest()) return;
        console.warn(m.refreshLog(prefix), error);
        const text = errorText(error, search ? m.searchFailed : m.openFailed);
        setListError(text);
        fail(text);
      } finally {
        if (latest()) {
          setLoading(false);
          setRevalidating(false);
        }
      }
    },
    [account, where, prefix, search, cache, fail],
  );

  useEffect(() => {
    void refreshListing(true);
  }, [refreshListing]);

  /**
   * Reads the folder's next page (or waits for the one on its way); answers the listing so far,
   * or null once the user has moved on or the page failed (its sentence is then shown, and a
   * retry asks for the same page again).
   */
  const loadMore = useCallback((): Promise<FolderPages | null> => {
    const state = paging.current;
    if (!state || !where) return Promise.resolve(null);
    if (state.pending) return state.pending;
    const token = state.pages.next;
    if (!token) return Promise.resolve(state.pages);
    setLoadingMore(true);
    setListError(null);
    const read = (async () => {
      try {
        const listing = await s3.listObjects(where, prefix, token);
        if (paging.current !== state) return null;
        if (!listing.success) throw new Error(listing.message || m.listFailed);
        state.pages = addPage(state.pages, token, listing.objects.map(objectOf), listing.next_continuation_token);
        const all = state.pages.objects;
        cache.set(state.key, { objects: all, notice: null, next: state.pages.next });
        setObjects(all);
        setComplete(!state.pages.next);
        return state.pages;
      } catch (error) {
        if (paging.current !== state) return null;
        console.warn(m.refreshLog(prefix), error);
        setListError(errorText(error, m.listFailed));
        return null;
      } finally {
        state.pending = null;
        if (paging.current === state) setLoadingMore(false);
      }
    })();
    state.pending = read;
    return read;
  }, [where, prefix, cache]);

  /** Reads every page still to come; answers the whole folder, or null when the listing moved on or failed. */
  const loadRest = useCallback(async (onPage?: (n: number) => void): Promise<S3Object[] | null> => {
    const state = paging.current;
    if (!state) return objectsRef.current;
    for (;;) {
      const pages = await loadMore();
      if (!pages || paging.current !== state) return null;
      onPage?.(pages.objects.length);
      if (!pages.next) return pages.objects;
    }
  }, [loadMore]);

  return { objects, objectsRef, notice, loading, revalidating, complete, loadingMore, listError, paging, cache, refreshListing, loadMore, loadRest };
}

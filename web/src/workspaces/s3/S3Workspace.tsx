import { ArrowUp, Database, FolderPlus, Link as LinkIcon, RefreshCw, Trash2, Waypoints } from 'lucide-react';
import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import { listen } from '../../bridge';
import { errorText } from '../../commands/errorText';
import { SplitPane } from '../../components/SplitPane';
import { useToast } from '../../frame/Toasts';
import { useWorkspaceActive, type WorkspaceProps } from '../../frame/workspaceContext';
import { Button, EmptyState, IconButton, ListHint, LoadingLine, Notice, ResourcePane, StatusChip, Toolbar, type ContextEntry } from '../../kit';
import { writeClipboard } from '../../lib/clipboard';
import { formatInteger, formatSize } from '../../lib/format';
import { readJsonSetting, readSetting, writeSetting } from '../../lib/storage';
import { useLatestRequest } from '../../lib/useLatestRequest';
import { s3, type Where } from './commands';
import { CreateFolderDialog, DeleteDialog, LinkDialog, RenameDialog } from './Dialogs';
import { GLOB_SCAN_BUDGET, globSearch, listAllKeys } from './globSearch';
import { badgeText, buttonLabel, chipFor, mappingsKey, type BucketMappings } from './mappingsModel';
import { MappingChip, MappingsDialog, type MappingsState } from './MappingsView';
import { m } from './messages';
import { ObjectList } from './ObjectList';
import { ObjectViewer } from './ObjectViewer';
import {
  checkRename,
  copyObjectError,
  deleteObjectError,
  deleteQuestion,
  folderNameOf,
  freeCopyName,
  isTrashPrefix,
  movedKey,
  s3UriOf,
} from './operations';
import {
  BUCKET_CACHE_KEY,
  DEFAULT_SORT,
  LIST_SORT_KEY,
  ListingCache,
  accountsOf,
  folderOfKey,
  globLiteralPrefix,
  listingKey,
  nextSort,
  objectOf,
  parentPrefix,
  parseAddress,
  readBucketCache,
  readListSort,
  sameListing,
  sortListing,
  sortObjects,
  storedBucketCache,
  visibleObjects,
  withBucketEntry,
  type ListSort,
  type S3Account,
  type S3Object,
  type Search,
  type SortField,
} from './s3Model';
import { TransferDialog } from './TransferDialog';
import { TransfersPanel } from './TransfersPanel';
import {
  applyProgress,
  canDropOn,
  clearAll as clearFinished,
  copyActivityEntry,
  makeJobs,
  retried,
  streamedEntries,
  type Destination,
  type TransferItem,
  type TransferJob,
  type TransferProgress,
} from './transfersModel';
import './s3.css';

const DRAG_TYPE = 'application/x-calderix-s3-items';

type Dialog =
  | { kind: 'folder' }
  | { kind: 'rename'; item: S3Object }
  | { kind: 'delete'; items: S3Object[] }
  | { kind: 'link'; item: S3Object }
  | { kind: 'transfer'; items: S3Object[] }
  | { kind: 'mappings'; title: string; entryKey: string | null }
  | null;

const PREFETCH_QUIET_MS = 150;

function readCache() {
  const raw = readSetting(BUCKET_CACHE_KEY);
  try {
    return readBucketCache(raw ? JSON.parse(raw) : null);
  } catch {
    return {};
  }
}

export default function S3Workspace({ profile, leftCollapsed, onContextChange }: WorkspaceProps) {
  const active = useWorkspaceActive();
  const toast = useToast();
  const fail = useCallback((message: string) => toast({ message, type: 'error' }), [toast]);
  const done = useCallback((message: string) => toast({ message, type: 'success' }), [toast]);

  const [accounts, setAccounts] = useState<S3Account[]>([]);
  const [accountId, setAccountId] = useState<string | null>(null);
  const [prefix, setPrefix] = useState('');
  const [search, setSearch] = useState<Search>(null);
  const [objects, setObjects] = useState<S3Object[]>([]);
  const [notice, setNotice] = useState<string | null>(null);
  const [loading, setLoading] = useState(false);
  const [revalidating, setRevalidating] = useState(false);
  const [filter, setFilter] = useState('');
  const [address, setAddress] = useState('');
  const [selected, setSelected] = useState<ReadonlySet<string>>(new Set());
  const [viewing, setViewing] = useState<S3Object | null>(null);
  const [target, setTarget] = useState<string | null>(null);
  const [opening, setOpening] = useState<string | null>(null);
  const [dialog, setDialog] = useState<Dialog>(null);
  const [busy, setBusy] = useState(false);
  const [sort, setSortState] = useState<ListSort>(() => readJsonSetting(LIST_SORT_KEY, DEFAULT_SORT, readListSort));

  const [jobs, setJobs] = useState<TransferJob[]>([]);
  const [mappingsState, setMappingsState] = useState<MappingsState>({ data: null, loading: false, error: null });
  const mappingsMemory = useRef(new Map<string, BucketMappings>()).current;
  const mappingLoads = useLatestRequest();

  const cache = useRef(new ListingCache()).current;
  const shownKey = useRef<string | null>(null);
  const listings = useLatestRequest();
  const profileLoads = useLatestRequest();
  const navigations = useLatestRequest();

  const account = accounts.find((a) => a.id === accountId) ?? null;
  const where: Where | null = useMemo(() => (account ? { profile: account.awsProfile, bucket: account.bucketName } : null), [account?.awsProfile, account?.bucketName]);

  // ---- event mappings of the shown bucket ----
  const loadMappings = useCallback(
    async (w: Where, refresh: boolean) => {
      const latest = mappingLoads.begin();
      const key = mappingsKey(w.profile, w.bucket);
      const remembered = mappingsMemory.get(key) ?? null;
      if (!refresh && remembered) {
        setMappingsState({ data: remembered, loading: false, error: null });
        return;
      }
      setMappingsState((cur) => ({ data: refresh ? cur.data : remembered, loading: true, error: null }));
      try {
        const data = await s3.getBucketMappings(w.profile, w.bucket, refresh);
        if (!latest()) return;
        mappingsMemory.set(key, data);
        setMappingsState({ data, loading: false, error: null });
      } catch (error) {
        if (!latest()) return;
        const text = errorText(error, 'Request failed.');
        setMappingsState((cur) => ({ data: refresh ? cur.data : null, loading: false, error: text }));
      }
    },
    [mappingsMemory],
  );
  useEffect(() => {
    if (!where) {
      mappingLoads.drop();
      setMappingsState({ data: null, loading: false, error: null });
      return;
    }
    void loadMappings(where, false);
  }, [where, loadMappings]);

  // ---- buckets of the page profile ----
  const loadProfileBuckets = useCallback(
    async (p: string, fetch = true) => {
      setSearch(null);
      navigations.drop();
      const latest = profileLoads.begin();
      if (!p) {
        setAccounts([]);
        setAccountId(null);
        return;
      }
      const cached = readCache()[p];
      const first = accountsOf(p, cached?.region ?? '', cached?.buckets ?? []);
      setAccounts(first);
      setAccountId(first[0]?.id ?? null);
      setPrefix('');
      if (!fetch) return;
      try {
        const answer = await s3.listProfileBuckets(p);
        if (!latest()) return;
        const entry = { profile: p, region: answer.region, buckets: answer.buckets, lastVerifiedAt: Date.now() };
        writeSetting(BUCKET_CACHE_KEY, storedBucketCache(withBucketEntry(readCache(), entry)));
        const next = accountsOf(p, answer.region, answer.buckets);
        setAccounts(next);
        setAccountId((cur) => (next.some((a) => a.id === cur) ? cur : next[0]?.id ?? null));
        if (next.length === 0) done(m.noBucketsFound(p));
      } catch (error) {
        if (latest()) fail(errorText(error, m.refreshProfileFailed(p)));
      }
    },
    [done, fail],
  );

  useEffect(() => {
    void loadProfileBuckets(profile);
  }, [profile, loadProfileBuckets]);

  useEffect(() => {
    onContextChange(account ? { resource: account.bucketName, region: account.region } : null);
  }, [account?.bucketName, account?.region, onContextChange]);

  // ---- listing ----
  const refreshListing = useCallback(
    async (navigate: boolean) => {
      const latest = listings.begin();
      if (!account || !where) {
        setObjects([]);
        setNotice(null);
        setLoading(false);
        return;
      }
      const key = listingKey(account.id, where.bucket, prefix, search);
      if (!navigate) cache.dropBucket(account.id, where.bucket);
      const hit = navigate ? cache.get(key) : undefined;
      if (hit) {
        setObjects(hit.objects);
        setNotice(hit.notice);
      }
      if (hit || shownKey.current === key) setRevalidating(true);
      else {
        setObjects([]);
        setNotice(null);
        setLoading(true);
      }
      shownKey.current = key;
      try {
        let found: S3Object[];
        let note: string | null = null;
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
        }
        if (!latest()) return;
        found = visibleObjects(found, prefix, !!search);
        cache.set(key, { objects: found, notice: note });
        setObjects((shown) => (sameListing(shown, found) ? shown : found));
        setNotice(note);
      } catch (error) {
        if (!latest()) return;
        console.error(m.refreshLog(prefix), error);
        fail(errorText(error, search ? m.searchFailed : m.openFailed));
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

  useEffect(() => {
    setAddress(where ? `s3://${where.bucket}/${search?.glob ? search.query : prefix}` : '');
  }, [where?.bucket, prefix, search]);

  // The address target: once its folder is listed, the object is selected and shown.
  useEffect(() => {
    if (!target) return;
    const hit = objects.find((o) => o.key === target);
    if (!hit) return;
    setSelected(new Set([hit.key]));
    setViewing(hit);
    setTarget(null);
  }, [objects, target]);

  // ---- prefetch of folders under the pointer ----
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
          if (l.success && !cache.has(key)) cache.set(key, { objects: sortListing(l.objects.map(objectOf)), notice: null });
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

  // ---- navigation ----
  /** A user's move to another folder or bucket: older answers are void, the search and selection go. */
  const moveTo = (id: string | null, p: string) => {
    navigations.drop();
    setTarget(null);
    setSearch(null);
    setSelected(new Set());
    setViewing(null);
    setFilter('');
    if (id) setAccountId(id);
    setPrefix(p);
  };
  const navigateTo = (p: string) => moveTo(null, p);
  const selectAccount = (a: S3Account) => {
    moveTo(a.id, '');
  };

  const openAddress = async (text: string) => {
    const parsed = parseAddress(text, 'address', where?.bucket ?? '');
    if (parsed.kind === 'invalid') return fail(m.badUri);
    const owner = accounts.find((a) => a.bucketName === parsed.bucket && a.id === accountId) ?? accounts.find((a) => a.bucketName === parsed.bucket);
    if (!owner) return fail(m.unknownBucket);
    const latest = navigations.begin();
    setSelected(new Set());
    setViewing(null);
    setFilter('');
    if (parsed.glob) {
      setAccountId(owner.id);
      setTarget(null);
      setPrefix(folderOfKey(parsed.literalPrefix));
      setSearch({ query: parsed.key, glob: true });
      return;
    }
    if (parsed.explicitPrefix) {
      setAccountId(owner.id);
      setSearch(null);
      setPrefix(parsed.key);
      return;
    }
    setOpening(owner.bucketName);
    try {
      const found = await s3.statObject({ profile: owner.awsProfile, bucket: owner.bucketName }, parsed.key);
      if (!latest()) return;
      setAccountId(owner.id);
      setSearch(null);
      if (found) {
        setPrefix(folderOfKey(parsed.key));
        setTarget(parsed.key);
      } else {
        setPrefix(`${parsed.key}/`);
      }
    } catch (error) {
      if (latest()) fail(errorText(error, m.openFailed));
    } finally {
      setOpening((b) => (b === owner.bucketName ? null : b));
    }
  };

  const open = (o: S3Object) => {
    if (o.isFolder) navigateTo(o.key);
    else {
      setSelected(new Set([o.key]));
      setViewing(o);
    }
  };

  const setSort = (field: SortField) => {
    const next = nextSort(sort, field);
    setSortState(next);
    writeSetting(LIST_SORT_KEY, JSON.stringify(next));
  };

  // ---- operations ----
  const trash = isTrashPrefix(prefix);
  const shown = useMemo(() => {
    const needle = filter.trim().toLowerCase();
    const rows = needle ? objects.filter((o) => o.name.toLowerCase().includes(needle)) : objects;
    return sortObjects(rows, sort);
  }, [objects, filter, sort]);
  const selectedObjects = shown.filter((o) => selected.has(o.key));

  const run = async (work: () => Promise<void>) => {
    setBusy(true);
    try {
      await work();
    } finally {
      setBusy(false);
    }
  };

  /** Whether a key exists: asked of S3 by the exact key, a folder by one key under it. */
  const exists = async (w: Where, key: string): Promise<boolean> => {
    if (key.endsWith('/')) {
      const page = await s3.listObjectsRecursive(w, key, null, 1);
      return page.success && page.objects.length > 0;
    }
    return (await s3.statObject(w, key)) !== null;
  };

  const deleteOne = async (w: Where, o: S3Object) => {
    try {
      if (o.isFolder) {
        const keys = await listAllKeys(o.key, (p, token, max) => s3.listObjectsRecursive(w, p, token, max));
        for (const k of keys) await s3.deleteObject(w, k.key);
        if (!keys.some((k) => k.key === o.key) && (await exists(w, o.key))) await s3.deleteObject(w, o.key);
      } else {
        await s3.deleteObject(w, o.key);
      }
    } catch (error) {
      throw new Error(deleteObjectError(errorText(error, '')));
    }
  };

  const confirmDelete = (items: S3Object[]) => {
    if (items.length === 0) return window.alert(m.nothingToDelete);
    setDialog({ kind: 'delete', items });
  };

  const doDelete = (items: S3Object[]) =>
    run(async () => {
      if (!where) return;
      try {
        for (const o of items) await deleteOne(where, o);
        setSelected(new Set());
        setViewing(null);
        setDialog(null);
        done(items.length === 1 ? m.deletedOne(items[0].name, where.bucket) : m.deletedMany(items.length, where.bucket));
      } catch (error) {
        console.error(error);
        setDialog(null);
        fail(m.deleteFailed);
      }
      void refreshListing(false);
    });

  const doCreateFolder = (typed: string) =>
    run(async () => {
      if (!where) return;
      if (!typed.trim()) return window.alert(m.enterFolderName);
      try {
        const name = folderNameOf(typed);
        try {
          await s3.createFolder(where, prefix + name);
        } catch (error) {
          const text = errorText(error, '');
          throw new Error(text.includes('AccessDenied') ? m.createFolderDenied : m.createFolderFailed(text));
        }
        setDialog(null);
        done(prefix ? m.createdFolderIn(name, prefix) : m.createdFolderAt(name, where.bucket));
        void refreshListing(false);
      } catch (error) {
        fail(errorText(error, m.createFolderFallback));
      }
    });

  const doRename = (item: S3Object, typed: string) =>
    run(async () => {
      if (!where) return;
      const check = checkRename(item.name, typed);
      if (!check.ok) return window.alert(check.alert);
      const base = item.isFolder ? item.key.slice(0, item.key.length - item.name.length - 1) : folderOfKey(item.key);
      const newKey = base + check.name + (item.isFolder ? '/' : '');
      try {
        if (item.isFolder) {
          const keys = await listAllKeys(item.key, (p, token, max) => s3.listObjectsRecursive(where, p, token, max));
          for (const k of keys) await s3.renameObject(where, k.key, movedKey(k.key, item.key, newKey));
        } else {
          await s3.renameObject(where, item.key, newKey);
        }
        setDialog(null);
        setSelected(new Set());
        done(m.renamed(item.name, check.name));
      } catch (error) {
        const text = errorText(error, '');
        fail(text.includes('AccessDenied') ? m.renameDenied : text || m.renameFailed);
      }
      void refreshListing(false);
    });

  const doDuplicate = (items: S3Object[]) =>
    run(async () => {
      if (!where) return;
      try {
        for (const o of items) {
          const folder = o.isFolder ? parentPrefix(o.key) : folderOfKey(o.key);
          const name = await freeCopyName(o.name, (c) => exists(where, folder + c + (o.isFolder ? '/' : '')));
          try {
            if (o.isFolder) await s3.copyObjectsFolder(where.profile, where.bucket, o.key, where.bucket, `${folder}${name}/`);
            else await s3.copyObjectFile(where.profile, where.bucket, o.key, where.bucket, folder + name);
          } catch (error) {
            throw new Error(copyObjectError(errorText(error, '')));
          }
        }
        done(m.duplicated(items.length));
      } catch (error) {
        console.error(error);
        fail(m.duplicateFailed);
      }
      void refreshListing(false);
    });

  const doLink = (item: S3Object, seconds: number) =>
    run(async () => {
      if (!where) return;
      try {
        const url = await s3.getSignedUrl(where, item.key, seconds);
        try {
          await writeClipboard(url);
        } catch (error) {
          console.error('Clipboard write failed:', error);
        }
        setDialog(null);
        done(m.linkCopied);
      } catch (error) {
        fail(m.linkFailed(errorText(error, '')));
      }
    });

  // ---- copies to other buckets and profiles ----
  const allAccounts = useMemo(() => {
    const others = Object.values(readCache())
      .filter((e) => e.profile !== profile)
      .flatMap((e) => accountsOf(e.profile, e.region, e.buckets));
    return [...accounts, ...others];
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [accounts, profile, dialog]);

  const runJob = async (job: TransferJob) => {
    const from = allAccounts.find((a) => a.id === job.sourceAccount);
    const to = allAccounts.find((a) => a.id === job.destAccount);
    if (!from || !to) throw new Error(m.unknownBucket);
    setJobs((js) => js.map((j) => (j.id === job.id && j.status === 'pending' ? { ...j, status: 'active' } : j)));
    try {
      if (from.awsProfile === to.awsProfile) {
        if (job.isFolder) await s3.copyFolderJob(job.id, from.awsProfile, job.sourceBucket, job.sourceKey, job.destBucket, job.destKey);
        else await s3.copyFileJob(job.id, from.awsProfile, job.sourceBucket, job.sourceKey, job.destBucket, job.destKey);
      } else if (job.isFolder) {
        const listing = await s3.listObjects({ profile: from.awsProfile, bucket: job.sourceBucket }, job.sourceKey);
        if (!listing.success) throw new Error(listing.message || m.listFailed);
        for (const e of streamedEntries(listing.objects, job.sourceKey, job.destKey)) {
          await s3.streamTransferObject(job.id, from.awsProfile, job.sourceBucket, e.from, to.awsProfile, job.destBucket, e.to);
        }
      } else {
        await s3.streamTransferObject(job.id, from.awsProfile, job.sourceBucket, job.sourceKey, to.awsProfile, job.destBucket, job.destKey);
      }
    } catch (error) {
      const text = errorText(error, m.listFailed);
      setJobs((js) => js.map((j) => (j.id === job.id ? { ...j, status: 'error', error: text } : j)));
      throw error;
    }
    setJobs((js) => js.map((j) => (j.id === job.id && j.status !== 'error' ? { ...j, status: 'completed', progress: 100 } : j)));
    try {
      await s3.logActivity(copyActivityEntry(job));
    } catch (error) {
      console.error('Failed to log activity:', error);
    }
  };

  const runJobs = async (run: TransferJob[]) => {
    if (run.length === 0) return;
    let unlisten: (() => void) | null = null;
    try {
      unlisten = await listen<TransferProgress>('transfer-progress', (e) => setJobs((js) => applyProgress(js, e.payload)));
    } catch (error) {
      console.error(error);
    }
    try {
      for (const job of run) await runJob(job);
      for (const job of run) {
        const dest = allAccounts.find((a) => a.id === job.destAccount);
        if (dest) cache.dropBucket(dest.id, dest.bucketName);
      }
      void refreshListing(false);
      done('Transfer completed successfully');
    } catch (error) {
      console.error('Transfer failed:', error);
      fail(`Transfer failed: ${errorText(error, '')}`);
    } finally {
      unlisten?.();
    }
  };

  const startTransfer = (items: readonly TransferItem[], destinations: Destination[]) => {
    if (!account) return;
    const made = makeJobs(items, destinations, account);
    setJobs((js) => [...js, ...made]);
    void runJobs(made);
  };

  const dragItems = (o: S3Object, e: React.DragEvent) => {
    const items = selected.has(o.key) ? selectedObjects : [o];
    e.dataTransfer.setData(DRAG_TYPE, JSON.stringify({ accountId, items: items.map((x) => ({ key: x.key, name: x.name, size: x.size, isFolder: x.isFolder })) }));
    e.dataTransfer.effectAllowed = 'copy';
  };

  const dropOn = (target: S3Account, e: React.DragEvent) => {
    const raw = e.dataTransfer.getData(DRAG_TYPE);
    if (!raw) return;
    e.preventDefault();
    try {
      const payload = JSON.parse(raw) as { accountId: string; items: TransferItem[] };
      if (!canDropOn(target, payload.accountId) || !account || payload.accountId !== account.id) return;
      startTransfer(payload.items, [{ accountId: target.id, bucketName: target.bucketName, targetFolder: '' }]);
    } catch (error) {
      console.error('Failed to parse dropped items:', error);
    }
  };

  const copyUris = async (items: S3Object[]) => {
    if (!where) return;
    try {
      await writeClipboard(items.map((o) => s3UriOf(where.bucket, o.key)).join('\n'));
      done(items.length === 1 ? m.uriCopied : m.urisCopied(items.length));
    } catch {
      fail(m.uriCopyFailed);
    }
  };

  const menuFor = (o: S3Object): ContextEntry[] => {
    const many = selected.has(o.key) && selected.size > 1 ? selectedObjects : null;
    if (many)
      return [
        { label: m.menu.copyUris, onSelect: () => void copyUris(many) },
        { label: m.menu.duplicate, onSelect: () => void doDuplicate(many) },
        { label: 'Copy to Bucket...', onSelect: () => setDialog({ kind: 'transfer', items: many }) },
        { label: m.menu.delete, onSelect: () => confirmDelete(many), separatorBefore: true },
      ];
    const entries: ContextEntry[] = o.isFolder
      ? [{ label: m.menu.open, onSelect: () => open(o) }]
      : [
          { label: m.menu.view, onSelect: () => open(o) },
          { label: m.menu.getLink, onSelect: () => setDialog({ kind: 'link', item: o }) },
        ];
    return [
      ...entries,
      { label: m.menu.copyUri, onSelect: () => void copyUris([o]), separatorBefore: true },
      { label: m.menu.duplicate, onSelect: () => void doDuplicate([o]) },
      { label: 'Copy to Bucket...', onSelect: () => setDialog({ kind: 'transfer', items: [o] }) },
      { label: m.menu.rename, onSelect: () => setDialog({ kind: 'rename', item: o }) },
      { label: m.menu.delete, onSelect: () => confirmDelete([o]), separatorBefore: true },
    ];
  };

  // The list's keys, while the workspace is on screen and nothing that takes typing has the focus.
  const onListKey = (e: globalThis.KeyboardEvent) => {
    const at = e.target as HTMLElement;
    if (at.closest?.('textarea, select, [contenteditable="true"], [role="dialog"], [role="menu"], [role="grid"]')) return;
    if (at.closest?.('input') && (at as HTMLInputElement).type !== 'checkbox') return;
    const mod = e.ctrlKey || e.metaKey;
    if (e.key === 'Delete' || e.key === 'Backspace') {
      e.preventDefault();
      confirmDelete(selectedObjects);
    } else if (e.key === 'F2') {
      e.preventDefault();
      if (selectedObjects.length !== 1) window.alert(m.renameOne);
      else setDialog({ kind: 'rename', item: selectedObjects[0] });
    } else if (e.key === 'Enter' && selectedObjects.length === 1) {
      e.preventDefault();
      open(selectedObjects[0]);
    } else if (mod && e.key.toLowerCase() === 'a') {
      e.preventDefault();
      setSelected(new Set(shown.map((o) => o.key)));
    }
  };

  const listKeys = useRef(onListKey);
  listKeys.current = onListKey;
  const keysOn = active && !!where && !viewing && !dialog;
  useEffect(() => {
    if (!keysOn) return;
    const handler = (e: globalThis.KeyboardEvent) => listKeys.current(e);
    window.addEventListener('keydown', handler);
    return () => window.removeEventListener('keydown', handler);
  }, [keysOn]);

  // ---- layout ----
  const pane = (
    <ResourcePane title={m.buckets} label={m.resources}>
      {accounts.length === 0 ? (
        <ListHint>
          <strong>{m.noBuckets}</strong>
          <br />
          {m.chooseProfileHint}
        </ListHint>
      ) : (
        <div className="resource-list" role="listbox" aria-label={m.buckets}>
          {accounts.map((a) => (
            <div key={a.id} role="option" tabIndex={0} className="s3-bucket" aria-selected={a.id === accountId || opening === a.bucketName} onClick={() => selectAccount(a)} onKeyDown={(e) => e.key === 'Enter' && selectAccount(a)} onDragOver={(e) => e.dataTransfer.types.includes(DRAG_TYPE) && canDropOn(a, accountId) && e.preventDefault()} onDrop={(e) => dropOn(a, e)}>
              <Database size={14} aria-hidden />
              <span>{a.name}</span>
              {opening === a.bucketName && <span className="s3-bucket__opening">{m.opening}</span>}
            </div>
          ))}
        </div>
      )}
    </ResourcePane>
  );

  let main;
  if (!account || !where) {
    main = opening ? <LoadingLine label={m.openingBucket(opening)} /> : accounts.length === 0 ? <EmptyState title={m.pickProfile} description={m.pickProfileBody} /> : <EmptyState title={m.selectBucket} description={m.selectBucketBody} />;
  } else if (viewing) {
    main = <ObjectViewer where={where} object={viewing} onClose={() => setViewing(null)} onOpenS3Uri={(uri) => void openAddress(uri)} />;
  } else {
    const total = shown.reduce((sum, o) => sum + o.size, 0);
    main = (
      <section className="s3-list" aria-label={m.list}>
        <Toolbar className="s3-list__toolbar">
          <IconButton label={m.up} icon={<ArrowUp size={14} />} disabled={!prefix && !search} onClick={() => (search ? setSearch(null) : navigateTo(parentPrefix(prefix)))} />
          <input
            className="input s3-list__address"
            aria-label={m.address}
            value={address}
            onFocus={(e) => e.currentTarget.select()}
            onChange={(e) => setAddress(e.target.value)}
            onKeyDown={(e) => {
              if (e.key === 'Enter') void openAddress(address);
              if (e.key === 'Escape') setAddress(`s3://${where.bucket}/${prefix}`);
            }}
          />
          {selected.size > 0 && (
            <>
              <StatusChip>{m.selectedChip(selected.size)}</StatusChip>
              <IconButton label={m.getLinkSelected} tooltip={selectedObjects.length > 1 ? m.getLinkOnlyOne : undefined} icon={<LinkIcon size={14} />} disabled={selectedObjects.length !== 1 || selectedObjects[0].isFolder} onClick={() => setDialog({ kind: 'link', item: selectedObjects[0] })} />
              <IconButton label={m.deleteSelected} icon={<Trash2 size={14} />} onClick={() => confirmDelete(selectedObjects)} />
              <Button title={m.deselectAll} onClick={() => setSelected(new Set())}>{m.clear}</Button>
            </>
          )}
          <input
            className="input s3-list__search"
            type="search"
            aria-label={m.searchLabel}
            placeholder={search ? m.resultsPlaceholder : m.searchPlaceholder}
            value={filter}
            onChange={(e) => setFilter(e.target.value)}
            onKeyDown={(e) => {
              if (e.key !== 'Enter') return;
              const text = filter.trim();
              setSelected(new Set());
              setSearch(text ? { query: text, glob: false } : null);
              setFilter('');
            }}
          />
          <IconButton label={m.newFolder} icon={<FolderPlus size={14} />} disabled={account.accessMode === 'read-only'} onClick={() => setDialog({ kind: 'folder' })} />
          <Button
            className={mappingsState.error && !mappingsState.data ? 's3-mapbutton s3-mapbutton--failed' : 's3-mapbutton'}
            isLoading={mappingsState.loading}
            aria-label={buttonLabel(mappingsState.data, !!mappingsState.error && !mappingsState.data)}
            onClick={() => setDialog({ kind: 'mappings', title: `Event mappings · s3://${where.bucket}`, entryKey: null })}
          >
            <Waypoints size={14} aria-hidden />
            {mappingsState.data ? <span className="count-badge">{badgeText(mappingsState.data.mappings.length)}</span> : null}
          </Button>
          <IconButton label={revalidating ? m.refreshing : m.refresh} icon={<RefreshCw size={14} />} busy={revalidating || loading} onClick={() => void refreshListing(false)} />
        </Toolbar>
        {notice && <Notice tone="warning">{notice}</Notice>}
        {trash && <ListHint>{m.trashNote}</ListHint>}
        {loading ? (
          <LoadingLine label={m.loadingContents} />
        ) : (
          <ObjectList
            objects={shown}
            searching={!!search}
            trash={trash}
            sort={sort}
            onSort={setSort}
            selected={selected}
            onSelect={setSelected}
            onOpen={open}
            onPrefetch={prefetch}
            menuFor={menuFor}
            onDragItems={dragItems}
            markFor={(o) => {
              const chip = mappingsState.data ? chipFor(o.key, o.isFolder, where.bucket, mappingsState.data.mappings) : null;
              return chip && <MappingChip chip={chip} onOpen={() => setDialog({ kind: 'mappings', title: `Event mappings · ${o.name}`, entryKey: o.key })} />;
            }}
          />
        )}
        <footer className="s3-list__status" role="status">
          <span>{m.items(shown.length)}</span>
          <span>{selected.size > 0 ? m.selectedChip(selected.size) : m.totalSize(formatSize(total))}</span>
        </footer>
      </section>
    );
  }

  return (
    <div className="workspace s3" data-workspace="s3">
      <SplitPane leftCollapsed={leftCollapsed || !!viewing} leftPaneId="s3-resources" left={<div className="s3__pane">{pane}</div>}>
        <div className="s3__main">{main}</div>
      </SplitPane>
      {dialog?.kind === 'folder' && <CreateFolderDialog busy={busy} onCancel={() => setDialog(null)} onSubmit={(name) => void doCreateFolder(name)} />}
      {dialog?.kind === 'rename' && <RenameDialog item={dialog.item} busy={busy} onCancel={() => setDialog(null)} onSubmit={(name) => void doRename(dialog.item, name)} />}
      {dialog?.kind === 'delete' && <DeleteDialog items={dialog.items} question={deleteQuestion(dialog.items, trash)} busy={busy} onCancel={() => setDialog(null)} onConfirm={() => void doDelete(dialog.items)} />}
      {dialog?.kind === 'transfer' && (
        <TransferDialog
          count={dialog.items.length}
          accounts={allAccounts}
          sourceId={accountId}
          onCancel={() => setDialog(null)}
          onStart={(destinations) => {
            const items = dialog.items;
            setDialog(null);
            startTransfer(items, destinations);
          }}
        />
      )}
      {dialog?.kind === 'mappings' && where && (
        <MappingsDialog
          title={dialog.title}
          where={where}
          state={mappingsState}
          mappings={(() => {
            const all = mappingsState.data?.mappings ?? [];
            if (dialog.entryKey === null) return all;
            const entry = objects.find((o) => o.key === dialog.entryKey);
            const chip = entry ? chipFor(entry.key, entry.isFolder, where.bucket, all) : null;
            return chip?.mappings ?? [];
          })()}
          onRefresh={() => void loadMappings(where, true)}
          onClose={() => setDialog(null)}
          onGoToPath={(folder) => {
            setDialog(null);
            navigateTo(folder);
          }}
        />
      )}
      <TransfersPanel
        jobs={jobs}
        onRetry={(job) => {
          const again = retried(job);
          setJobs((js) => js.map((j) => (j.id === job.id ? again : j)));
          void runJobs([again]);
        }}
        onClear={(job) => setJobs((js) => js.filter((j) => j.id !== job.id))}
        onClearAll={() => setJobs((js) => clearFinished(js))}
      />
      {dialog?.kind === 'link' && <LinkDialog item={dialog.item} busy={busy} onCancel={() => setDialog(null)} onSubmit={(s) => void doLink(dialog.item, s)} />}
    </div>
  );
}

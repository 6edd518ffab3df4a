import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import { errorText } from '../../commands/errorText';
import type { WorkspaceProps } from '../../frame/workspaceContext';
import { readSetting, writeSetting } from '../../lib/storage';
import { useLatestRequest } from '../../lib/useLatestRequest';
import { s3, type Where } from './commands';
import type { S3Favourite } from './favouritesModel';
import { bucketOfAccountId, EMPTY_HISTORY, entryUri, recordPlace, stepHistory, type History } from './historyModel';
import { m } from './messages';
import { pathKindOf, resolveInBuckets } from './resolvePath';
import { accountsOf, BUCKET_CACHE_KEY, folderOfKey, parseAddress, readBucketCache, storedBucketCache, withBucketEntry, type AddressMode, type S3Account, type S3Object, type Search } from './s3Model';
import { globLiteralPrefix } from './globPattern';

// Where the workspace is: the page profile's buckets (the cached list at once, then the listed
// one), the open bucket, folder and search, the object shown, the selection and filter, the
// address line and the history of places. Every way there goes through here: a bucket or folder
// chosen, an address typed, a link from the frame or another profile, a history step, a
// favourite, a relative path in a text.

/** The bucket lists of every profile seen, as last stored. */
export function readCache() {
  const raw = readSetting(BUCKET_CACHE_KEY);
  try {
    return readBucketCache(raw ? JSON.parse(raw) : null);
  } catch {
    return {};
  }
}

export function useS3Place({ profile, profiles, onSwitchScope, openRequest, fail, done }: {
  profile: string;
  profiles: WorkspaceProps['profiles'];
  onSwitchScope: WorkspaceProps['onSwitchScope'];
  openRequest: WorkspaceProps['open'];
  fail: (text: string) => void;
  done: (text: string) => void;
}) {
  const [accounts, setAccounts] = useState<S3Account[]>([]);
  const [accountId, setAccountId] = useState<string | null>(null);
  const [prefix, setPrefix] = useState('');
  const [search, setSearch] = useState<Search>(null);
  const [bucketsState, setBucketsState] = useState<{ loading: boolean; error: string | null }>({ loading: false, error: null });
  const [filter, setFilter] = useState('');
  const [address, setAddress] = useState('');
  const [selected, setSelected] = useState<ReadonlySet<string>>(new Set());
  const [viewing, setViewing] = useState<S3Object | null>(null);
  const [target, setTarget] = useState<string | null>(null);
  const [opening, setOpening] = useState<string | null>(null);
  const [activityOpen, setActivityOpen] = useState(false);
  const [history, setHistory] = useState<History>(EMPTY_HISTORY);
  const pendingLink = useRef<string | null>(null);

  const profileLoads = useLatestRequest();
  const navigations = useLatestRequest();

  const account = accounts.find((a) => a.id === accountId) ?? null;
  const where: Where | null = useMemo(() => (account ? { profile: account.awsProfile, bucket: account.bucketName } : null), [account?.awsProfile, account?.bucketName]);

  // ---- buckets of the page profile ----
  const loadProfileBuckets = useCallback(
    async (p: string, fetch = true) => {
      setSearch(null);
      navigations.drop();
      const latest = profileLoads.begin();
      if (!p) {
        setAccounts([]);
        setAccountId(null);
        setBucketsState({ loading: false, error: null });
        return;
      }
      const cached = readCache()[p];
      const first = accountsOf(p, cached?.region ?? '', cached?.buckets ?? []);
      setAccounts(first);
      setAccountId(first[0]?.id ?? null);
      setPrefix('');
      if (!fetch) return;
      setBucketsState({ loading: true, error: null });
      try {
        const answer = await s3.listProfileBuckets(p);
        if (!latest()) return;
        setBucketsState({ loading: false, error: null });
        const entry = { profile: p, region: answer.region, buckets: answer.buckets, lastVerifiedAt: Date.now() };
        writeSetting(BUCKET_CACHE_KEY, storedBucketCache(withBucketEntry(readCache(), entry)));
        const next = accountsOf(p, answer.region, answer.buckets);
        setAccounts(next);
        setAccountId((cur) => (next.some((a) => a.id === cur) ? cur : next[0]?.id ?? null));
        if (answer.note) fail(answer.note);
        else if (next.length === 0) done(m.noBucketsFound(p));
      } catch (error) {
        if (!latest()) return;
        const text = errorText(error, m.refreshProfileFailed(p));
        setBucketsState({ loading: false, error: text });
        fail(text);
      }
    },
    [done, fail],
  );

  useEffect(() => {
    void loadProfileBuckets(profile);
  }, [profile, loadProfileBuckets]);

  useEffect(() => {
    setAddress(where ? `s3://${where.bucket}/${search?.glob ? search.query : prefix}` : '');
  }, [where?.bucket, prefix, search]);


  // Every place the user reaches is a history entry.
  useEffect(() => {
    if (!accountId) return;
    setHistory((h) => recordPlace(h, { accountId, prefix, fileKey: viewing?.key ?? null }));
  }, [accountId, prefix, viewing?.key]);

  // ---- navigation ----
  /** A user's move to another folder or bucket: older answers are void, the search and selection go. */
  const moveTo = (id: string | null, p: string) => {
    navigations.drop();
    setActivityOpen(false);
    setTarget(null);
    setSearch(null);
    setSelected(new Set());
    setViewing(null);
    setFilter('');
    if (id) setAccountId(id);
    setPrefix(p);
  };
  const navigateTo = (p: string) => moveTo(null, p);
  const selectAccount = (a: S3Account) => moveTo(a.id, '');

  const openAddress = async (text: string, mode: AddressMode = 'address', among: readonly S3Account[] = accounts): Promise<boolean> => {
    const parsed = parseAddress(text, mode, where?.bucket ?? '');
    if (parsed.kind === 'invalid') {
      fail(m.badUri);
      return false;
    }
    const owner = among.find((a) => a.bucketName === parsed.bucket && a.id === accountId) ?? among.find((a) => a.bucketName === parsed.bucket);
    if (!owner) {
      if (mode === 'address' && among === accounts) return openLink(text.includes('://') ? text : `s3://${parsed.bucket}/${parsed.key}`);
      fail(m.unknownBucket);
      return false;
    }
    const latest = navigations.begin();
    setActivityOpen(false);
    setSelected(new Set());
    setViewing(null);
    setFilter('');
    if (parsed.glob) {
      setAccountId(owner.id);
      setTarget(null);
      setPrefix(folderOfKey(parsed.literalPrefix));
      setSearch({ query: parsed.key, glob: true });
      return true;
    }
    if (parsed.explicitPrefix) {
      setAccountId(owner.id);
      setSearch(null);
      setPrefix(parsed.key);
      return true;
    }
    setOpening(owner.bucketName);
    try {
      const found = await s3.statObject({ profile: owner.awsProfile, bucket: owner.bucketName }, parsed.key);
      if (!latest()) return false;
      setAccountId(owner.id);
      setSearch(null);
      if (found) {
        setPrefix(folderOfKey(parsed.key));
        setTarget(parsed.key);
      } else {
        setPrefix(`${parsed.key}/`);
      }
      return true;
    } catch (error) {
      if (latest()) fail(errorText(error, m.openFailed));
      return false;
    } finally {
      setOpening((b) => (b === owner.bucketName ? null : b));
    }
  };

  /** A link to a bucket no loaded account has: the profile whose cached list holds it, if any. */
  const openLink = async (uri: string): Promise<boolean> => {
    const parsed = parseAddress(uri, 'url', '');
    if (parsed.kind === 'invalid') {
      fail(m.badUri);
      return false;
    }
    const known = accounts.filter((a) => a.bucketName === parsed.bucket);
    if (known.length) return openAddress(uri, 'url', known);
    const cacheNow = readCache();
    const candidates = Object.values(cacheNow)
      .filter((e) => e.buckets.includes(parsed.bucket) && (!profiles || profiles.includes(e.profile)))
      .sort((a, b) => b.lastVerifiedAt - a.lastVerifiedAt || a.profile.localeCompare(b.profile));
    const chosen = candidates.find((e) => e.profile === profile) ?? candidates[0];
    if (!chosen || !onSwitchScope) {
      fail(m.noProfileListsBucket);
      return false;
    }
    pendingLink.current = uri;
    onSwitchScope(chosen.profile, '');
    return true;
  };

  // A link waiting for its profile's buckets opens once they are listed.
  useEffect(() => {
    const uri = pendingLink.current;
    if (!uri) return;
    const parsed = parseAddress(uri, 'url', '');
    if (parsed.kind === 'invalid' || !accounts.some((a) => a.bucketName === parsed.bucket)) return;
    pendingLink.current = null;
    void openAddress(uri, 'url');
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [accounts]);

  // Links from the frame (text links, other applications).
  const handledOpen = useRef<number | null>(null);
  useEffect(() => {
    if (!openRequest || handledOpen.current === openRequest.nonce) return;
    handledOpen.current = openRequest.nonce;
    void openAddress(openRequest.id, 'address');
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [openRequest]);

  const stepBy = async (by: -1 | 1) => {
    const next = stepHistory(history, by);
    if (!next) return;
    const entry = next.entries[next.index];
    const owner = accounts.find((a) => a.id === entry.accountId);
    setHistory(next);
    const uri = entryUri(entry, owner?.bucketName ?? bucketOfAccountId(entry.accountId));
    const ok = owner ? await openAddress(uri, 'url', [owner]) : await openLink(uri);
    if (!ok) setHistory((h) => ({ ...h, index: history.index }));
  };

  const open = (o: S3Object) => {
    if (o.isFolder) navigateTo(o.key);
    else {
      setSelected(new Set([o.key]));
      setViewing(o);
    }
  };

  const openFavourite = (fav: S3Favourite) => {
    const owner = accounts.find((a) => a.id === fav.accountId) ?? accounts.find((a) => a.bucketName === fav.bucket && (!fav.profile || a.awsProfile === fav.profile)) ?? accounts.find((a) => a.bucketName === fav.bucket);
    if (fav.kind === 'glob') {
      if (!owner) {
        if (fav.profile && profiles?.includes(fav.profile) && readCache()[fav.profile]?.buckets.includes(fav.bucket)) return void openLink(`s3://${fav.bucket}/${folderOfKey(globLiteralPrefix(fav.key))}`);
        return fail(m.favourites.notAvailable(fav.bucket));
      }
      navigations.drop();
      setActivityOpen(false);
      setSelected(new Set());
      setViewing(null);
      setAccountId(owner.id);
      setPrefix(folderOfKey(globLiteralPrefix(fav.key)));
      setSearch({ query: fav.key, glob: true });
      return;
    }
    const uri = entryUri({ accountId: fav.accountId, prefix: fav.key, fileKey: null }, fav.bucket);
    if (owner) void openAddress(uri, 'url', [owner]);
    else void openLink(uri);
  };

  // ---- relative paths in text: resolved against the open bucket and the document's buckets ----
  const resolvePath = async (path: string, documentBuckets: readonly string[]): Promise<boolean> => {
    const clean = path.replace(/^\/+/, '');
    const candidates = [...new Set([where?.bucket ?? '', ...documentBuckets].filter(Boolean))];
    if (candidates.length === 0) {
      fail(m.openBucketFirst);
      return false;
    }
    const hit = await resolveInBuckets(clean, candidates, (bucket) => {
      const owner = accounts.find((a) => a.bucketName === bucket);
      if (owner) return { profile: owner.awsProfile, bucket };
      const cached = Object.values(readCache()).find((e) => e.buckets.includes(bucket) && (!profiles || profiles.includes(e.profile)));
      return cached ? { profile: cached.profile, bucket } : null;
    }, (w, p) => pathKindOf(w, p));
    if (!hit) {
      fail(m.notFoundIn(clean, candidates.join(' or ')));
      return false;
    }
    void openAddress(hit, 'url');
    return true;
  };

  return {
    accounts, account, accountId, where, prefix, search, setSearch, bucketsState, loadProfileBuckets,
    filter, setFilter, address, setAddress, selected, setSelected, viewing, setViewing, target, setTarget, opening,
    activityOpen, setActivityOpen, history, navigateTo, selectAccount, openAddress, stepBy, open, openFavourite, resolvePath,
  };
}

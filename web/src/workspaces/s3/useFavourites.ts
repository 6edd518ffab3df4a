import { useState } from 'react';
import { readJsonSetting, writeSetting } from '../../lib/storage';
import type { Where } from './commands';
import { FAVOURITES_KEY, parseFavouriteUri, readFavourites, type S3Favourite } from './favouritesModel';
import { m } from './messages';
import type { S3Account, Search } from './s3Model';

// The S3 favourites: stored with the settings, added from an address (a label asked for
// first), renamed and removed, each change recorded on the account that owns its bucket.

export function useFavourites(opts: {
  where: Where | null;
  prefix: string;
  search: Search;
  account: S3Account | null;
  accounts: S3Account[];
  profile: string;
  record: (account: S3Account | null, actionType: 'add_favorite' | 'remove_favorite', key: string) => void;
  /** Asks for the label of a new favourite at this address. */
  askLabel: (uri: string) => void;
  done: (text: string) => void;
  fail: (text: string) => void;
}) {
  const { where, prefix, search, account, accounts, profile, done, fail } = opts;
  const [favourites, setFavourites] = useState<S3Favourite[]>(() => readJsonSetting(FAVOURITES_KEY, [], (v) => readFavourites(v)));
  const storeFavourites = (next: S3Favourite[]) => {
    setFavourites(next);
    writeSetting(FAVOURITES_KEY, JSON.stringify(next));
  };
  const favouriteHere = where ? favourites.find((f) => f.bucket === where.bucket && f.key === (search?.glob ? search.query : prefix)) : undefined;
  const toggleFavourite = (key: string) => {
    if (!where) return;
    const hit = favourites.find((f) => f.bucket === where.bucket && f.key === key);
    if (hit) {
      storeFavourites(favourites.filter((f) => f.id !== hit.id));
      opts.record(account, 'remove_favorite', key);
      done(m.favourites.removed);
    } else opts.askLabel(`s3://${where.bucket}/${key}`);
  };
  const addFavourite = (uri: string, label: string): boolean => {
    const parsed = parseFavouriteUri(uri);
    if (!parsed.ok) {
      fail(parsed.error);
      return false;
    }
    const same = favourites.find((f) => f.bucket === parsed.bucket && f.key === parsed.key);
    if (same) {
      if (label.trim()) storeFavourites(favourites.map((f) => (f.id === same.id ? { ...f, label: label.trim() } : f)));
      done(m.favourites.already);
      return true;
    }
    const owner = (account?.bucketName === parsed.bucket ? account : null) ?? accounts.find((a) => a.bucketName === parsed.bucket);
    const fav: S3Favourite = {
      id: crypto.randomUUID(),
      accountId: owner?.id ?? (profile ? `aws-profile:${profile}:${parsed.bucket}` : ''),
      bucket: parsed.bucket,
      key: parsed.key,
      name: parsed.key.split('/').filter(Boolean).pop() ?? parsed.bucket,
      isFolder: parsed.kind === 'prefix',
      uri: parsed.uri,
      kind: parsed.kind,
      ...(label.trim() ? { label: label.trim() } : {}),
      ...(owner?.awsProfile || profile ? { profile: owner?.awsProfile ?? profile } : {}),
    };
    storeFavourites([...favourites, fav]);
    opts.record(owner ?? null, 'add_favorite', parsed.key);
    done(m.favourites.added);
    return true;
  };

  const removeFavourite = (f: S3Favourite) => {
    storeFavourites(favourites.filter((x) => x.id !== f.id));
    opts.record(account, 'remove_favorite', f.key);
  };
  const renameFavourite = (f: S3Favourite, label: string) => storeFavourites(favourites.map((x) => (x.id === f.id ? { ...x, label: label.trim() || undefined } : x)));

  return { favourites, favouriteHere, toggleFavourite, addFavourite, removeFavourite, renameFavourite };
}

import { useCallback, useEffect, useState } from 'react';
import type { WorkspaceProps } from '../../frame/workspaceContext';
import { m } from './messages';
import { readFavourites, storeFavourites, type RdsFavourite, type RdsTarget } from './rdsModel';
import type { RdsTargets } from './useRdsTargets';

// Favourite statements: the stored list, the rename and add dialogs, and opening one, at once
// when its scope is this one and the list is loaded, else after a switch of scope.

function storage(): Storage | null {
  try {
    return window.localStorage;
  } catch {
    return null;
  }
}

export function useRdsFavourites(
  { profile, region = '', profiles = [], onSwitchScope }: Pick<WorkspaceProps, 'profile' | 'region' | 'profiles' | 'onSwitchScope'>,
  { list, loadedFor, answeredRegion }: RdsTargets,
  select: (t: RdsTarget) => void,
  addToConsole: (t: RdsTarget, statement: string) => Promise<void>,
) {
  const [favourites, setFavourites] = useState<RdsFavourite[]>(() => readFavourites(storage()));
  const [favouriteNotice, setFavouriteNotice] = useState<string | null>(null);
  const [renaming, setRenaming] = useState<RdsFavourite | null>(null);
  const [adding, setAdding] = useState<{ sql: string; database: string } | null>(null);
  const [pendingFavourite, setPendingFavourite] = useState<{ favourite: RdsFavourite; from: string } | null>(null);

  const openFavourite = useCallback(
    (f: RdsFavourite) => {
      setFavouriteNotice(null);
      if (!profiles.includes(f.profile)) {
        setFavouriteNotice(m.profileMissing(f.profile));
        return;
      }
      if (f.profile === profile && loadedFor === `${profile}|${f.region}` && list) {
        const t = list.targets.find((x) => x.identifier === f.target);
        if (!t) {
          setFavouriteNotice(m.targetGone(f.target, f.region));
          return;
        }
        select(t);
        void addToConsole(t, f.sql);
        return;
      }
      const here = f.profile === profile && f.region === (region.trim() || answeredRegion);
      setPendingFavourite({ favourite: f, from: here ? '' : `${profile}|${region.trim()}` });
      if (!here) onSwitchScope?.(f.profile, f.region);
    },
    [profiles, profile, region, answeredRegion, loadedFor, list, select, addToConsole, onSwitchScope],
  );

  // A pending favourite waits while the scope is still the one it was opened from, opens once the
  // scope is its own and the list is loaded, and is dropped by a change to any other scope.
  useEffect(() => {
    if (!pendingFavourite) return;
    const { favourite: f, from } = pendingFavourite;
    const scope = `${profile}|${region.trim()}`;
    if (scope === from) return;
    if (f.profile !== profile || (region.trim() !== '' && region.trim() !== f.region)) {
      setPendingFavourite(null);
      return;
    }
    if (loadedFor === `${profile}|${f.region}`) {
      setPendingFavourite(null);
      openFavourite(f);
    }
  }, [pendingFavourite, profile, region, loadedFor, openFavourite]);

  const changeFavourites = (next: RdsFavourite[]) => {
    setFavourites(next);
    setFavouriteNotice(storeFavourites(storage(), next) ? null : m.favouriteNotStored);
  };

  return { favourites, favouriteNotice, setFavouriteNotice, renaming, setRenaming, adding, setAdding, openFavourite, changeFavourites };
}

export type RdsFavourites = ReturnType<typeof useRdsFavourites>;

/** A favourite asked for from elsewhere ("favourite:<id>") opens as if chosen in the list. */
export function useFavouriteOpenRequest(open: WorkspaceProps['open'], { favourites, openFavourite }: RdsFavourites) {
  useEffect(() => {
    if (!open || !open.id.startsWith('favourite:')) return;
    const f = favourites.find((x) => `favourite:${x.id}` === open.id);
    if (f) openFavourite(f);
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [open?.nonce]);
}

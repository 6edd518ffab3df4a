import { useRef, useState } from 'react';
import { favouriteTarget, readFavourites, removeSame, sameFavourite, writeFavourites, type LogsFavourite } from './logsModel';
import { m } from './messages';
import type { StarRequest, Starring } from './StarDialog';

// The saved queries and filters: which one a view's star stands for, the dialog that adds or
// renames one, and choosing one, which applies it here or switches to its scope first.

interface FavouritesInput {
  profile: string;
  region: string;
  profiles: readonly string[] | undefined;
  /** The groups worked on, which a favourite starred now is scoped to. */
  workedNames: string[];
  onSwitchScope?: (profile: string, region: string) => void;
  /** Applies a favourite to the groups named, in the scope shown. */
  apply: (f: LogsFavourite, groups: string[]) => void;
}

export function useLogsFavourites({ profile, region, profiles, workedNames, onSwitchScope, apply }: FavouritesInput) {
  const [favourites, setFavourites] = useState<LogsFavourite[]>(readFavourites);
  const [starring, setStarring] = useState<Starring | null>(null);
  const [info, setInfo] = useState<string | null>(null);
  const pending = useRef<{ favourite: LogsFavourite; profile: string; region: string; groups: string[] } | null>(null);

  const saveFavourites = (next: LogsFavourite[]) => {
    writeFavourites(next);
    setFavourites(next);
  };
  const candidate = (r: StarRequest): Pick<LogsFavourite, 'kind' | 'text' | 'scope'> => ({
    kind: r.kind,
    text: r.text,
    scope: workedNames.length ? { profile, region, logGroups: workedNames } : 'any',
  });
  const starred = (r: StarRequest) => !!r.text.trim() && favourites.some((f) => f.kind === r.kind && (r.kind === 'insights' || (f.view ?? 'search') === (r.view ?? 'search')) && sameFavourite(f, candidate(r)));
  const star = (r: StarRequest) => {
    if (!r.text.trim()) return;
    if (starred(r)) saveFavourites(removeSame(favourites, candidate(r)));
    else setStarring({ add: r });
  };

  const applyHere = (f: LogsFavourite, groups: string[]) => {
    setInfo(null);
    apply(f, groups);
  };

  const chooseFavourite = (id: string) => {
    const f = favourites.find((x) => x.id === id);
    if (!f) return;
    const target = favouriteTarget(f, { profile, region, profiles, worked: workedNames });
    if (target.kind === 'profileMissing') setInfo(m.favouriteProfileMissing(target.profile));
    else if (target.kind === 'noGroups') setInfo(m.favouriteNeedsGroups);
    else if (target.kind === 'here') applyHere(f, target.groups);
    else {
      pending.current = { favourite: f, profile: target.profile, region: target.region, groups: target.groups };
      onSwitchScope?.(target.profile, target.region);
    }
  };

  /** Applies the favourite of another scope once the switch happened and `listed` says the new list has loaded. */
  const applyPending = (listed: boolean) => {
    const p = pending.current;
    if (!p || p.profile !== profile || p.region !== region || !listed) return;
    pending.current = null;
    applyHere(p.favourite, p.groups);
  };

  const rename = (id: string) => {
    const f = favourites.find((x) => x.id === id);
    if (f) setStarring({ renaming: f });
  };

  return { favourites, saveFavourites, starring, setStarring, info, setInfo, starred, star, chooseFavourite, applyPending, rename };
}

export type LogsFavourites = ReturnType<typeof useLogsFavourites>;

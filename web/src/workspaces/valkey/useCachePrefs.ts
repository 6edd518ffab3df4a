import { useCallback, useEffect, useState } from 'react';
import { readSetting, writeSetting } from '../../lib/storage';
import { addRecent, forgetRecent, readLiveLimits, readRecents, type LiveLimits, type RecentKind, type Recents } from './liveModel';

// What the workspace keeps between runs: the user chosen per cache, the recent patterns and
// channels per cache, and the live tabs' limits.

const USER_KEY = (arn: string) => `calderix.valkey.user.${arn}`;
const RECENT_KEY = (arn: string) => `calderix.valkey.recent.${arn}`;
const LIMITS_KEY = 'calderix.valkey.liveLimits';

function readJson(key: string): unknown {
  try {
    return JSON.parse(readSetting(key) ?? 'null');
  } catch {
    return null;
  }
}

export const storedUser = (arn: string) => readSetting(USER_KEY(arn));
export const storeUser = (arn: string, id: string) => writeSetting(USER_KEY(arn), id);

/** The live tabs' limits, read once and written on each change. */
export function useLiveLimits() {
  const [limits, setLimits] = useState(() => readLiveLimits(readJson(LIMITS_KEY)));
  const changeLimits = useCallback((next: LiveLimits) => {
    setLimits(next);
    writeSetting(LIMITS_KEY, JSON.stringify(next));
  }, []);
  return { limits, changeLimits };
}

/** The recent names of one cache: read again when the cache changes, stored on each change. */
export function useRecents(arn: string) {
  const [recents, setRecents] = useState<Recents>(() => readRecents(null));
  useEffect(() => setRecents(readRecents(readJson(RECENT_KEY(arn)))), [arn]);
  const remember = useCallback(
    (kind: RecentKind, name: string, forget = false) =>
      setRecents((r) => {
        const next = forget ? forgetRecent(r, kind, name) : addRecent(r, kind, name);
        if (arn) writeSetting(RECENT_KEY(arn), JSON.stringify(next));
        return next;
      }),
    [arn],
  );
  return { recents, remember };
}

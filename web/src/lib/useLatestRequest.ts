import { useEffect, useRef } from 'react';

// Of overlapping requests for the same thing, only the newest may update state: an older answer
// that arrives late (a scope changed, a refresh was pressed twice) is dropped.

export interface LatestRequest {
  /** Starts a request; the answer tells, when it settles, whether it is still the newest. */
  begin(): () => boolean;
  /** Makes every request in flight stale. */
  drop(): void;
}

export function latestRequest(): LatestRequest {
  let newest = 0;
  return {
    begin() {
      const mine = ++newest;
      return () => mine === newest;
    },
    drop() {
      newest++;
    },
  };
}

/** One latest-request counter for the component's life; requests still running when it goes are dropped. */
export function useLatestRequest(): LatestRequest {
  const ref = useRef<LatestRequest | null>(null);
  ref.current ??= latestRequest();
  const requests = ref.current;
  useEffect(() => () => requests.drop(), [requests]);
  return requests;
}

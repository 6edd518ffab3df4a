import { useCallback, useEffect, useState } from 'react';

export type Tab = 'overview' | 'keys' | 'pubsub' | 'streams';

/** The tab shown, and the session tabs opened once, which stay mounted while hidden. */
export function useCacheTabs() {
  const [tab, setTab] = useState<Tab>('overview');
  const [visited, setVisited] = useState<ReadonlySet<Tab>>(new Set());
  useEffect(() => {
    if (tab !== 'overview' && !visited.has(tab)) setVisited(new Set([...visited, tab]));
  }, [tab, visited]);
  const reset = useCallback(() => {
    setTab('overview');
    setVisited(new Set());
  }, []);
  return { tab, setTab, visited, reset };
}

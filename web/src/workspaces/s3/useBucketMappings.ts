import { useCallback, useEffect, useRef, useState } from 'react';
import { errorText } from '../../commands/errorText';
import { useLatestRequest } from '../../lib/useLatestRequest';
import { s3, type Where } from './commands';
import { mappingsKey, type BucketMappings } from './mappingsModel';
import type { MappingsState } from './MappingsView';

// The event mappings of the shown bucket, remembered per bucket for the workspace's life.

export function useBucketMappings(where: Where | null) {
  const [mappingsState, setMappingsState] = useState<MappingsState>({ data: null, loading: false, error: null });
  const mappingsMemory = useRef(new Map<string, BucketMappings>()).current;
  const mappingLoads = useLatestRequest();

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

  return { mappingsState, loadMappings };
}

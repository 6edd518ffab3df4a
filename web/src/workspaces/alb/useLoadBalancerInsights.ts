import { useCallback, useRef, useState } from 'react';
import { errorText } from '../../commands/errorText';
import type { WorkspaceProps } from '../../frame/workspaceContext';
import { useLatestRequest } from '../../lib/useLatestRequest';
import {
  DEFAULT_RANGE,
  insightsKey,
  InsightsCache,
  isAnalysable,
  rangeMinutes,
  windowFor,
  type Insights,
  type LoadBalancer,
  type Progress,
  type RangeValue,
  type ResultTab,
} from './albModel';
import { loadBalancers } from './commands';
import { m } from './messages';

// The load balancer shown and what its access logs answered for the chosen window: a cached
// answer shows at once, a read reports its progress, and choosing another load balancer or
// window voids the read in flight.

// Results survive for the page's life, whichever load balancer is shown.
const cache = new InsightsCache();

export function useLoadBalancerInsights(profile: string, answeredRegion: string, onContextChange: WorkspaceProps['onContextChange']) {
  const [selected, setSelected] = useState<LoadBalancer | null>(null);
  const [range, setRange] = useState<RangeValue>(DEFAULT_RANGE);
  const [result, setResult] = useState<{ key: string; at: number; answer: Insights } | null>(null);
  const [loading, setLoading] = useState(false);
  const [progress, setProgress] = useState<Progress | null>(null);
  const [error, setError] = useState<string | null>(null);
  const [tab, setTab] = useState<ResultTab>('routes');
  const insightRequests = useLatestRequest();
  const resultKey = useRef<string | null>(null);
  resultKey.current = result?.key ?? null;

  const loadInsights = useCallback(
    async (lb: LoadBalancer, r: RangeValue, force: boolean) => {
      const minutes = rangeMinutes(r);
      const key = insightsKey(profile, answeredRegion, lb.arn, minutes);
      const now = Date.now();
      const hit = force ? null : cache.get(key, now);
      if (hit) {
        insightRequests.drop();
        setLoading(false);
        setError(null);
        setResult({ key, ...hit });
        return;
      }
      const latest = insightRequests.begin();
      if (resultKey.current !== key) setResult(null);
      setLoading(true);
      setError(null);
      setProgress(null);
      const { startMs, endMs } = windowFor(minutes, now);
      try {
        const answer = await loadBalancers.getInsights(profile, answeredRegion, lb.arn, startMs, endMs, (p) => {
          if (latest()) setProgress(p);
        });
        const at = Date.now();
        cache.put(key, answer, at);
        if (!latest()) return;
        setResult({ key, at, answer });
      } catch (e) {
        if (latest()) setError(errorText(e, m.readFailed));
      } finally {
        if (latest()) setLoading(false);
      }
    },
    // eslint-disable-next-line react-hooks/exhaustive-deps
    [profile, answeredRegion],
  );

  const select = useCallback(
    (lb: LoadBalancer) => {
      if (selected?.arn === lb.arn) return;
      insightRequests.drop();
      setSelected(lb);
      setResult(null);
      setError(null);
      setLoading(false);
      setProgress(null);
      setTab('routes');
      onContextChange({ resource: lb.name, region: answeredRegion });
      if (isAnalysable(lb)) void loadInsights(lb, range, false);
    },
    // eslint-disable-next-line react-hooks/exhaustive-deps
    [selected, range, loadInsights, onContextChange, answeredRegion],
  );

  const changeRange = (r: RangeValue) => {
    setRange(r);
    if (selected && isAnalysable(selected)) void loadInsights(selected, r, false);
  };

  /** Nothing shown: the scope changed. */
  const clear = () => {
    setSelected(null);
    setResult(null);
    setError(null);
  };
  /** Nothing shown and nothing read: the list is read again. */
  const reset = () => {
    insightRequests.drop();
    clear();
    setLoading(false);
  };

  return { selected, range, result, loading, progress, error, tab, setTab, loadInsights, select, changeRange, clear, reset };
}

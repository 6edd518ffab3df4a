import { useCallback, useMemo, useState } from 'react';
import { errorText } from '../../commands/errorText';
import type { WorkspaceProps } from '../../frame/workspaceContext';
import { useLatestRequest } from '../../lib/useLatestRequest';
import { filterLoadBalancers, type LoadBalancerList } from './albModel';
import { loadBalancers } from './commands';
import { m } from './messages';

// The load balancers of one profile and region and the pane's filter over them; a newer listing
// voids an older one's answer.

export function useLoadBalancerList(profile: string, region: string, onContextChange: WorkspaceProps['onContextChange']) {
  const [list, setList] = useState<LoadBalancerList | null>(null);
  const [listLoading, setListLoading] = useState(false);
  const [listError, setListError] = useState<string | null>(null);
  const [filter, setFilter] = useState('');
  const listRequests = useLatestRequest();

  const loadList = useCallback(
    async (force: boolean) => {
      const latest = listRequests.begin();
      setListLoading(true);
      try {
        const answer = await loadBalancers.listLoadBalancers(profile, region, force);
        if (!latest()) return;
        setList(answer);
        setListError(null);
        onContextChange({ resource: m.context, region: answer.region });
      } catch (e) {
        if (latest()) setListError(errorText(e, m.listFailed));
      } finally {
        if (latest()) setListLoading(false);
      }
    },
    // eslint-disable-next-line react-hooks/exhaustive-deps
    [profile, region, onContextChange],
  );

  const clear = () => {
    setList(null);
    setListError(null);
  };

  const all = list?.loadBalancers ?? null;
  const shown = useMemo(() => filterLoadBalancers(all ?? [], filter), [all, filter]);

  return { list, all, shown, listLoading, listError, loadList, clear, filter, setFilter, answeredRegion: list?.region || region };
}

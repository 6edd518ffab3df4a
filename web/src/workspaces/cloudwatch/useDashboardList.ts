import { useCallback, useState } from 'react';
import { errorText } from '../../commands/errorText';
import type { WorkspaceProps } from '../../frame/workspaceContext';
import { useLatestRequest } from '../../lib/useLatestRequest';
import type { DashboardEntry } from './cloudwatchModel';
import { cloudwatch } from './commands';
import { m } from './messages';

// The dashboards in AWS for one profile and region; a newer listing voids an older one's answer.

export function useDashboardList(profile: string, region: string, onContextChange: WorkspaceProps['onContextChange']) {
  const [list, setList] = useState<{ region: string; dashboards: DashboardEntry[] } | null>(null);
  const [listError, setListError] = useState<string | null>(null);
  const [loading, setLoading] = useState(false);
  const listRequests = useLatestRequest();

  const loadList = useCallback(
    async (force: boolean) => {
      if (!profile) return;
      const latest = listRequests.begin();
      setLoading(true);
      try {
        const answer = (await cloudwatch.listDashboards(profile, region, force)) as { region: string; dashboards: DashboardEntry[] };
        if (!latest()) return;
        setList(answer);
        setListError(null);
        onContextChange({ resource: m.context, region: answer.region });
      } catch (e) {
        if (latest()) setListError(errorText(e, m.listFailed));
      } finally {
        if (latest()) setLoading(false);
      }
    },
    // eslint-disable-next-line react-hooks/exhaustive-deps
    [profile, region, onContextChange],
  );

  const clear = () => {
    setList(null);
    setListError(null);
  };

  return { list, listError, loading, loadList, clear };
}

import { useCallback, useEffect, useMemo, useState } from 'react';
import { errorText } from '../../commands/errorText';
import type { WorkspaceProps } from '../../frame/workspaceContext';
import { useLatestRequest } from '../../lib/useLatestRequest';
import { rds } from './commands';
import { m } from './messages';
import { filterTargets, targetListOf, type RdsTarget, type RdsTargetList } from './rdsModel';
import type { RdsSession } from './useRdsSession';

// The targets of one profile and region: the list and its reload, the filter over it, and which
// target is chosen. A change of scope ends the session and starts over with an empty list.

export function useRdsTargets({ profile, region = '', onContextChange }: Pick<WorkspaceProps, 'profile' | 'region' | 'onContextChange'>, { installSession, loadSaved }: RdsSession) {
  const [list, setList] = useState<RdsTargetList | null>(null);
  const [listLoading, setListLoading] = useState(false);
  const [listError, setListError] = useState<string | null>(null);
  const [loadedFor, setLoadedFor] = useState<string | null>(null);
  const [filter, setFilter] = useState('');
  const [selected, setSelected] = useState<RdsTarget | null>(null);
  const listRequests = useLatestRequest();
  const answeredRegion = list?.region || region.trim();

  const loadList = useCallback(
    async (force: boolean) => {
      if (!profile.trim()) return;
      const latest = listRequests.begin();
      setListLoading(true);
      try {
        const answer = targetListOf(await rds.listTargets(profile.trim(), region.trim(), force));
        if (!latest()) return;
        setList(answer);
        setListError(null);
        setLoadedFor(`${profile}|${answer.region}`);
        setSelected((s) => (s ? answer.targets.find((t) => t.id === s.id) ?? null : null));
        onContextChange({ resource: m.context, region: answer.region });
      } catch (e) {
        if (latest()) setListError(errorText(e, m.loadFallback));
      } finally {
        if (latest()) setListLoading(false);
      }
    },
    // eslint-disable-next-line react-hooks/exhaustive-deps
    [profile, region, onContextChange],
  );

  // Scope change: the session ends, the list and the selection are cleared, the list reloads.
  useEffect(() => {
    installSession(null);
    listRequests.drop();
    setList(null);
    setListError(null);
    setLoadedFor(null);
    setSelected(null);
    onContextChange(null);
    loadSaved();
    if (profile.trim()) void loadList(false);
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [profile, region]);

  const all = list?.targets ?? null;
  const shown = useMemo(() => filterTargets(all ?? [], filter), [all, filter]);

  return { list, all, shown, listLoading, listError, loadedFor, filter, setFilter, selected, setSelected, answeredRegion, loadList };
}

export type RdsTargets = ReturnType<typeof useRdsTargets>;

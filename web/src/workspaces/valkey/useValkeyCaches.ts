import { useCallback, useEffect, useMemo, useState } from 'react';
import { errorText } from '../../commands/errorText';
import { useOpenRequest, type WorkspaceProps } from '../../frame/workspaceContext';
import { useLatestRequest } from '../../lib/useLatestRequest';
import { valkey } from './commands';
import { m } from './messages';
import { filterCaches, type CacheDetail, type CacheList, type CacheUser, type ValkeyCache } from './valkeyModel';

export type UsersState = { arn: string; users: CacheUser[] } | { arn: string; error: string } | null;

/**
 * The caches of a profile and region, the one chosen, its description and its users. A new
 * scope or another cache starts over: `startOver` ends what the previous one had open.
 */
export function useValkeyCaches({ profile, region, onContextChange, open, startOver }: Pick<WorkspaceProps, 'profile' | 'region' | 'onContextChange' | 'open'> & { region: string; startOver: () => void }) {
  const [list, setList] = useState<CacheList | null>(null);
  const [filter, setFilter] = useState('');
  const [selected, setSelected] = useState<ValkeyCache | null>(null);
  const [detail, setDetail] = useState<CacheDetail | null>(null);
  const [users, setUsers] = useState<UsersState>(null);
  const [busy, setBusy] = useState<'list' | 'describe' | null>(null);
  const [errors, setErrors] = useState<{ list?: string; describe?: string }>({});
  const listLoads = useLatestRequest();
  const describeLoads = useLatestRequest();
  const userLoads = useLatestRequest();
  const answeredRegion = list?.region || region;

  const loadList = useCallback(
    async (force: boolean) => {
      if (!profile) return;
      const latest = listLoads.begin();
      setBusy('list');
      setErrors((e) => ({ ...e, list: undefined }));
      try {
        const answer = (await valkey.listCaches(profile, region, force)) as CacheList;
        if (!latest()) return;
        setList(answer);
        onContextChange({ resource: m.context, region: answer.region });
      } catch (error) {
        if (latest()) setErrors((e) => ({ ...e, list: errorText(error, m.listFailed) }));
      } finally {
        if (latest()) setBusy(null);
      }
    },
    // eslint-disable-next-line react-hooks/exhaustive-deps
    [profile, region, listLoads],
  );

  useEffect(() => {
    startOver();
    setList(null);
    setSelected(null);
    setDetail(null);
    setUsers(null);
    setErrors({});
    if (profile) void loadList(false);
    else onContextChange(null);
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [profile, region]);

  const read = useCallback(
    (cache: ValkeyCache, force: boolean) => {
      const describeLatest = describeLoads.begin();
      setBusy('describe');
      setErrors((e) => ({ ...e, describe: undefined }));
      valkey
        .describeCache(profile, answeredRegion, cache.id, cache.kind)
        .then((d) => describeLatest() && setDetail(d as CacheDetail))
        .catch((error) => describeLatest() && setErrors((e) => ({ ...e, describe: errorText(error, m.describeFailed) })))
        .finally(() => describeLatest() && setBusy(null));
      if (cache.userGroupIds.length === 0) return;
      const usersLatest = userLoads.begin();
      valkey
        .listUsers(profile, answeredRegion, cache.userGroupIds, force)
        .then((u) => usersLatest() && setUsers({ arn: cache.arn, users: u as CacheUser[] }))
        .catch((error) => usersLatest() && setUsers({ arn: cache.arn, error: errorText(error, m.usersFailed) }));
    },
    [describeLoads, userLoads, profile, answeredRegion],
  );

  const select = useCallback(
    (cache: ValkeyCache) => {
      if (selected?.arn === cache.arn) return;
      startOver();
      setSelected(cache);
      setDetail(null);
      setUsers(null);
      onContextChange({ resource: cache.id, region: answeredRegion });
      read(cache, false);
    },
    // eslint-disable-next-line react-hooks/exhaustive-deps
    [selected, read, answeredRegion, startOver],
  );
  useOpenRequest(open, list?.caches ?? [], (c) => c.arn, select);

  const refreshCache = () => {
    if (!selected) return;
    setDetail(null);
    setUsers(null);
    read(selected, true);
  };

  const caches = list?.caches ?? null;
  const shown = useMemo(() => filterCaches(caches ?? [], filter), [caches, filter]);
  const arn = selected?.arn ?? '';
  const readUsers = users && users.arn === arn && 'users' in users ? users.users : null;

  return { list, caches, shown, filter, setFilter, selected, detail, users, readUsers, busy, errors, answeredRegion, loadList, select, refreshCache };
}

export type ValkeyCaches = ReturnType<typeof useValkeyCaches>;

import { useCallback, useEffect, useMemo, useState } from 'react';
import { errorText } from '../../commands/errorText';
import { useAutoRefresh } from '../../controls/RefreshControl';
import { useOpenRequest, type WorkspaceProps } from '../../frame/workspaceContext';
import { useLatestRequest } from '../../lib/useLatestRequest';
import { sqs } from './commands';
import { m } from './messages';
import { filterQueues, type QueueDepth, type QueueDetail, type QueueList, type QueueRow } from './sqsModel';
import type { MessageFetch } from './useMessageFetch';

// The queues of a scope and the chosen one: the list with its depths, the filter over it, and the
// chosen queue's detail, read again on demand or on the auto-refresh interval while the page shows.

interface Scope {
  profile: string;
  region: string;
  active: boolean;
  onContextChange: WorkspaceProps['onContextChange'];
  open: WorkspaceProps['open'];
  fetch: Pick<MessageFetch, 'dropMessages' | 'forgetConsent' | 'leaveQueue'>;
}

export function useSqsQueues({ profile, region, active, onContextChange, open, fetch }: Scope) {
  const [list, setList] = useState<QueueList | null>(null);
  const [listLoading, setListLoading] = useState(false);
  const [listError, setListError] = useState<string | null>(null);
  const [depths, setDepths] = useState<Record<string, QueueDepth>>({});
  const [filter, setFilter] = useState('');
  const [selected, setSelected] = useState<QueueRow | null>(null);
  const [detail, setDetail] = useState<QueueDetail | null>(null);
  const [detailLoading, setDetailLoading] = useState(false);
  const [detailError, setDetailError] = useState<string | null>(null);
  const [updatedAt, setUpdatedAt] = useState<number | null>(null);
  const listRequests = useLatestRequest();
  const detailRequests = useLatestRequest();
  const scopeKey = `${profile}|${region}`;
  const answeredRegion = list?.region || region;

  const loadList = useCallback(
    async (force: boolean) => {
      if (!profile) return;
      const latest = listRequests.begin();
      detailRequests.drop();
      setSelected(null);
      setDetail(null);
      fetch.dropMessages();
      onContextChange(null);
      setListLoading(true);
      try {
        const answer = (await sqs.listQueues(profile, region, force)) as QueueList;
        if (!latest()) return;
        setList(answer);
        setListError(null);
        onContextChange({ resource: m.context, region: answer.region });
        sqs
          .queueDepths(profile, region, force)
          .then((d) => {
            if (!latest() || !Array.isArray(d)) return;
            setDepths(Object.fromEntries((d as QueueDepth[]).map((x) => [x.url, x])));
          })
          .catch(() => undefined);
      } catch (error) {
        if (latest()) setListError(errorText(error, m.listFailed));
      } finally {
        if (latest()) setListLoading(false);
      }
    },
    // The fetch's resets only set state: the ones from an earlier render do the same.
    [profile, region, onContextChange],
  );

  useEffect(() => {
    setList(null);
    setDepths({});
    setListError(null);
    fetch.forgetConsent();
    if (profile) void loadList(false);
    else onContextChange(null);
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [scopeKey]);

  const readDetail = useCallback(
    async (queue: QueueRow) => {
      const latest = detailRequests.begin();
      setDetailLoading(true);
      setDetailError(null);
      try {
        const d = (await sqs.getQueue(profile, answeredRegion, queue.url)) as QueueDetail;
        if (!latest()) return;
        setDetail(d);
        setUpdatedAt(Date.now());
        setDepths((all) => ({ ...all, [queue.url]: { url: queue.url, available: d.available, inFlight: d.inFlight, delayed: d.delayed } }));
      } catch (error) {
        if (latest()) setDetailError(errorText(error, m.detailFailed));
      } finally {
        if (latest()) setDetailLoading(false);
      }
    },
    [profile, answeredRegion],
  );

  const select = useCallback(
    (queue: QueueRow) => {
      if (selected?.url === queue.url) return;
      fetch.leaveQueue();
      setSelected(queue);
      setDetail(null);
      onContextChange({ resource: queue.name, region: answeredRegion });
      void readDetail(queue);
    },
    [selected, readDetail, onContextChange, answeredRegion],
  );

  useOpenRequest(open, list?.queues ?? [], (q) => q.url, select);

  const refreshDetail = useCallback(() => {
    if (selected && !detailLoading) void readDetail(selected);
  }, [selected, detailLoading, readDetail]);
  const [interval, setIntervalValue] = useAutoRefresh('sqs', refreshDetail, !!selected && active);

  const queues = list?.queues ?? null;
  const shown = useMemo(() => filterQueues(queues ?? [], filter), [queues, filter]);

  return {
    list,
    queues,
    shown,
    listLoading,
    listError,
    depths,
    filter,
    setFilter,
    selected,
    detail,
    detailLoading,
    detailError,
    updatedAt,
    answeredRegion,
    loadList,
    select,
    refreshDetail,
    interval,
    setIntervalValue,
  };
}

export type SqsQueues = ReturnType<typeof useSqsQueues>;

import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import { invoke } from '../../bridge';
import { errorText } from '../../commands/errorText';
import { useAutoRefresh } from '../../controls/RefreshControl';
import { useOpenRequest, type WorkspaceProps } from '../../frame/workspaceContext';
import { useLatestRequest } from '../../lib/useLatestRequest';
import { ec2 } from './commands';
import { displayName, filterInstances, readFilter, writeFilter, type Ec2Action, type InstanceList, type InstanceSummary, type ListFilter } from './ec2Model';
import type { Detail } from './InstanceTabs';
import { m } from './messages';

// The instances of a scope and the chosen one: the list with its kept filter, the chosen
// instance's description and open tab, read again on demand or on the auto-refresh interval,
// and the state change it waits to have confirmed (dropped when another instance is chosen).

export type Tab = 'overview' | 'monitoring' | 'networking' | 'storage' | 'status' | 'console';

/** With no profile chosen, whether there is any AWS configuration at all. */
export function useNoProfiles(profile: string): boolean {
  const [noProfiles, setNoProfiles] = useState(false);
  useEffect(() => {
    if (profile) return;
    let live = true;
    invoke<unknown>('list_aws_profiles')
      .then((list) => {
        const names = list && typeof list === 'object' ? (list as { profiles?: unknown }).profiles : undefined;
        if (live) setNoProfiles(Array.isArray(names) && names.length === 0);
      })
      .catch(() => live && setNoProfiles(false));
    return () => {
      live = false;
    };
  }, [profile]);
  return noProfiles;
}

interface Scope {
  profile: string;
  region: string;
  active: boolean;
  onContextChange: WorkspaceProps['onContextChange'];
  open: WorkspaceProps['open'];
}

export function useInstances({ profile, region, active, onContextChange, open }: Scope) {
  const [list, setList] = useState<InstanceList | null>(null);
  const [listLoading, setListLoading] = useState(false);
  const [listError, setListError] = useState<string | null>(null);
  const [filter, setFilterState] = useState<ListFilter>(() => readFilter());
  const [text, setText] = useState('');
  const [selected, setSelected] = useState<InstanceSummary | null>(null);
  const [detail, setDetail] = useState<Detail | null>(null);
  const [describing, setDescribing] = useState(false);
  const [describeError, setDescribeError] = useState<string | null>(null);
  const [tab, setTab] = useState<Tab>('overview');
  const [tabReload, setTabReload] = useState(0);
  const [confirm, setConfirm] = useState<Ec2Action | null>(null);
  const scopeKey = `${profile}|${region}`;
  const listRequests = useLatestRequest();
  const describeRequests = useLatestRequest();
  const answeredRegion = list?.region || region;
  const selectedRef = useRef(selected);
  selectedRef.current = selected;

  const setFilter = (f: ListFilter) => {
    setFilterState(f);
    writeFilter(f);
  };

  const loadList = useCallback(
    async (force: boolean) => {
      if (!profile) return;
      const latest = listRequests.begin();
      setListLoading(true);
      try {
        const answer = (await ec2.listInstances(profile, region, force)) as InstanceList;
        if (!latest()) return;
        setList(answer);
        setListError(null);
        const open = selectedRef.current;
        const fresh = open ? answer.instances.find((i) => i.id === open.id) ?? open : null;
        onContextChange({ resource: fresh ? displayName(fresh) : m.context, region: answer.region });
        setSelected(fresh);
      } catch (error) {
        if (latest()) setListError(errorText(error, m.listFailed));
      } finally {
        if (latest()) setListLoading(false);
      }
    },
    [profile, region, onContextChange],
  );

  // A new scope clears everything and lists again.
  useEffect(() => {
    listRequests.drop();
    describeRequests.drop();
    setList(null);
    setListError(null);
    setSelected(null);
    setDetail(null);
    setDescribeError(null);
    setConfirm(null);
    if (profile) void loadList(false);
    else onContextChange(null);
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [scopeKey]);

  const describe = useCallback(
    async (instance: string) => {
      const latest = describeRequests.begin();
      setDescribing(true);
      setDescribeError(null);
      try {
        const d = (await ec2.getInstance(profile, answeredRegion, instance)) as Detail;
        if (latest()) setDetail(d);
      } catch (error) {
        if (latest()) setDescribeError(errorText(error, m.describeFailed));
      } finally {
        if (latest()) setDescribing(false);
      }
    },
    [profile, answeredRegion],
  );

  const select = useCallback(
    (i: InstanceSummary) => {
      setSelected(i);
      setDetail(null);
      setConfirm(null);
      setTab('overview');
      onContextChange({ resource: displayName(i), region: answeredRegion });
      void describe(i.id);
    },
    [describe, onContextChange, answeredRegion],
  );

  useOpenRequest(open, list?.instances ?? [], (i) => i.id, select);

  const refreshAll = useCallback(async () => {
    if (!selected || describing) return;
    await describe(selected.id);
    setTabReload((k) => k + 1);
  }, [selected, describing, describe]);
  const [interval, setIntervalValue] = useAutoRefresh('ec2', refreshAll, !!selected && active);

  // Merges a state read into the list, the selection and the detail.
  const mergeState = useCallback((row: Partial<InstanceSummary> & { id: string }) => {
    setList((l) => (l ? { ...l, instances: l.instances.map((i) => (i.id === row.id ? { ...i, ...row } : i)) } : l));
    setSelected((s) => (s && s.id === row.id ? { ...s, ...row } : s));
    setDetail((d) => (d && d.id === row.id ? { ...d, state: row.state ?? d.state } : d));
  }, []);

  const instances = list?.instances ?? null;
  const shown = useMemo(() => filterInstances(instances ?? [], filter, text), [instances, filter, text]);

  return {
    list,
    instances,
    shown,
    listLoading,
    listError,
    filter,
    setFilter,
    text,
    setText,
    selected,
    detail,
    describing,
    describeError,
    tab,
    setTab,
    tabReload,
    confirm,
    setConfirm,
    answeredRegion,
    loadList,
    describe,
    select,
    refreshAll,
    interval,
    setIntervalValue,
    mergeState,
  };
}

export type Instances = ReturnType<typeof useInstances>;

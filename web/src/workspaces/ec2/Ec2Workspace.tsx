import { ChevronDown, Copy, TerminalSquare } from 'lucide-react';
import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import { invoke } from '../../bridge';
import { errorText } from '../../commands/errorText';
import { writeClipboard } from '../../lib/clipboard';
import CopyTitle from '../../controls/CopyTitle';
import RefreshControl, { useAutoRefresh } from '../../controls/RefreshControl';
import { formatDuration, relativeTime } from '../../lib/format';
import { useOpenRequest, useWorkspaceActive, type WorkspaceProps } from '../../frame/workspaceContext';
import { Banner, Button, ConfirmStrip, DropdownMenu, EmptyState, LoadingLine, MenuItem, MetricStrip, Notice, StatusChip } from '../../kit';
import { ServiceIcon } from '../../frame/icons';
import { deniedText, permissionMessages, useDeniedText, usePermissionState } from '../../permissions';
import { SplitPane } from '../../components/SplitPane';
import {
  ACTIONS,
  checksSummary,
  displayName,
  ec2Timers,
  elapsedSeconds,
  extendPath,
  filterInstances,
  followVerdict,
  instanceStateTone,
  offeredActions,
  readFilter,
  stateWord,
  writeFilter,
  type Ec2Action,
  type InstanceList,
  type InstanceSummary,
  type ListFilter,
} from './ec2Model';
import { ec2, ssmCommandLine } from './commands';
import { ConsoleTab, MonitoringTab, NetworkingTab, OverviewTab, StatusTab, StorageTab, type Detail } from './InstanceTabs';
import { InstanceList as ListPane } from './InstanceList';
import { m } from './messages';
import './ec2.css';
import { useLatestRequest } from '../../lib/useLatestRequest';

type Tab = 'overview' | 'monitoring' | 'networking' | 'storage' | 'status' | 'console';
const TABS: Tab[] = ['overview', 'monitoring', 'networking', 'storage', 'status', 'console'];

interface NoticeEntry {
  instance: string;
  tone: 'info' | 'error';
  text: string;
  busy?: boolean;
  links?: { name: string; url: string }[];
}

export default function Ec2Workspace({ profile, region = '', leftCollapsed, onContextChange, open }: WorkspaceProps) {
  const active = useWorkspaceActive();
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
  const [acting, setActing] = useState(false);
  const [following, setFollowing] = useState<{ instance: string; path: string[]; settle: string; doing: string; name: string } | null>(null);
  const [notices, setNotices] = useState<NoticeEntry[]>([]);
  const [copied, setCopied] = useState(false);
  const [noProfiles, setNoProfiles] = useState(false);
  const scopeKey = `${profile}|${region}`;
  const scopeRef = useRef(scopeKey);
  scopeRef.current = scopeKey;
  const listRequests = useLatestRequest();
  const describeRequests = useLatestRequest();
  const answeredRegion = list?.region || region;
  const selectedRef = useRef(selected);
  selectedRef.current = selected;

  const setFilter = (f: ListFilter) => {
    setFilterState(f);
    writeFilter(f);
  };

  // With no profile chosen, find out whether there is any AWS configuration at all.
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
    setFollowing(null);
    setNotices([]);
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

  const notify = (entry: NoticeEntry) => setNotices((list) => [...list.filter((e) => e.instance !== entry.instance), entry]);

  // Merges a state read into the list, the selection and the detail.
  const mergeState = useCallback((row: Partial<InstanceSummary> & { id: string }) => {
    setList((l) => (l ? { ...l, instances: l.instances.map((i) => (i.id === row.id ? { ...i, ...row } : i)) } : l));
    setSelected((s) => (s && s.id === row.id ? { ...s, ...row } : s));
    setDetail((d) => (d && d.id === row.id ? { ...d, state: row.state ?? d.state } : d));
  }, []);

  // Following a state change: one read every few seconds until it settles.
  useEffect(() => {
    if (!following) return;
    const startedAt = Date.now();
    const scope = scopeRef.current;
    let stopped = false;
    let timer: ReturnType<typeof setTimeout> | null = null;
    let path = following.path;
    const finish = (entry: NoticeEntry | null) => {
      if (entry) notify(entry);
      setFollowing(null);
      void loadList(true);
      if (selected && selected.id === following.instance) void describe(following.instance);
    };
    const tick = async () => {
      if (stopped) return;
      try {
        const row = (await ec2.getInstanceState(profile, answeredRegion, following.instance)) as InstanceSummary;
        if (stopped || scope !== scopeRef.current) return;
        mergeState(row);
        path = extendPath(path, row.state);
        setFollowing((f) => (f ? { ...f, path } : f));
        const elapsed = Date.now() - startedAt;
        const verdict = followVerdict(row.state, following.settle, elapsed);
        const joined = path.join(' → ');
        if (verdict.kind === 'settled') return finish({ instance: following.instance, tone: 'info', text: m.settled(following.name, joined, elapsedSeconds(elapsed)) });
        if (verdict.kind === 'unexpected') return finish({ instance: following.instance, tone: 'error', text: m.unexpected(following.name, row.state, following.settle, joined) });
        if (verdict.kind === 'timeout') return finish({ instance: following.instance, tone: 'error', text: m.stillAfter(following.name, row.state) });
        timer = setTimeout(tick, ec2Timers.followIntervalMs);
      } catch (error) {
        if (!stopped && scope === scopeRef.current) finish({ instance: following.instance, tone: 'error', text: errorText(error, m.readStateFailed) });
      }
    };
    timer = setTimeout(tick, ec2Timers.followIntervalMs);
    return () => {
      stopped = true;
      if (timer) clearTimeout(timer);
    };
    // Started once per change; the path it extends lives in the closure.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [following?.instance, following?.settle]);

  // The role's refusals mark the actions; a denied action is disabled.
  const permissions = usePermissionState();
  const actionDenied = (a: Ec2Action) => deniedText(permissions.report, [ACTIONS[a].iam]);
  const terminalDenied = useDeniedText('ssm:StartSession');

  const runAction = async (action: Ec2Action) => {
    if (!selected) return;
    const info = ACTIONS[action];
    const name = displayName((detail as InstanceSummary | null) ?? selected);
    const current = (detail?.state as string | undefined) ?? selected.state;
    setConfirm(null);
    if (current !== info.needs) {
      notify({ instance: selected.id, tone: 'error', text: m.wrongState(name, current, info.label, info.needs) });
      return;
    }
    const scope = scopeRef.current;
    const id = selected.id;
    setActing(true);
    try {
      const answer = (await ec2.runAction(profile, answeredRegion, id, action)) as { previousState?: string | null; currentState?: string | null } | null;
      if (scope !== scopeRef.current) return;
      if (action === 'reboot') {
        notify({ instance: id, tone: 'info', text: m.rebootRequested(name) });
        void describe(id);
        return;
      }
      const now = answer?.currentState ?? (action === 'start' ? 'pending' : 'stopping');
      mergeState({ id, state: now });
      setFollowing({ instance: id, path: extendPath([answer?.previousState ?? current], now), settle: info.settles as string, doing: info.doing, name });
    } catch (error) {
      if (scope === scopeRef.current) notify({ instance: id, tone: 'error', text: errorText(error, m.actionFailed(info.label)) });
    } finally {
      setActing(false);
    }
  };

  const openTerminal = async () => {
    if (!selected) return;
    const id = selected.id;
    try {
      const answer = (await ec2.openSsmSession(profile, answeredRegion, id)) as { opened: boolean; missing: { name: string; installUrl: string }[] };
      if (answer.opened) notify({ instance: id, tone: 'info', text: m.opened });
      else notify({ instance: id, tone: 'error', text: m.missingTools(answer.missing.map((t) => t.name)), links: answer.missing.map((t) => ({ name: t.name, url: t.installUrl })) });
    } catch (error) {
      notify({ instance: id, tone: 'error', text: errorText(error, m.terminalFailed) });
    }
  };

  const instances = list?.instances ?? null;
  const shown = useMemo(() => filterInstances(instances ?? [], filter, text), [instances, filter, text]);

  let main;
  if (!profile) {
    main = noProfiles ? (
      <EmptyState icon={<ServiceIcon id="ec2" />} title={m.noConfigTitle} description={m.noConfigBody} />
    ) : (
      <EmptyState icon={<ServiceIcon id="ec2" />} title={m.inspectTitle} description={m.selectProfile} />
    );
  } else if (!selected) {
    main = <EmptyState icon={<ServiceIcon id="ec2" />} title={m.inspectTitle} description={m.inspectBody} />;
  } else {
    const view = { ...selected, ...(detail ?? {}) } as Detail;
    const name = displayName(view as InstanceSummary);
    const running = view.state === 'running';
    const command = ssmCommandLine(selected.id, profile, answeredRegion);
    const checks = checksSummary(detail?.status ?? null);
    const menuDisabled = acting || !!following || !detail;
    const follow = following && following.instance === selected.id ? following : null;
    main = (
      <>
        <div className="ec2__head">
          <CopyTitle
            value={name}
            copies={[
              { label: 'instance ID', value: selected.id },
              { label: 'ARN', value: view.arn ?? '' },
              { label: 'private IP', value: view.privateIp ?? '' },
              { label: 'public IP', value: view.publicIp ?? '' },
              { label: 'private DNS', value: view.privateDns ?? '' },
              { label: 'public DNS', value: view.publicDns ?? '' },
            ]}
          />
          <StatusChip tone={instanceStateTone(view.state)} live>{stateWord(view.state)}</StatusChip>
          {view.name && <span className="mono">{selected.id}</span>}
          <span className="spacer" />
          <Button onClick={() => void openTerminal()} disabled={!running || !!terminalDenied} title={terminalDenied ?? (running ? m.terminalTooltip(command) : m.terminalNeedsRunning)}>
            <TerminalSquare size={13} aria-hidden /> {m.openTerminal}
          </Button>
          <Button
            onClick={() => {
              void writeClipboard(command).then(() => {
                setCopied(true);
                setTimeout(() => setCopied(false), ec2Timers.copiedMs);
              });
            }}
          >
            <Copy size={13} aria-hidden /> {copied ? m.copiedSsm : m.copySsm}
          </Button>
          <DropdownMenu
            label={m.stateMenu}
            trigger={
              <Button disabled={menuDisabled}>
                {m.stateMenu} <ChevronDown size={13} aria-hidden />
              </Button>
            }
          >
            {offeredActions(detail?.hibernationConfigured === true).map((a) => (
              <MenuItem key={a} disabled={view.state !== ACTIONS[a].needs || !!actionDenied(a)} tone={ACTIONS[a].tone === 'danger' ? 'danger' : undefined} onSelect={() => setConfirm(a)}>
                {m.actionItem(ACTIONS[a].label)}
                {actionDenied(a) ? ` ${permissionMessages.notAllowedMark}` : ''}
              </MenuItem>
            ))}
          </DropdownMenu>
          <RefreshControl label={m.refresh} onRefresh={() => void refreshAll()} busy={describing} interval={interval} onIntervalChange={setIntervalValue} scopeHint={m.refreshHint} />
        </div>
        {confirm && (
          <ConfirmStrip
            label={m.confirmTitle(ACTIONS[confirm].label)}
            tone={ACTIONS[confirm].tone}
            confirmLabel={m.actionItem(ACTIONS[confirm].label)}
            busy={acting}
            onCancel={() => setConfirm(null)}
            onConfirm={() => void runAction(confirm)}
          >
            {m.confirmText(ACTIONS[confirm].label, name, selected.id, !!view.name, profile, answeredRegion)} {ACTIONS[confirm].effect}
          </ConfirmStrip>
        )}
        {follow && <Banner busy>{m.following(follow.doing, follow.name, follow.path.join(' → '), follow.settle)}</Banner>}
        {notices
          .filter((n) => n.instance === selected.id)
          .map((n, i) => (
            <Banner key={i} tone={n.tone} onDismiss={() => setNotices((list) => list.filter((e) => e !== n))}>
              {n.text}
              {n.links?.map((l) => (
                <div key={l.name}>
                  {m.installTool(l.name, l.url)}{' '}
                  <Button variant="ghost" onClick={() => void writeClipboard(l.url)}>
                    {m.copyLink}
                  </Button>
                </div>
              ))}
            </Banner>
          ))}
        <div style={{ padding: '0 12px' }}>
          <MetricStrip
            items={[
              { label: m.summary.state, value: stateWord(view.state), tone: instanceStateTone(view.state) },
              { label: m.summary.type, value: view.instanceType ?? '—' },
              { label: m.summary.az, value: view.availabilityZone ?? '—' },
              { label: m.summary.privateIp, value: view.privateIp ?? '—' },
              { label: m.summary.publicIp, value: view.publicIp ?? '—', tone: view.publicIp ? undefined : 'muted' },
              typeof view.launchTime === 'number'
                ? running
                  ? { label: m.summary.up, value: formatDuration(view.launchTime, Date.now()) }
                  : { label: m.summary.launched, value: relativeTime(view.launchTime) }
                : { label: m.summary.launched, value: '—' },
              { label: m.summary.checks, value: checks ? m.checksPassed(checks.passed, checks.total) : '—', tone: checks?.tone },
            ]}
          />
        </div>
        <div className="ec2__tabs" role="tablist" aria-label={name}>
          {TABS.map((t) => (
            <button key={t} type="button" role="tab" className="ec2__tab" aria-selected={tab === t} onClick={() => setTab(t)}>
              {t === 'storage' && detail ? `${m.tabs.storage} (${(detail.volumes ?? []).length})` : m.tabs[t]}
            </button>
          ))}
        </div>
        <div role="tabpanel" aria-label={m.tabs[tab]}>
          {describeError && <div style={{ padding: 12 }}><Notice>{describeError}</Notice></div>}
          {!detail && describing && <LoadingLine label={m.describing} />}
          {detail && tab === 'overview' && <OverviewTab detail={detail} />}
          {detail && tab === 'monitoring' && <MonitoringTab profile={profile} region={answeredRegion} detail={detail} reloadKey={tabReload} />}
          {detail && tab === 'networking' && <NetworkingTab detail={detail} />}
          {detail && tab === 'storage' && <StorageTab detail={detail} />}
          {detail && tab === 'status' && <StatusTab detail={detail} />}
          {detail && tab === 'console' && <ConsoleTab profile={profile} region={answeredRegion} instance={detail.id} reloadKey={tabReload} />}
        </div>
      </>
    );
  }

  return (
    <div className="workspace ec2" data-workspace="ec2">
      <SplitPane
        leftCollapsed={leftCollapsed}
        leftPaneId="ec2-instances"
        left={
      <div className="ec2__list">
        <ListPane
          profile={profile}
          region={answeredRegion}
          instances={instances}
          shown={shown}
          truncated={list?.truncated ?? false}
          loading={listLoading}
          error={listError}
          filter={filter}
          text={text}
          selected={selected?.id ?? null}
          onText={setText}
          onFilter={setFilter}
          onRefresh={() => void loadList(true)}
          onSelect={select}
        />
      </div>
        }
      >
        <div className="ec2__main">{main}</div>
      </SplitPane>
    </div>
  );
}

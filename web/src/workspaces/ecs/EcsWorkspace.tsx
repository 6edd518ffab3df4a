import { ChevronDown, ChevronRight } from 'lucide-react';
import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import { errorText } from '../../commands/errorText';
import { invalidate } from '../../commands/cache';
import CopyTitle from '../../controls/CopyTitle';
import RefreshControl, { useAutoRefresh } from '../../controls/RefreshControl';
import { SplitPane } from '../../components/SplitPane';
import { ServiceIcon } from '../../frame/icons';
import { useWorkspaceActive, type WorkspaceProps } from '../../frame/workspaceContext';
import { formatDuration, relativeTime } from '../../lib/format';
import { useLatestRequest } from '../../lib/useLatestRequest';
import { useDeniedText } from '../../permissions';
import { Banner, Button, ConfirmStrip, DropdownMenu, EmptyState, LoadingLine, MenuItem, MetricStrip, Notice, SearchField, Select, StatusChip, VirtualList } from '../../kit';
import { ecs } from './commands';
import {
  ecsTimers,
  familyOf,
  filterClusters,
  followVerdict,
  primaryDeployment,
  clusterServiceCount,
  servicesShown,
  shortTaskDefinition,
  taskColumns,
  taskExitCode,
  type Cluster,
  type ClusterList,
  type ServiceDetail,
  type ServiceList,
  type ServiceMetrics,
  type ServiceSummary,
  type Task,
  type TaskColumn,
  type TaskDefinition,
} from './ecsModel';
import { eventTone, serviceLabel, serviceTone, statusInWords } from './format';
import { m } from './messages';
import { DefinitionView } from './DefinitionView';
import { ServiceNetworkTab } from './ServiceNetworkTab';
import { ServiceOverview } from './ServiceOverview';
import { TaskDefinitionEditor, type SaveOutcome } from './TaskDefinitionEditor';
import { TaskPanel } from './TaskPanel';
import { useScrollCue } from '../../lib/useScrollCue';
import './ecs.css';
import { visibleLines } from '../../lib/visibleText';

type ServiceTab = 'overview' | 'tasks' | 'events' | 'taskDefinition' | 'network';
type ClusterTab = 'services' | 'tasks';
type Deploy = { kind: 'force' } | { kind: 'revision'; arn: string };
interface NoticeEntry {
  tone: 'info' | 'error';
  text: string;
  busy?: boolean;
}

type LoadState<T> = { value: T | null; loading: boolean; error: string | null };
const idle = <T,>(): LoadState<T> => ({ value: null, loading: false, error: null });

/** A row of the cluster tree: a cluster, one of its services, or a line under a cluster. */
type TreeRow = { kind: 'cluster'; cluster: Cluster } | { kind: 'service'; cluster: Cluster; service: ServiceSummary } | { kind: 'note'; key: string; text: string; error: boolean };
const TREE_ROW_HEIGHT = 30;
const treeRowKey = (r: TreeRow) => (r.kind === 'cluster' ? r.cluster.arn : r.kind === 'service' ? r.service.arn : r.key);

export default function EcsWorkspace({ profile, region = '', leftCollapsed, onContextChange, open, onOpenLogs }: WorkspaceProps & {
  onOpenLogs?: (profile: string, region: string, group: string, stream?: string) => void;
}) {
  const active = useWorkspaceActive();
  const [clusters, setClusters] = useState<LoadState<ClusterList>>(idle);
  const [services, setServices] = useState<Map<string, LoadState<ServiceList>>>(new Map());
  const [expanded, setExpanded] = useState<Set<string>>(new Set());
  const [filter, setFilter] = useState('');
  const [cluster, setCluster] = useState<Cluster | null>(null);
  const [service, setService] = useState<ServiceSummary | null>(null);
  const [detail, setDetail] = useState<LoadState<ServiceDetail>>(idle);
  const [metrics, setMetrics] = useState<LoadState<ServiceMetrics>>(idle);
  const [hours, setHours] = useState(3);
  const [tab, setTab] = useState<ServiceTab>('overview');
  const [clusterTab, setClusterTab] = useState<ClusterTab>('services');
  const [taskStatus, setTaskStatus] = useState<'RUNNING' | 'STOPPED'>('RUNNING');
  const [tasks, setTasks] = useState<LoadState<{ tasks: Task[]; truncated: boolean }>>(idle);
  const [selectedTask, setSelectedTask] = useState<Task | null>(null);
  const [definitions, setDefinitions] = useState<Map<string, LoadState<TaskDefinition>>>(new Map());
  const [deploy, setDeploy] = useState<Deploy | null>(null);
  const [choosing, setChoosing] = useState(false);
  const [revisions, setRevisions] = useState<{ arn: string; revision: number | null }[]>([]);
  const [deploying, setDeploying] = useState(false);
  // A role known to be refused ecs:UpdateService cannot deploy; the button says why.
  const deployDenied = useDeniedText('ecs:UpdateService');
  const [following, setFollowing] = useState<number | null>(null);
  const [notice, setNotice] = useState<NoticeEntry | null>(null);
  const [editing, setEditing] = useState(false);
  const [eventFilter, setEventFilter] = useState('');
  const [warningsOnly, setWarningsOnly] = useState(false);
  const scope = `${profile}|${region}`;
  const scopeRef = useRef(scope);
  scopeRef.current = scope;
  const clusterRequests = useLatestRequest();
  const detailRequests = useLatestRequest();
  const metricRequests = useLatestRequest();
  const taskRequests = useLatestRequest();
  const answered = clusters.value?.region || region;

  // Each task definition is read once per cluster list; a failed read may be retried later.
  const requestedDefinitions = useRef(new Set<string>());
  const loadDefinition = useCallback(
    (arn: string | null) => {
      if (!arn || requestedDefinitions.current.has(arn)) return;
      requestedDefinitions.current.add(arn);
      const at = scopeRef.current;
      setDefinitions((map) => new Map(map).set(arn, { value: null, loading: true, error: null }));
      ecs
        .getTaskDefinition(profile, answered, arn)
        .then((d) => at === scopeRef.current && setDefinitions((now) => new Map(now).set(arn, { value: d as TaskDefinition, loading: false, error: null })))
        .catch((e) => {
          if (at !== scopeRef.current) return;
          requestedDefinitions.current.delete(arn);
          setDefinitions((now) => new Map(now).set(arn, { value: null, loading: false, error: errorText(e, m.taskDefinitionFailed) }));
        });
    },
    [profile, answered],
  );

  const loadServices = useCallback(
    async (c: Cluster, force: boolean) => {
      setServices((map) => new Map(map).set(c.arn, { value: map.get(c.arn)?.value ?? null, loading: true, error: null }));
      try {
        const list = (await ecs.listServices(profile, answered, c.arn, force)) as ServiceList;
        setServices((map) => new Map(map).set(c.arn, { value: list, loading: false, error: null }));
      } catch (e) {
        setServices((map) => new Map(map).set(c.arn, { value: null, loading: false, error: errorText(e, m.listServicesFailed) }));
      }
    },
    [profile, answered],
  );

  const selectCluster = useCallback(
    (c: Cluster, list?: ClusterList) => {
      setCluster(c);
      setService(null);
      setSelectedTask(null);
      setEditing(false);
      setExpanded((s) => new Set(s).add(c.arn));
      setTasks(idle());
      onContextChange({ resource: c.name, region: list?.region ?? answered });
      setServices((map) => {
        if (!map.get(c.arn)?.value) void loadServices(c, false);
        return map;
      });
    },
    [onContextChange, answered, loadServices],
  );

  const loadClusters = useCallback(
    async (force: boolean) => {
      if (!profile) return;
      const latest = clusterRequests.begin();
      setClusters((s) => ({ ...s, loading: true, error: null }));
      try {
        const list = (await ecs.listClusters(profile, region, force)) as ClusterList;
        if (!latest()) return;
        setClusters({ value: list, loading: false, error: null });
        onContextChange({ resource: m.context, region: list.region });
        if (list.clusters.length === 1) selectCluster(list.clusters[0], list);
      } catch (e) {
        if (latest()) setClusters({ value: null, loading: false, error: errorText(e, m.listClustersFailed) });
      }
    },
    [profile, region, onContextChange, selectCluster],
  );

  // A new scope clears everything and lists again.
  useEffect(() => {
    for (const r of [clusterRequests, detailRequests, metricRequests, taskRequests]) r.drop();
    setClusters(idle());
    setServices(new Map());
    setExpanded(new Set());
    setCluster(null);
    setService(null);
    setDetail(idle());
    setMetrics(idle());
    setTasks(idle());
    setSelectedTask(null);
    setDefinitions(new Map());
    requestedDefinitions.current.clear();
    setFollowing(null);
    setNotice(null);
    setEditing(false);
    if (profile) void loadClusters(false);
    else onContextChange(null);
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [scope]);

  const describe = useCallback(
    async (c: Cluster, s: ServiceSummary): Promise<ServiceDetail | null> => {
      const latest = detailRequests.begin();
      setDetail((d) => ({ ...d, loading: true, error: null }));
      try {
        const d = (await ecs.getService(profile, answered, c.arn, s.arn)) as ServiceDetail;
        if (!latest()) return null;
        setDetail({ value: d, loading: false, error: null });
        loadDefinition(d.taskDefinition);
        return d;
      } catch (e) {
        if (latest()) setDetail((d) => ({ ...d, loading: false, error: errorText(e, m.describeFailed) }));
        return null;
      }
    },
    [profile, answered, loadDefinition, detailRequests],
  );

  const loadMetrics = useCallback(
    async (c: Cluster, s: ServiceSummary, h: number) => {
      const latest = metricRequests.begin();
      setMetrics((x) => ({ ...x, loading: true, error: null }));
      try {
        const value = (await ecs.getServiceMetrics(profile, answered, c.name, s.name, h)) as ServiceMetrics;
        if (latest()) setMetrics({ value, loading: false, error: null });
      } catch (e) {
        if (latest()) setMetrics({ value: null, loading: false, error: errorText(e, m.metricsFailed) });
      }
    },
    [profile, answered, metricRequests],
  );

  const loadTasks = useCallback(
    async (c: Cluster, s: ServiceSummary | null, status: string) => {
      const latest = taskRequests.begin();
      setTasks((x) => ({ ...x, loading: true, error: null }));
      try {
        const value = (await ecs.listTasks(profile, answered, c.arn, s?.name ?? null, status, 100)) as { tasks: Task[]; truncated: boolean };
        if (latest()) setTasks({ value, loading: false, error: null });
      } catch (e) {
        if (latest()) setTasks({ value: null, loading: false, error: errorText(e, m.listTasksFailed) });
      }
    },
    [profile, answered, taskRequests],
  );

  const openService = (c: Cluster, s: ServiceSummary) => {
    setCluster(c);
    setService(s);
    setTab('overview');
    setTaskStatus('RUNNING');
    setSelectedTask(null);
    setEditing(false);
    setDeploy(null);
    setNotice(null);
    setDetail(idle());
    setTasks(idle());
    onContextChange({ resource: `${c.name} / ${s.name}`, region: answered });
    void describe(c, s);
    void loadMetrics(c, s, hours);
    void loadTasks(c, s, 'RUNNING');
  };

  // An open request ("{cluster}", "service|{cluster}|{service}" or
  // "task|{status}|{cluster}|{service}|{task}") is kept until it can be carried out.
  const handledOpen = useRef<number | null>(null);
  const pendingTask = useRef<{ nonce: number; status: 'RUNNING' | 'STOPPED'; arn: string } | null>(null);
  useEffect(() => {
    if (!open || handledOpen.current === open.nonce || !clusters.value) return;
    const parts = open.id.split('|');
    const kind = parts.length === 1 ? 'cluster' : parts[0];
    const clusterRef = kind === 'cluster' ? open.id : kind === 'service' ? parts[1] : parts[2];
    const c = clusters.value.clusters.find((x) => x.arn === clusterRef || x.name === clusterRef);
    if (!c) return;
    if (kind === 'cluster') {
      handledOpen.current = open.nonce;
      selectCluster(c);
      return;
    }
    const serviceRef = kind === 'service' ? parts[2] : parts[3];
    const listed = services.get(c.arn);
    if (!listed?.value) {
      if (!listed?.loading) selectCluster(c);
      return;
    }
    const svc = listed.value.services.find((x) => x.arn === serviceRef || x.name === serviceRef);
    handledOpen.current = open.nonce;
    if (!svc) return;
    openService(c, svc);
    if (kind === 'task') {
      const status = parts[1] === 'STOPPED' ? 'STOPPED' : 'RUNNING';
      pendingTask.current = { nonce: open.nonce, status, arn: parts[4] };
      setTab('tasks');
      if (status !== 'RUNNING') {
        setTaskStatus(status);
        void loadTasks(c, svc, status);
      }
    }
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [open, clusters.value, services]);

  // A requested task is selected once its list has loaded.
  useEffect(() => {
    const want = pendingTask.current;
    if (!want || !tasks.value || taskStatus !== want.status) return;
    const t = tasks.value.tasks.find((x) => x.arn === want.arn);
    pendingTask.current = null;
    if (t) {
      setSelectedTask(t);
      loadDefinition(t.taskDefinitionArn);
    }
  }, [tasks.value, taskStatus, loadDefinition]);

  // Following a rollout: describe every few seconds until it ends or time is up.
  useEffect(() => {
    if (following === null || !cluster || !service) return;
    const started = Date.now();
    const at = scopeRef.current;
    let stopped = false;
    let timer: ReturnType<typeof setTimeout> | null = null;
    const tick = async () => {
      const d = await describe(cluster, service);
      if (stopped || at !== scopeRef.current) return;
      if (d) {
        const verdict = followVerdict(d, Date.now() - started);
        if (verdict.kind === 'ended') {
          setNotice(verdict.state === 'COMPLETED' ? { tone: 'info', text: m.rolloutCompleted } : { tone: 'error', text: m.rolloutEnded(verdict.state) });
          setFollowing(null);
          void loadTasks(cluster, service, taskStatus);
          return;
        }
        if (verdict.kind === 'timeout') {
          setNotice({ tone: 'error', text: m.rolloutTimedOut });
          setFollowing(null);
          return;
        }
      }
      timer = setTimeout(tick, ecsTimers.followIntervalMs);
    };
    timer = setTimeout(tick, ecsTimers.followIntervalMs);
    return () => {
      stopped = true;
      if (timer) clearTimeout(timer);
    };
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [following]);

  const refreshAll = useCallback(async () => {
    if (!cluster || !service || detail.loading) return;
    await Promise.all([describe(cluster, service), metrics.loading ? null : loadMetrics(cluster, service, hours), tasks.loading ? null : loadTasks(cluster, service, taskStatus)]);
  }, [cluster, service, detail.loading, metrics.loading, tasks.loading, describe, loadMetrics, loadTasks, hours, taskStatus]);
  // The automatic refresh and the rollout follower never run together.
  const [interval, setIntervalValue] = useAutoRefresh('ecs', refreshAll, !!service && active && following === null);

  const startDeployment = async (choice: Deploy) => {
    if (!cluster || !service) return;
    setDeploy(null);
    setDeploying(true);
    try {
      const answer = (await ecs.updateService(profile, answered, cluster.arn, service.arn, choice.kind === 'revision' ? choice.arn : null)) as { taskDefinition: string };
      setNotice({ tone: 'info', text: m.deployStarted(shortTaskDefinition(answer.taskDefinition)), busy: true });
      setTab('overview');
      invalidate(['ecs-services', profile]);
      void describe(cluster, service);
      setFollowing(Date.now());
    } catch (e) {
      setNotice({ tone: 'error', text: errorText(e, m.deployFailed) });
    } finally {
      setDeploying(false);
    }
  };

  const chooseRevision = async () => {
    const current = detail.value?.taskDefinition ?? null;
    setChoosing(true);
    setRevisions(current ? [{ arn: current, revision: null }] : []);
    setDeploy(current ? { kind: 'revision', arn: current } : null);
    try {
      const list = (await ecs.listTaskDefinitionRevisions(profile, answered, familyOf(current))) as { arn: string; revision: number | null }[];
      if (list.length) setRevisions(list);
    } catch {
      // The current revision stays the only choice.
    }
  };

  const saved = (outcome: SaveOutcome) => {
    setEditing(false);
    const td = `${outcome.family}:${outcome.revision}`;
    if (outcome.deployError) {
      setNotice({ tone: 'error', text: m.editor.partial(outcome.family, outcome.revision, outcome.deployError) });
      setTab('taskDefinition');
    } else if (outcome.deployed) {
      setNotice({ tone: 'info', text: m.registeredAndDeploying(td), busy: true });
      setTab('overview');
      setFollowing(Date.now());
    } else {
      setNotice({ tone: 'info', text: m.registeredOnly(td) });
      setTab('taskDefinition');
    }
    if (cluster && service) void describe(cluster, service);
  };

  const list = clusters.value;
  const serviceLists = useMemo(() => {
    const out = new Map<string, ServiceSummary[]>();
    for (const [arn, s] of services) if (s.value) out.set(arn, s.value.services);
    return out;
  }, [services]);
  const shownClusters = useMemo(() => filterClusters(list?.clusters ?? [], serviceLists, filter), [list, serviceLists, filter]);
  // The tree as one flattened list: each cluster, and under an expanded one its services (or a
  // line saying why there are none), so the list draws only the rows in view.
  const treeRows = useMemo(() => {
    const rows: TreeRow[] = [];
    for (const c of shownClusters) {
      rows.push({ kind: 'cluster', cluster: c });
      if (!expanded.has(c.arn)) continue;
      const s = services.get(c.arn);
      const note = (what: string, text: string, error = false) => rows.push({ kind: 'note', key: `${c.arn}#${what}`, text, error });
      if (s?.loading && !s.value) note('loading', m.loadingServices);
      if (s?.error) note('error', s.error, true);
      const shown = s?.value ? servicesShown(c, s.value.services, filter) : [];
      if (s?.value && shown.length === 0) note('none', s.value.services.length ? m.noMatchingServices : m.noServicesInCluster);
      for (const x of shown) rows.push({ kind: 'service', cluster: c, service: x });
      if (s?.value?.truncated) note('truncated', m.servicesTruncated);
    }
    return rows;
  }, [shownClusters, expanded, services, filter]);

  const tree = (
    <div className="ecs__tree">
      <div className="ecs__tree-head">
        <strong>{m.clusters}</strong>
        <span className="spacer" />
        <Button onClick={() => void loadClusters(true)} disabled={!profile} isLoading={clusters.loading}>
          {m.refreshClusters}
        </Button>
      </div>
      <SearchField label={m.filter} value={filter} onChange={setFilter} placeholder={m.filter} />
      {clusters.loading && !list && <LoadingLine label={m.loadingClusters} />}
      {clusters.error && <Notice>{clusters.error}</Notice>}
      {!profile && <div className="ecs__muted ecs__pad">{m.chooseProfile}</div>}
      {list && shownClusters.length === 0 && <div className="ecs__muted ecs__pad">{list.clusters.length ? m.noMatchingClusters : m.noClusters}</div>}
      <VirtualList
        role="tree"
        items={treeRows}
        itemKey={treeRowKey}
        label={m.clusters}
        rowHeight={TREE_ROW_HEIGHT}
        className="ecs__clusters"
        itemClassName="ecs__tree-row"
        selected={service ? service.arn : cluster ? cluster.arn : null}
        itemProps={(r) =>
          r.kind === 'cluster'
            ? { 'aria-level': 1, 'aria-expanded': expanded.has(r.cluster.arn) }
            : { 'aria-level': 2, ...(r.kind === 'note' ? { 'aria-disabled': true } : {}) }
        }
        onOpen={(r) => {
          if (r.kind === 'cluster') {
            const c = r.cluster;
            if (cluster?.arn === c.arn && !service) setExpanded((x) => (x.has(c.arn) ? new Set([...x].filter((a) => a !== c.arn)) : new Set(x).add(c.arn)));
            else selectCluster(c);
          } else if (r.kind === 'service') openService(r.cluster, r.service);
        }}
        renderItem={(r) => {
          if (r.kind === 'note') return <span className={r.error ? 'ecs__pad ecs__note' : 'ecs__muted ecs__pad ecs__note'}>{r.error ? <Notice>{r.text}</Notice> : r.text}</span>;
          if (r.kind === 'service') {
            const x = r.service;
            return (
              <span className="ecs__service">
                <StatusChip tone={serviceTone({ ...x, runningCount: x.running, desiredCount: x.desired })}>{serviceLabel({ ...x, runningCount: x.running, desiredCount: x.desired })}</StatusChip>
                <span className="ecs__name">{x.name}</span>
                <span className={x.running < x.desired ? 'ecs__warn' : 'ecs__sub'} title={m.runningTitle(x.running, x.desired, x.pending)}>
                  {x.running}/{x.desired}
                </span>
              </span>
            );
          }
          const c = r.cluster;
          return (
            <span className="ecs__cluster">
              {expanded.has(c.arn) ? <ChevronDown size={12} aria-hidden /> : <ChevronRight size={12} aria-hidden />}
              <span className="ecs__name">{c.name}</span>
              {(c.containerInsights === 'enabled' || c.containerInsights === 'enhanced') && (
                <span className="ecs__tag" title={m.insights(c.containerInsights)}>
                  CI
                </span>
              )}
              {c.status !== 'ACTIVE' && <StatusChip tone="muted">{c.status}</StatusChip>}
              <span className="ecs__sub">{m.clusterLine({ ...c, activeServices: clusterServiceCount(c, services.get(c.arn)?.value) })}</span>
            </span>
          );
        }}
      />
    </div>
  );

  let main;
  if (!profile) {
    main = <EmptyState icon={<ServiceIcon id="ecs" />} title={m.inspectTitle} description={m.selectProfile} />;
  } else if (!cluster) {
    main = <EmptyState icon={<ServiceIcon id="ecs" />} title={m.inspectTitle} description={m.inspectBody} />;
  } else if (service && editing && detail.value?.taskDefinition) {
    main = (
      <TaskDefinitionEditor
        profile={profile}
        region={answered}
        taskDefinition={detail.value.taskDefinition}
        cluster={cluster.arn}
        service={service.arn}
        clusterName={cluster.name}
        serviceName={service.name}
        onClose={() => setEditing(false)}
        onSaved={saved}
      />
    );
  } else if (service) {
    const d = detail.value;
    const primary = primaryDeployment(d);
    const definition = d?.taskDefinition ? definitions.get(d.taskDefinition) ?? null : null;
    const logGroups = [...new Map((definition?.value?.containers ?? []).filter((c) => c.awslogs).map((c) => [`${c.awslogs!.group}|${c.awslogs!.region ?? ''}`, c])).values()];
    const tone = d ? serviceTone({ ...d, rolloutState: primary?.rolloutState ?? null, runningCount: d.running, desiredCount: d.desired }) : 'neutral';
    const running = d?.running ?? service.running;
    const events = (d?.events ?? []).filter((e) => (!warningsOnly || eventTone(e.message) === 'warning') && e.message.toLowerCase().includes(eventFilter.toLowerCase()));
    const warningCount = (d?.events ?? []).filter((e) => eventTone(e.message) === 'warning').length;
    const taskDefinitionShort = shortTaskDefinition(d?.taskDefinition ?? service.taskDefinition);
    main = (
      <>
        <div className="ecs__head">
          <CopyTitle value={service.name} copies={[{ label: 'ARN', value: service.arn }]} />
          {d && tone !== 'success' && <StatusChip tone={tone}>{serviceLabel({ ...d, rolloutState: primary?.rolloutState ?? null, runningCount: d.running, desiredCount: d.desired })}</StatusChip>}
          <span className="ecs__muted">
            {taskDefinitionShort}
            {m.inCluster(cluster.name)}
          </span>
          <span className="spacer" />
          <Button onClick={() => setEditing(true)} disabled={!d?.taskDefinition}>
            {m.editTaskDefinition}
          </Button>
          <DropdownMenu
            label={m.deploy}
            trigger={
              <Button disabled={!d || deploying || following !== null || !!deployDenied} title={deployDenied ?? undefined}>
                {m.deploy} <ChevronDown size={13} aria-hidden />
              </Button>
            }
          >
            <MenuItem onSelect={() => setDeploy({ kind: 'force' })}>{m.forceDeployment}</MenuItem>
            <MenuItem onSelect={() => void chooseRevision()}>{m.deployRevision}</MenuItem>
          </DropdownMenu>
          {logGroups.length === 1 && onOpenLogs && (
            <Button title={m.openLogsTitle(logGroups[0].awslogs!.group)} onClick={() => onOpenLogs(profile, logGroups[0].awslogs!.region || answered, logGroups[0].awslogs!.group)}>
              {m.openLogs}
            </Button>
          )}
          {logGroups.length > 1 && onOpenLogs && (
            <DropdownMenu
              label={m.openLogs}
              trigger={
                <Button>
                  {m.openLogs} <ChevronDown size={13} aria-hidden />
                </Button>
              }
            >
              {logGroups.map((c) => (
                <MenuItem key={`${c.awslogs!.group}|${c.awslogs!.region ?? ''}`} onSelect={() => onOpenLogs(profile, c.awslogs!.region || answered, c.awslogs!.group)}>
                  {`${c.name} · ${c.awslogs!.group}`}
                </MenuItem>
              ))}
            </DropdownMenu>
          )}
          <RefreshControl label={m.refresh} onRefresh={() => void refreshAll()} busy={detail.loading} interval={interval} onIntervalChange={setIntervalValue} scopeHint={m.refreshHint} />
        </div>
        {deploy && (
          <ConfirmStrip label={m.confirmDeployment} confirmLabel={m.deployNow} busy={deploying} onCancel={() => { setDeploy(null); setChoosing(false); }} onConfirm={() => { setChoosing(false); void startDeployment(deploy); }}>
            {choosing && deploy.kind === 'revision' && (
              <Select
                label={m.revision}
                value={deploy.arn}
                options={revisions.map((r) => ({ value: r.arn, label: `${shortTaskDefinition(r.arn)}${r.arn === d?.taskDefinition ? ` (${m.current})` : ''}` }))}
                onChange={(arn) => setDeploy({ kind: 'revision', arn })}
              />
            )}
            {deploy.kind === 'force' ? m.confirmForce(taskDefinitionShort, service.name, cluster.name) : m.confirmRevision(shortTaskDefinition(deploy.arn), service.name, cluster.name)}
            {m.confirmScope(profile, answered, running)}
          </ConfirmStrip>
        )}
        {notice && (
          <Banner tone={notice.tone} busy={notice.busy && following !== null} onDismiss={following !== null && notice.busy ? undefined : () => setNotice(null)}>
            {notice.text}
          </Banner>
        )}
        <div className="ecs__pad">
          <MetricStrip
            items={[
              { label: m.summary.running, value: String(running), tone: d && d.running < d.desired ? 'warning' : undefined },
              { label: m.summary.desired, value: String(d?.desired ?? service.desired) },
              { label: m.summary.pending, value: String(d?.pending ?? service.pending) },
              { label: m.summary.failed, value: String(primary?.failed ?? 0) },
              d?.capacityProviders.length ? { label: m.summary.provider, value: d.capacityProviders.join(', ') } : { label: m.summary.launchType, value: d?.launchType ?? '—' },
              { label: m.summary.platform, value: d?.platformVersion ? `${d.platformVersion}${d.platformFamily ? ` · ${d.platformFamily}` : ''}` : '—' },
              { label: m.summary.rollout, value: statusInWords(primary?.rolloutState) },
              { label: m.summary.deployments, value: String(d?.deployments.length ?? service.deployments) },
            ]}
          />
        </div>
        <div className="ecs__tabs" role="tablist" aria-label={service.name}>
          {(['overview', 'tasks', 'events', 'taskDefinition', 'network'] as ServiceTab[]).map((t) => (
            <button key={t} type="button" role="tab" className="ecs__tab" aria-selected={tab === t} onClick={() => setTab(t)}>
              {m.serviceTabs[t]}
              {t === 'tasks' ? ` (${taskStatus === 'RUNNING' && tasks.value ? tasks.value.tasks.length : running})` : ''}
              {t === 'events' && d ? ` (${warningCount ? `${warningCount} warn` : d.events.length})` : ''}
            </button>
          ))}
        </div>
        <div role="tabpanel" aria-label={m.serviceTabs[tab]} className="ecs__panel">
          {detail.error && <Notice>{detail.error}</Notice>}
          {!d && detail.loading && <LoadingLine label={m.describing} />}
          {d && tab === 'overview' && (
            <ServiceOverview
              detail={d}
              metrics={metrics.value}
              metricsError={metrics.error}
              hours={hours}
              onHours={(h) => {
                setHours(h);
                void loadMetrics(cluster, service, h);
              }}
              insights={cluster.containerInsights === 'enabled' || cluster.containerInsights === 'enhanced'}
              onAllEvents={() => setTab('events')}
            />
          )}
          {tab === 'tasks' && (
            <TaskTable
              tasks={tasks}
              status={taskStatus}
              onStatus={(s) => {
                setTaskStatus(s);
                setSelectedTask(null);
                void loadTasks(cluster, service, s);
              }}
              onRefresh={() => void loadTasks(cluster, service, taskStatus)}
              selected={selectedTask?.arn ?? null}
              onSelect={(t) => {
                setSelectedTask(t);
                loadDefinition(t.taskDefinitionArn);
              }}
            />
          )}
          {d && tab === 'events' && (
            <>
              <div className="ecs__row">
                <SearchField label={m.filterEvents} value={eventFilter} onChange={setEventFilter} placeholder={m.filterEvents} />
                <label className="ecs__check">
                  <input type="checkbox" checked={warningsOnly} onChange={(e) => setWarningsOnly(e.target.checked)} /> {m.warningsOnly(warningCount)}
                </label>
                <span className="ecs__muted">{m.latestEvents(d.events.length)}</span>
              </div>
              {events.length === 0 ? (
                <div className="ecs__muted">{d.events.length ? m.noMatchingEvents : m.noEvents}</div>
              ) : (
                <ul className="ecs__events" aria-label={m.serviceTabs.events}>
                  {events.map((e) => (
                    <li key={e.id} className={`ecs__event ecs__event--${eventTone(e.message)}`}>
                      <span className="ecs__muted">{e.createdAt ? relativeTime(e.createdAt) : '—'}</span> {visibleLines(e.message)}
                    </li>
                  ))}
                </ul>
              )}
            </>
          )}
          {d && tab === 'taskDefinition' && <DefinitionView state={definition} />}
          {tab === 'network' && profile && <ServiceNetworkTab profile={profile} region={answered} cluster={cluster.arn} service={service.name} />}
        </div>
      </>
    );
  } else {
    const s = services.get(cluster.arn);
    main = (
      <>
        <div className="ecs__head">
          <CopyTitle value={cluster.name} copies={[{ label: 'ARN', value: cluster.arn }]} />
          {cluster.status !== 'ACTIVE' && <StatusChip tone="muted">{cluster.status}</StatusChip>}
          <span className="mono ecs__muted">{cluster.arn}</span>
          <span className="spacer" />
          <Button onClick={() => void loadServices(cluster, true)}>{m.refreshServices}</Button>
        </div>
        <div className="ecs__pad">
          <MetricStrip
            items={[
              { label: m.clusterSummary.services, value: String(clusterServiceCount(cluster, s?.value)) },
              { label: m.clusterSummary.tasks, value: `${cluster.runningTasks} / ${cluster.pendingTasks}` },
              { label: m.clusterSummary.instances, value: String(cluster.registeredInstances) },
              { label: m.clusterSummary.insights, value: cluster.containerInsights ?? '—' },
              { label: m.clusterSummary.providers, value: cluster.capacityProviders.join(', ') || '—' },
            ]}
          />
        </div>
        <div className="ecs__tabs" role="tablist" aria-label={cluster.name}>
          {(['services', 'tasks'] as ClusterTab[]).map((t) => (
            <button
              key={t}
              type="button"
              role="tab"
              className="ecs__tab"
              aria-selected={clusterTab === t}
              onClick={() => {
                setClusterTab(t);
                if (t === 'tasks' && !tasks.value && !tasks.loading) void loadTasks(cluster, null, taskStatus);
              }}
            >
              {m.clusterTabs[t]} ({t === 'services' ? clusterServiceCount(cluster, s?.value) : cluster.runningTasks})
            </button>
          ))}
        </div>
        <div className="ecs__panel" role="tabpanel" aria-label={m.clusterTabs[clusterTab]}>
          {clusterTab === 'tasks' ? (
            <TaskTable
              tasks={tasks}
              status={taskStatus}
              wholeCluster
              onStatus={(x) => {
                setTaskStatus(x);
                setSelectedTask(null);
                void loadTasks(cluster, null, x);
              }}
              onRefresh={() => void loadTasks(cluster, null, taskStatus)}
              selected={selectedTask?.arn ?? null}
              onSelect={(t) => {
                setSelectedTask(t);
                loadDefinition(t.taskDefinitionArn);
              }}
            />
          ) : s?.value && s.value.services.length === 0 ? (
            <EmptyState title={m.noServices} description={m.noServicesBody} />
          ) : (
            <table className="ecs__table" aria-label={m.clusterTabs.services}>
              <thead>
                <tr>
                  {m.serviceColumns.map((c) => (
                    <th key={c}>{c}</th>
                  ))}
                </tr>
              </thead>
              <tbody>
                {(s?.value?.services ?? []).map((x) => {
                  const like = { ...x, runningCount: x.running, desiredCount: x.desired };
                  return (
                    <tr key={x.arn}>
                      <td>
                        <button type="button" className="ecs__link" onClick={() => openService(cluster, x)}>
                          {x.name}
                        </button>
                      </td>
                      <td>{serviceTone(like) !== 'success' && <StatusChip tone={serviceTone(like)}>{serviceLabel(like)}</StatusChip>}</td>
                      <td>
                        {x.running}/{x.desired}
                      </td>
                      <td>{x.pending}</td>
                      <td>{x.capacityProviders.join(', ') || x.launchType || '—'}</td>
                      <td className="mono">{shortTaskDefinition(x.taskDefinition)}</td>
                    </tr>
                  );
                })}
              </tbody>
            </table>
          )}
        </div>
      </>
    );
  }

  const taskDefinitionState = selectedTask?.taskDefinitionArn ? definitions.get(selectedTask.taskDefinitionArn) : undefined;
  return (
    <div className="workspace ecs" data-workspace="ecs">
      <SplitPane
        leftCollapsed={leftCollapsed}
        leftPaneId="ecs-clusters"
        left={tree}
        rightPaneId="ecs-task"
        rightDefaultWidth={420}
        right={
          selectedTask && !editing ? (
            <TaskPanel
              task={selectedTask}
              definition={taskDefinitionState?.value ?? null}
              definitionError={taskDefinitionState?.error ?? null}
              profile={profile}
              region={answered}
              onClose={() => setSelectedTask(null)}
              onOpenLogs={onOpenLogs}
            />
          ) : undefined
        }
      >
        <div className="ecs__body">
          <div className="ecs__main">{main}</div>
        </div>
      </SplitPane>
    </div>
  );
}

function TaskTable({ tasks, status, wholeCluster = false, onStatus, onRefresh, selected, onSelect }: {
  tasks: LoadState<{ tasks: Task[]; truncated: boolean }>;
  status: 'RUNNING' | 'STOPPED';
  wholeCluster?: boolean;
  onStatus: (s: 'RUNNING' | 'STOPPED') => void;
  onRefresh: () => void;
  selected: string | null;
  onSelect: (t: Task) => void;
}) {
  const [text, setText] = useState('');
  const [scrollRef, cue] = useScrollCue<HTMLDivElement>();
  const columns = taskColumns(status, wholeCluster);
  const now = Date.now();
  const needle = text.trim().toLowerCase();
  const rows = (tasks.value?.tasks ?? []).filter(
    (t) =>
      !needle ||
      [t.id, t.privateIp, t.availabilityZone, t.stoppedReason, t.group, t.startedBy, t.taskDefinitionArn, ...t.containers.map((c) => c.name)].some((v) => v?.toLowerCase().includes(needle)),
  );
  return (
    <>
      <div className="ecs__row">
        <Select
          label={m.taskStatus}
          value={status}
          options={[
            { value: 'RUNNING', label: m.running },
            { value: 'STOPPED', label: m.stopped },
          ]}
          onChange={(v) => onStatus(v as 'RUNNING' | 'STOPPED')}
        />
        <SearchField label={m.filterTasks} value={text} onChange={setText} placeholder={m.filterTasks} />
        <span className="ecs__muted">
          {status === 'RUNNING' ? m.runningHeading : m.stoppedHeading}
          {tasks.value?.truncated ? m.firstHundred : ''}
        </span>
        <Button onClick={onRefresh}>{m.refreshTasks}</Button>
      </div>
      {tasks.loading && !tasks.value && <LoadingLine label={m.loadingTasks} />}
      {tasks.error && <Notice>{tasks.error}</Notice>}
      {tasks.value && tasks.value.tasks.length === 0 && (
        <EmptyState title={status === 'RUNNING' ? m.noRunning : m.noStopped} description={status === 'RUNNING' ? (wholeCluster ? m.noRunningCluster : m.noRunningService) : m.noStoppedBody} />
      )}
      {rows.length > 0 && (
        <div className="ecs__table-box" data-more-left={cue.left || undefined} data-more-right={cue.right || undefined}>
        <div className="ecs__table-scroll" ref={scrollRef} tabIndex={0} role="region" aria-label={m.serviceTabs.tasks}>
        <table className="ecs__table ecs__tasks" aria-label={m.serviceTabs.tasks}>
          <thead>
            <tr>
              {columns.map((c) => (
                <th key={c}>{m.taskColumns[c]}</th>
              ))}
            </tr>
          </thead>
          <tbody>
            {rows.map((t) => (
              <tr key={t.arn} aria-selected={selected === t.arn} className="ecs__task-row" onClick={() => onSelect(t)}>
                {columns.map((c) => (
                  <td key={c} className={MONO_COLUMNS.has(c) ? 'mono' : c === 'stoppedReason' ? 'ecs__reason' : c === 'stopCode' ? 'ecs__stop-code' : undefined} title={cellTitle(t, c)}>
                    {taskCell(t, c, now)}
                  </td>
                ))}
              </tr>
            ))}
          </tbody>
        </table>
        </div>
        </div>
      )}
    </>
  );
}

/** The whole text behind a cell that shows less of it: the reason, the code as ECS names it, the task ARN. */
function cellTitle(t: Task, column: TaskColumn): string | undefined {
  if (column === 'stoppedReason') return t.stoppedReason ?? undefined;
  if (column === 'stopCode') return t.stopCode ?? undefined;
  if (column === 'task') return t.arn;
  return undefined;
}

const MONO_COLUMNS = new Set<TaskColumn>(['task', 'revision', 'taskDefinition', 'privateIp', 'exit']);

function taskCell(t: Task, column: TaskColumn, now: number): string {
  switch (column) {
    case 'task':
      return t.id.slice(0, 8);
    case 'lastStatus':
      return statusInWords(t.lastStatus) + (t.desiredStatus && t.desiredStatus !== t.lastStatus ? ` → ${statusInWords(t.desiredStatus)}` : '');
    case 'startedBy':
      return t.group?.startsWith('service:') ? t.group.slice(8) : t.startedBy ?? 'Standalone';
    case 'revision':
      return t.revision === null || t.revision === undefined ? '—' : String(t.revision);
    case 'taskDefinition':
      return shortTaskDefinition(t.taskDefinitionArn);
    case 'health':
      return t.healthStatus ? statusInWords(t.healthStatus) : '—';
    case 'started':
      return relativeTime(t.startedAt, now);
    case 'uptime':
      return formatDuration(t.startedAt, now);
    case 'stopped':
      return relativeTime(t.stoppedAt, now);
    case 'exit':
      return taskExitCode(t);
    case 'stopCode':
      return t.stopCode ? statusInWords(t.stopCode) : '—';
    case 'stoppedReason':
      return t.stoppedReason ?? '—';
    case 'ranFor':
      return formatDuration(t.startedAt ?? t.createdAt, t.stoppedAt);
    case 'zone':
      return t.availabilityZone ?? '—';
    case 'privateIp':
      return t.privateIp ?? '—';
    case 'size':
      return `${t.cpu ?? '—'} · ${t.memory ?? '—'}`;
  }
}

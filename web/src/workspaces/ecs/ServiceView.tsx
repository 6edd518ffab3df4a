import { ChevronDown } from 'lucide-react';
import CopyTitle from '../../controls/CopyTitle';
import RefreshControl from '../../controls/RefreshControl';
import { Banner, Button, ConfirmStrip, DropdownMenu, LoadingLine, MenuItem, MetricStrip, Notice, SearchField, Select, StatusChip } from '../../kit';
import { relativeTime } from '../../lib/format';
import { visibleLines } from '../../lib/visibleText';
import { countText, fewerThanDesired, primaryDeployment, shortTaskDefinition, type Cluster, type ServiceSummary, type ServiceTab } from './ecsModel';
import { eventTone, serviceLabel, serviceTone, statusInWords } from './format';
import { m } from './messages';
import { DefinitionView } from './DefinitionView';
import { ServiceNetworkTab } from './ServiceNetworkTab';
import { ServiceOverview } from './ServiceOverview';
import { TaskTable } from './TaskTable';
import type { EcsResources } from './useEcsResources';
import type { EcsSelection } from './useEcsSelection';
import type { Rollout } from './useRollout';

// The open service: its head with deploy and log actions, the deployment confirmation and notice,
// its figures, and the overview, tasks, events, task definition and network tabs.

export function ServiceView({ profile, cluster, service, res, sel, rollout, refresh, onOpenLogs }: {
  profile: string;
  cluster: Cluster;
  service: ServiceSummary;
  res: EcsResources;
  sel: EcsSelection;
  rollout: Rollout;
  refresh: { run: () => void; interval: number; onIntervalChange: (seconds: number) => void };
  onOpenLogs?: (profile: string, region: string, group: string, stream?: string) => void;
}) {
  const { answered, detail, metrics, tasks, definitions, loadMetrics, loadTasks, loadDefinition } = res;
  const { tab, setTab, taskStatus, setTaskStatus, selectedTask, setSelectedTask, hours, setHours, eventFilter, setEventFilter, warningsOnly, setWarningsOnly, setEditing } = sel;
  const { deploy, setDeploy, choosing, revisions, deploying, deployDenied, following, notice, setNotice, chooseRevision } = rollout;
  const d = detail.value;
  const primary = primaryDeployment(d);
  const definition = d?.taskDefinition ? definitions.get(d.taskDefinition) ?? null : null;
  const logGroups = [...new Map((definition?.value?.containers ?? []).filter((c) => c.awslogs).map((c) => [`${c.awslogs!.group}|${c.awslogs!.region ?? ''}`, c])).values()];
  const tone = d ? serviceTone({ ...d, rolloutState: primary?.rolloutState ?? null, runningCount: d.running, desiredCount: d.desired }) : 'neutral';
  const running = d ? d.running : service.running;
  const events = (d?.events ?? []).filter((e) => (!warningsOnly || eventTone(e.message) === 'warning') && e.message.toLowerCase().includes(eventFilter.toLowerCase()));
  const warningCount = (d?.events ?? []).filter((e) => eventTone(e.message) === 'warning').length;
  const taskDefinitionShort = shortTaskDefinition(d?.taskDefinition ?? service.taskDefinition);
  return (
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
        <RefreshControl label={m.refresh} onRefresh={refresh.run} busy={detail.loading} interval={refresh.interval} onIntervalChange={refresh.onIntervalChange} scopeHint={m.refreshHint} />
      </div>
      {deploy && (
        <ConfirmStrip label={m.confirmDeployment} confirmLabel={m.deployNow} busy={deploying} onCancel={rollout.cancel} onConfirm={() => rollout.confirm(deploy)}>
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
            { label: m.summary.running, value: countText(running), tone: d && fewerThanDesired(d.running, d.desired) ? 'warning' : undefined },
            { label: m.summary.desired, value: countText(d ? d.desired : service.desired) },
            { label: m.summary.pending, value: countText(d ? d.pending : service.pending) },
            { label: m.summary.failed, value: countText(primary ? primary.failed : 0) },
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
            metricsLoading={metrics.loading}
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
}

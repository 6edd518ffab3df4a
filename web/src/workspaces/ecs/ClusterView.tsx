import CopyTitle from '../../controls/CopyTitle';
import { useScrollCue } from '../../lib/useScrollCue';
import { Button, ColumnList, EmptyState, MetricStrip, StatusChip, type ListColumn } from '../../kit';
import { clusterServiceCount, countText, shortTaskDefinition, type Cluster, type ClusterTab, type ServiceSummary } from './ecsModel';
import { serviceLabel, serviceTone } from './format';
import { m } from './messages';
import { TaskTable } from './TaskTable';
import type { EcsResources } from './useEcsResources';
import type { EcsSelection } from './useEcsSelection';

// The open cluster: its head and figures, and its services and tasks tabs.

/** A service row's height until it is measured: one line and a chip. */
const SERVICE_ROW = 29;
const serviceKey = (x: ServiceSummary) => x.arn;

function stateChip(x: ServiceSummary) {
  const like = { ...x, runningCount: x.running, desiredCount: x.desired };
  const tone = serviceTone(like);
  return tone !== 'success' && <StatusChip tone={tone}>{serviceLabel(like)}</StatusChip>;
}

const [nameColumn, stateColumn, runningColumn, pendingColumn, placementColumn, definitionColumn] = m.serviceColumns;

/** The services table: a row opens its service. */
const serviceColumns: readonly ListColumn<ServiceSummary>[] = [
  { label: nameColumn, cell: (x) => <span className="ecs__link">{x.name}</span>, title: (x) => x.name },
  { label: stateColumn, cell: stateChip },
  { label: runningColumn, cell: (x) => `${countText(x.running)}/${countText(x.desired)}` },
  { label: pendingColumn, cell: (x) => countText(x.pending) },
  { label: placementColumn, cell: (x) => x.capacityProviders.join(', ') || x.launchType || '—' },
  { label: definitionColumn, cell: (x) => shortTaskDefinition(x.taskDefinition), className: 'mono' },
];

export function ClusterView({ cluster, res, sel, onOpenService }: { cluster: Cluster; res: EcsResources; sel: EcsSelection; onOpenService: (c: Cluster, s: ServiceSummary) => void }) {
  const { services, tasks, loadServices, loadTasks, loadDefinition } = res;
  const { clusterTab, setClusterTab, taskStatus, setTaskStatus, selectedTask, setSelectedTask } = sel;
  const s = services.get(cluster.arn);
  // A table wider than the pane scrolls in its own box, with a shadow at the edge that holds more.
  const [scrollRef, cue] = useScrollCue<HTMLDivElement>();
  return (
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
            { label: m.clusterSummary.tasks, value: `${countText(cluster.runningTasks)} / ${countText(cluster.pendingTasks)}` },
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
            {m.clusterTabs[t]} ({countText(t === 'services' ? clusterServiceCount(cluster, s?.value) : cluster.runningTasks)})
          </button>
        ))}
      </div>
      <div className={clusterTab === 'services' ? 'ecs__panel ecs__panel--list' : 'ecs__panel'} role="tabpanel" aria-label={m.clusterTabs[clusterTab]}>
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
          <div className="ecs__table-box ecs__services-box" data-more-left={cue.left || undefined} data-more-right={cue.right || undefined}>
            <ColumnList items={s?.value?.services ?? []} itemKey={serviceKey} columns={serviceColumns} label={m.clusterTabs.services} rowHeight={SERVICE_ROW} className="ecs__table ecs__table-scroll ecs__services" itemClassName="ecs__service-row" itemProps={(x) => ({ 'data-ecs-service': x.name })} onOpen={(x) => onOpenService(cluster, x)} boxRef={scrollRef} />
          </div>
        )}
      </div>
    </>
  );
}

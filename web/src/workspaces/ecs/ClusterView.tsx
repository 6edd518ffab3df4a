import CopyTitle from '../../controls/CopyTitle';
import { useScrollCue } from '../../lib/useScrollCue';
import { Button, EmptyState, MetricStrip, StatusChip } from '../../kit';
import { clusterServiceCount, countText, shortTaskDefinition, type Cluster, type ClusterTab, type ServiceSummary } from './ecsModel';
import { serviceLabel, serviceTone } from './format';
import { m } from './messages';
import { TaskTable } from './TaskTable';
import type { EcsResources } from './useEcsResources';
import type { EcsSelection } from './useEcsSelection';

// The open cluster: its head and figures, and its services and tasks tabs.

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
          <div className="ecs__table-box" data-more-left={cue.left || undefined} data-more-right={cue.right || undefined}>
          <div className="ecs__table-scroll" ref={scrollRef} tabIndex={0} role="region" aria-label={m.clusterTabs.services}>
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
                      <button type="button" className="ecs__link" onClick={() => onOpenService(cluster, x)}>
                        {x.name}
                      </button>
                    </td>
                    <td>{serviceTone(like) !== 'success' && <StatusChip tone={serviceTone(like)}>{serviceLabel(like)}</StatusChip>}</td>
                    <td>
                      {countText(x.running)}/{countText(x.desired)}
                    </td>
                    <td>{countText(x.pending)}</td>
                    <td>{x.capacityProviders.join(', ') || x.launchType || '—'}</td>
                    <td className="mono">{shortTaskDefinition(x.taskDefinition)}</td>
                  </tr>
                );
              })}
            </tbody>
          </table>
          </div>
          </div>
        )}
      </div>
    </>
  );
}

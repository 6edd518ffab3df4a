import { useCallback } from 'react';
import { useAutoRefresh } from '../../controls/RefreshControl';
import { SplitPane } from '../../components/SplitPane';
import { ServiceIcon } from '../../frame/icons';
import { useWorkspaceActive, type WorkspaceProps } from '../../frame/workspaceContext';
import { EmptyState } from '../../kit';
import { m } from './messages';
import { ClusterTree } from './ClusterTree';
import { ClusterView } from './ClusterView';
import { ServiceView } from './ServiceView';
import { TaskDefinitionEditor } from './TaskDefinitionEditor';
import { TaskPanel } from './TaskPanel';
import { useEcsNavigation } from './useEcsNavigation';
import { useEcsResources } from './useEcsResources';
import { useEcsSelection } from './useEcsSelection';
import { useRollout, useRolloutFollower } from './useRollout';
import './ecs.css';

// The ECS workspace: the cluster tree on the left, the open cluster or service in the middle and
// the chosen task on the right. What it reads, what it shows, deployments and moving about are
// each a hook of their own; the panes are views of them.

export default function EcsWorkspace({ profile, region = '', leftCollapsed, onContextChange, open, onOpenLogs }: WorkspaceProps & {
  onOpenLogs?: (profile: string, region: string, group: string, stream?: string) => void;
}) {
  const active = useWorkspaceActive();
  const sel = useEcsSelection();
  const res = useEcsResources(profile, region);
  const rollout = useRollout(profile, res, sel);
  const nav = useEcsNavigation({ profile, open, onContextChange }, res, sel, rollout);
  useRolloutFollower(rollout, res, sel);
  const { answered, clusters, services, detail, metrics, tasks, definitions, describe, loadMetrics, loadTasks } = res;
  const { cluster, service, selectedTask, editing, hours, taskStatus } = sel;

  const refreshAll = useCallback(async () => {
    if (!cluster || !service || detail.loading) return;
    await Promise.all([describe(cluster, service), metrics.loading ? null : loadMetrics(cluster, service, hours), tasks.loading ? null : loadTasks(cluster, service, taskStatus)]);
  }, [cluster, service, detail.loading, metrics.loading, tasks.loading, describe, loadMetrics, loadTasks, hours, taskStatus]);
  // The automatic refresh and the rollout follower never run together.
  const [interval, setIntervalValue] = useAutoRefresh('ecs', refreshAll, !!service && active && rollout.following === null);

  const tree = (
    <ClusterTree
      profile={profile}
      clusters={clusters}
      services={services}
      expanded={sel.expanded}
      filter={sel.filter}
      onFilter={sel.setFilter}
      cluster={cluster}
      service={service}
      onRefresh={() => void nav.loadClusters(true)}
      onToggle={(c) => sel.setExpanded((x) => (x.has(c.arn) ? new Set([...x].filter((a) => a !== c.arn)) : new Set(x).add(c.arn)))}
      onSelectCluster={nav.selectCluster}
      onOpenService={nav.openService}
    />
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
        onClose={() => sel.setEditing(false)}
        onSaved={rollout.saved}
      />
    );
  } else if (service) {
    main = (
      <ServiceView
        profile={profile}
        cluster={cluster}
        service={service}
        res={res}
        sel={sel}
        rollout={rollout}
        refresh={{ run: () => void refreshAll(), interval, onIntervalChange: setIntervalValue }}
        onOpenLogs={onOpenLogs}
      />
    );
  } else {
    main = <ClusterView cluster={cluster} res={res} sel={sel} onOpenService={nav.openService} />;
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
              onClose={() => sel.setSelectedTask(null)}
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

import { useCallback, useEffect, useRef } from 'react';
import type { WorkspaceProps } from '../../frame/workspaceContext';
import { idle, parseOpenTarget, type Cluster, type ClusterList, type ServiceSummary, type TaskStatus } from './ecsModel';
import { m } from './messages';
import type { EcsResources } from './useEcsResources';
import type { EcsSelection } from './useEcsSelection';
import type { Rollout } from './useRollout';

// Moving about the ECS workspace: choosing a cluster or a service, listing again for a new scope,
// and carrying out an open request from elsewhere once what it names has been listed.

export function useEcsNavigation(
  { profile, open, onContextChange }: Pick<WorkspaceProps, 'profile' | 'open' | 'onContextChange'>,
  res: EcsResources,
  sel: EcsSelection,
  rollout: Rollout,
) {
  const { answered, clusters, services, tasks, ensureServices, loadDefinition, loadTasks } = res;
  const { setCluster, setService, setSelectedTask, setEditing, setExpanded, setTab, setTaskStatus, taskStatus } = sel;

  const selectCluster = useCallback(
    (c: Cluster, list?: ClusterList) => {
      setCluster(c);
      setService(null);
      setSelectedTask(null);
      setEditing(false);
      setExpanded((s) => new Set(s).add(c.arn));
      res.setTasks(idle());
      onContextChange({ resource: c.name, region: list?.region ?? answered });
      ensureServices(c);
    },
    // eslint-disable-next-line react-hooks/exhaustive-deps
    [onContextChange, answered, ensureServices],
  );

  const loadClusters = useCallback(
    (force: boolean) =>
      res.loadClusters(force, (list) => {
        onContextChange({ resource: m.context, region: list.region });
        if (list.clusters.length === 1) selectCluster(list.clusters[0], list);
      }),
    // eslint-disable-next-line react-hooks/exhaustive-deps
    [res.loadClusters, onContextChange, selectCluster],
  );

  const openService = (c: Cluster, s: ServiceSummary) => {
    setCluster(c);
    setService(s);
    setTab('overview');
    setTaskStatus('RUNNING');
    setSelectedTask(null);
    setEditing(false);
    rollout.setDeploy(null);
    rollout.setNotice(null);
    res.setDetail(idle());
    res.setMetrics(idle());
    res.setTasks(idle());
    onContextChange({ resource: `${c.name} / ${s.name}`, region: answered });
    void res.describe(c, s);
    void res.loadMetrics(c, s, sel.hours);
    void loadTasks(c, s, 'RUNNING');
  };

  // A new scope clears everything and lists again.
  useEffect(() => {
    res.clear();
    sel.clear();
    rollout.setFollowing(null);
    rollout.setNotice(null);
    if (profile) void loadClusters(false);
    else onContextChange(null);
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [res.scope]);

  // An open request is kept until it can be carried out.
  const handledOpen = useRef<number | null>(null);
  const pendingTask = useRef<{ nonce: number; status: TaskStatus; arn: string } | null>(null);
  useEffect(() => {
    if (!open || handledOpen.current === open.nonce || !clusters.value) return;
    const target = parseOpenTarget(open.id);
    const c = clusters.value.clusters.find((x) => x.arn === target.cluster || x.name === target.cluster);
    if (!c) return;
    if (target.kind === 'cluster') {
      handledOpen.current = open.nonce;
      selectCluster(c);
      return;
    }
    const listed = services.get(c.arn);
    if (!listed?.value) {
      if (!listed?.loading) selectCluster(c);
      return;
    }
    const svc = listed.value.services.find((x) => x.arn === target.service || x.name === target.service);
    handledOpen.current = open.nonce;
    if (!svc) return;
    openService(c, svc);
    if (target.kind === 'task') {
      const status = target.status;
      pendingTask.current = { nonce: open.nonce, status, arn: target.task };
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
  }, [tasks.value, taskStatus, loadDefinition, setSelectedTask]);

  return { selectCluster, loadClusters, openService };
}

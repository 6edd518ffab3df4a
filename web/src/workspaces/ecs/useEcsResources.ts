import { useCallback, useRef, useState } from 'react';
import { errorText } from '../../commands/errorText';
import { useLatestRequest } from '../../lib/useLatestRequest';
import { ecs } from './commands';
import { idle, saneCluster, saneService, type Cluster, type ClusterList, type LoadState, type ServiceDetail, type ServiceList, type ServiceMetrics, type ServiceSummary, type TaskDefinition, type TaskListing } from './ecsModel';
import { m } from './messages';

// What the ECS workspace has read for one profile and region: the cluster list, each cluster's
// services, task definitions, and the open service's description, metrics and tasks. A newer read
// of the same thing voids the answer of an older one; `clear` forgets everything for a new scope.

export function useEcsResources(profile: string, region: string) {
  const [clusters, setClusters] = useState<LoadState<ClusterList>>(idle);
  const [services, setServices] = useState<Map<string, LoadState<ServiceList>>>(new Map());
  const [detail, setDetail] = useState<LoadState<ServiceDetail>>(idle);
  const [metrics, setMetrics] = useState<LoadState<ServiceMetrics>>(idle);
  const [tasks, setTasks] = useState<LoadState<TaskListing>>(idle);
  const [definitions, setDefinitions] = useState<Map<string, LoadState<TaskDefinition>>>(new Map());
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
        const raw = (await ecs.listServices(profile, answered, c.arn, force)) as ServiceList;
        const list = { ...raw, services: raw.services.map(saneService) };
        setServices((map) => new Map(map).set(c.arn, { value: list, loading: false, error: null }));
      } catch (e) {
        setServices((map) => new Map(map).set(c.arn, { value: null, loading: false, error: errorText(e, m.listServicesFailed) }));
      }
    },
    [profile, answered],
  );

  /** Lists a cluster's services unless they are already listed. */
  const ensureServices = useCallback(
    (c: Cluster) =>
      setServices((map) => {
        if (!map.get(c.arn)?.value) void loadServices(c, false);
        return map;
      }),
    [loadServices],
  );

  /** Lists the clusters; `listed` hears of a list that is still the newest. */
  const loadClusters = useCallback(
    async (force: boolean, listed: (list: ClusterList) => void) => {
      if (!profile) return;
      const latest = clusterRequests.begin();
      setClusters((s) => ({ ...s, loading: true, error: null }));
      try {
        const raw = (await ecs.listClusters(profile, region, force)) as ClusterList;
        const list = { ...raw, clusters: raw.clusters.map(saneCluster) };
        if (!latest()) return;
        setClusters({ value: list, loading: false, error: null });
        listed(list);
      } catch (e) {
        if (latest()) setClusters({ value: null, loading: false, error: errorText(e, m.listClustersFailed) });
      }
    },
    [profile, region, clusterRequests],
  );

  const describe = useCallback(
    async (c: Cluster, s: ServiceSummary): Promise<ServiceDetail | null> => {
      const latest = detailRequests.begin();
      setDetail((d) => ({ ...d, loading: true, error: null }));
      try {
        const d = saneService((await ecs.getService(profile, answered, c.arn, s.arn)) as ServiceDetail);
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
        const value = (await ecs.listTasks(profile, answered, c.arn, s?.name ?? null, status, 100)) as TaskListing;
        if (latest()) setTasks({ value, loading: false, error: null });
      } catch (e) {
        if (latest()) setTasks({ value: null, loading: false, error: errorText(e, m.listTasksFailed) });
      }
    },
    [profile, answered, taskRequests],
  );

  const clear = () => {
    for (const r of [clusterRequests, detailRequests, metricRequests, taskRequests]) r.drop();
    setClusters(idle());
    setServices(new Map());
    setDetail(idle());
    setMetrics(idle());
    setTasks(idle());
    setDefinitions(new Map());
    requestedDefinitions.current.clear();
  };

  return {
    scope,
    scopeRef,
    answered,
    clusters,
    services,
    detail,
    setDetail,
    metrics,
    setMetrics,
    tasks,
    setTasks,
    definitions,
    loadDefinition,
    loadServices,
    ensureServices,
    loadClusters,
    describe,
    loadMetrics,
    loadTasks,
    clear,
  };
}

export type EcsResources = ReturnType<typeof useEcsResources>;

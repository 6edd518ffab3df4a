import { ChevronDown, ChevronRight } from 'lucide-react';
import { useMemo } from 'react';
import { Button, LoadingLine, Notice, SearchField, StatusChip, VirtualList } from '../../kit';
import { clusterServiceCount, countText, fewerThanDesired, filterClusters, servicesShown, type Cluster, type ClusterList, type LoadState, type ServiceList, type ServiceSummary } from './ecsModel';
import { serviceLabel, serviceTone } from './format';
import { m } from './messages';

// The left pane: the clusters as a tree, each expanded cluster with its services under it.

/** A row of the cluster tree: a cluster, one of its services, or a line under a cluster. */
type TreeRow = { kind: 'cluster'; cluster: Cluster } | { kind: 'service'; cluster: Cluster; service: ServiceSummary } | { kind: 'note'; key: string; text: string; error: boolean };
const TREE_ROW_HEIGHT = 30;
const treeRowKey = (r: TreeRow) => (r.kind === 'cluster' ? r.cluster.arn : r.kind === 'service' ? r.service.arn : r.key);

export function ClusterTree({ profile, clusters, services, expanded, filter, onFilter, cluster, service, onRefresh, onToggle, onSelectCluster, onOpenService }: {
  profile: string;
  clusters: LoadState<ClusterList>;
  services: ReadonlyMap<string, LoadState<ServiceList>>;
  expanded: ReadonlySet<string>;
  filter: string;
  onFilter: (text: string) => void;
  cluster: Cluster | null;
  service: ServiceSummary | null;
  onRefresh: () => void;
  onToggle: (c: Cluster) => void;
  onSelectCluster: (c: Cluster) => void;
  onOpenService: (c: Cluster, s: ServiceSummary) => void;
}) {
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

  return (
    <div className="ecs__tree">
      <div className="ecs__tree-head">
        <strong>{m.clusters}</strong>
        <span className="spacer" />
        <Button onClick={onRefresh} disabled={!profile} isLoading={clusters.loading}>
          {m.refreshClusters}
        </Button>
      </div>
      <SearchField label={m.filter} value={filter} onChange={onFilter} placeholder={m.filter} />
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
            if (cluster?.arn === c.arn && !service) onToggle(c);
            else onSelectCluster(c);
          } else if (r.kind === 'service') onOpenService(r.cluster, r.service);
        }}
        renderItem={(r) => {
          if (r.kind === 'note') return <span className={r.error ? 'ecs__pad ecs__note' : 'ecs__muted ecs__pad ecs__note'}>{r.error ? <Notice>{r.text}</Notice> : r.text}</span>;
          if (r.kind === 'service') {
            const x = r.service;
            return (
              <span className="ecs__service">
                <StatusChip tone={serviceTone({ ...x, runningCount: x.running, desiredCount: x.desired })}>{serviceLabel({ ...x, runningCount: x.running, desiredCount: x.desired })}</StatusChip>
                <span className="ecs__name">{x.name}</span>
                <span className={fewerThanDesired(x.running, x.desired) ? 'ecs__warn' : 'ecs__sub'} title={m.runningTitle(x.running, x.desired, x.pending)}>
                  {countText(x.running)}/{countText(x.desired)}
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
}

import { RefreshCw } from 'lucide-react';
import { useMemo } from 'react';
import { EmptyState, IconButton, ListHint, LoadingLine, Notice, ResourcePane, ScopeLine, SearchField, StatusChip, VirtualList } from '../../kit';
import { m } from './messages';
import { clusterStateTone, filterClusters, stateWords, type MskClusterSummary } from './mskModel';
import type { MskCluster } from './useMskCluster';

// The left pane: the clusters of the profile and region, filtered by name.

const clusterKey = (c: { arn: string }) => c.arn;

export function ClusterListPane({ profile, cluster, filter, onFilter }: { profile: string; cluster: MskCluster; filter: string; onFilter: (text: string) => void }) {
  const { list, errors, busy, selected, select, loadList, answeredRegion } = cluster;
  const clusters: MskClusterSummary[] | null = list?.clusters ?? null;
  const shown = useMemo(() => filterClusters(clusters ?? [], filter), [clusters, filter]);

  let listBody;
  if (!profile) listBody = <ListHint>{m.chooseProfile}</ListHint>;
  else if (errors.list && !clusters) listBody = <div style={{ padding: 10 }}><Notice>{errors.list}</Notice></div>;
  else if (!clusters) listBody = busy === 'list' ? <LoadingLine label={m.loadingClusters} /> : <ListHint>{m.autoLoad}</ListHint>;
  else if (clusters.length === 0) listBody = <EmptyState title={m.noClusters} />;
  else if (shown.length === 0) listBody = <ListHint>{m.noMatch}</ListHint>;
  else
    listBody = (
      <VirtualList
        items={shown}
        itemKey={clusterKey}
        label={m.paneLabel}
        rowHeight={28}
        itemClassName="msk__item"
        selected={selected?.arn ?? null}
        onOpen={select}
        itemProps={(c) => ({ 'data-cluster': c.name })}
        renderItem={(c) => (
          <>
            <span className="msk__item-name">{c.name}</span>
            {c.state !== 'ACTIVE' && <StatusChip tone={clusterStateTone(c.state)}>{stateWords(c.state)}</StatusChip>}
            {c.kind === 'serverless' && <StatusChip tone="info">{m.serverless}</StatusChip>}
          </>
        )}
      />
    );


  return (
    <div className="msk__list">
      <ResourcePane
        title={m.paneTitle}
        label={m.paneLabel}
        actions={<IconButton label={m.refreshClusters} icon={<RefreshCw size={14} />} busy={busy === 'list'} onClick={() => loadList(true)} disabled={!profile} />}
        search={<SearchField label={m.filterClusters} value={filter} onChange={onFilter} />}
        scope={<ScopeLine profile={profile} region={answeredRegion} count={clusters?.length} />}
      >
        {listBody}
      </ResourcePane>
    </div>
  );
}

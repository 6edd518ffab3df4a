import { RefreshCw } from 'lucide-react';
import { EmptyState, IconButton, ListHint, LoadingLine, Notice, ResourcePane, ScopeLine, SearchField, StatusChip, VirtualList } from '../../kit';
import { logLocation, typeChip, type LoadBalancer } from './albModel';
import { m } from './messages';

// The left pane: the load balancers of the scope, each with its type and where its access logs go.

const lbKey = (lb: LoadBalancer) => lb.arn || lb.name;

interface LoadBalancerPaneProps {
  profile: string;
  region: string;
  all: readonly LoadBalancer[] | null;
  shown: LoadBalancer[];
  truncated?: boolean;
  loading: boolean;
  error: string | null;
  filter: string;
  onFilter: (text: string) => void;
  selected: LoadBalancer | null;
  onSelect: (lb: LoadBalancer) => void;
  onRefresh: () => void;
}

export function LoadBalancerPane({ profile, region, all, shown, truncated, loading, error, filter, onFilter, selected, onSelect, onRefresh }: LoadBalancerPaneProps) {
  let listBody;
  if (!profile) listBody = <ListHint>{m.chooseProfile}</ListHint>;
  else if (error && !all) listBody = <div className="alb__pad"><Notice>{error}</Notice></div>;
  else if (!all) listBody = loading ? <LoadingLine label={m.loadingList} /> : <ListHint>{m.autoLoad}</ListHint>;
  else if (all.length === 0) listBody = <EmptyState title={m.noLoadBalancers} />;
  else if (shown.length === 0) listBody = <ListHint>{m.noMatch}</ListHint>;
  else
    listBody = (
      <VirtualList
        items={shown}
        itemKey={lbKey}
        label={m.paneLabel}
        rowHeight={48}
        itemClassName="alb__item"
        selected={selected ? lbKey(selected) : null}
        onOpen={onSelect}
        itemProps={(lb) => ({ 'data-lb': lb.name })}
        renderItem={(lb) => {
          const location = logLocation(lb.accessLogs);
          return (
            <>
              <div className="alb__item-title">
                <span title={lb.dnsName ?? undefined}>{lb.name}</span>
                <StatusChip tone="neutral" title={m.typeTooltip(lb.type)}>{typeChip(lb.type)}</StatusChip>
              </div>
              <div className="alb__item-sub">
                {lb.accessLogs.enabled && lb.accessLogs.bucket ? (
                  <StatusChip tone="success" title={m.logsTooltip(location)}>{m.logsChip}</StatusChip>
                ) : (
                  <StatusChip tone="muted" title={lb.accessLogsError ?? m.logsOff}>{m.noLogsChip}</StatusChip>
                )}
                {/* The line is cut to the pane; its whole text is the tooltip. */}
                <span title={lb.accessLogsError ?? (lb.accessLogs.enabled ? location : m.logsOff)}>{lb.accessLogsError ?? (lb.accessLogs.enabled ? location : m.logsOff)}</span>
              </div>
            </>
          );
        }}
      />
    );

  return (
    <div className="alb__list">
      <ResourcePane
        title={m.paneTitle}
        label={m.paneLabel}
        actions={<IconButton label={m.refreshList} icon={<RefreshCw size={14} />} busy={loading} onClick={onRefresh} disabled={!profile} />}
        search={<SearchField label={m.filter} value={filter} onChange={onFilter} />}
        scope={<ScopeLine profile={profile} region={region} count={all?.length} more={truncated} />}
      >
        {listBody}
      </ResourcePane>
    </div>
  );
}

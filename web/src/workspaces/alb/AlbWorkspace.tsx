import { useEffect } from 'react';
import { SplitPane } from '../../components/SplitPane';
import { useOpenRequest, type WorkspaceProps } from '../../frame/workspaceContext';
import { EmptyState } from '../../kit';
import { LoadBalancerDetail } from './LoadBalancerDetail';
import { LoadBalancerPane } from './LoadBalancerPane';
import { m } from './messages';
import { useLoadBalancerInsights } from './useLoadBalancerInsights';
import { useLoadBalancerList } from './useLoadBalancerList';
import './alb.css';

// The load balancer access logs workspace: the list of the scope (useLoadBalancerList) and the
// one shown with its logs' answer (useLoadBalancerInsights), in a pane each.

export default function AlbWorkspace({ profile, region = '', leftCollapsed, onContextChange, open }: WorkspaceProps) {
  const listing = useLoadBalancerList(profile, region, onContextChange);
  const insights = useLoadBalancerInsights(profile, listing.answeredRegion, onContextChange);

  // A new listing clears the load balancer shown and voids its read.
  const reloadList = (force: boolean) => {
    if (!profile) return;
    insights.reset();
    void listing.loadList(force);
  };

  useEffect(() => {
    listing.clear();
    insights.clear();
    if (profile) reloadList(false);
    else onContextChange(null);
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [profile, region]);

  useOpenRequest(open, listing.all ?? [], (lb) => lb.arn, insights.select);

  const { selected } = insights;
  let main;
  if (!profile) main = <EmptyState title={m.noProfileTitle} description={m.noProfileBody} />;
  else if (!selected) main = <EmptyState title={m.selectTitle} description={m.selectBody} />;
  else
    main = (
      <LoadBalancerDetail
        lb={selected}
        range={insights.range}
        onRange={insights.changeRange}
        result={insights.result}
        loading={insights.loading}
        progress={insights.progress}
        error={insights.error}
        tab={insights.tab}
        onTab={insights.setTab}
        onReload={() => void insights.loadInsights(selected, insights.range, true)}
      />
    );

  return (
    <div className="workspace alb" data-workspace="alb">
      <SplitPane
        leftCollapsed={leftCollapsed}
        leftPaneId="alb-load-balancers"
        left={
          <LoadBalancerPane
            profile={profile}
            region={listing.answeredRegion}
            all={listing.all}
            shown={listing.shown}
            truncated={listing.list?.truncated}
            loading={listing.listLoading}
            error={listing.listError}
            filter={listing.filter}
            onFilter={listing.setFilter}
            selected={selected}
            onSelect={insights.select}
            onRefresh={() => reloadList(true)}
          />
        }
      >
        <div className="alb__main">{main}</div>
      </SplitPane>
    </div>
  );
}

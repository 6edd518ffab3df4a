import { RefreshCw } from 'lucide-react';
import { EmptyState, IconButton, ListHint, LoadingLine, Notice, ResourcePane, ScopeLine, SearchField, SegmentedControl, VirtualList } from '../../kit';
import { displayName, groupCounts, instanceStateTone, type InstanceSummary, type ListFilter, type StateGroup } from './ec2Model';
import { m } from './messages';

const instanceKey = (i: InstanceSummary) => i.id;

export function InstanceList(props: {
  profile: string;
  region: string;
  instances: readonly InstanceSummary[] | null;
  shown: readonly InstanceSummary[];
  truncated: boolean;
  loading: boolean;
  error: string | null;
  filter: ListFilter;
  text: string;
  selected: string | null;
  onText: (text: string) => void;
  onFilter: (filter: ListFilter) => void;
  onRefresh: () => void;
  onSelect: (instance: InstanceSummary) => void;
}) {
  const { instances, shown, filter } = props;
  const counts = groupCounts(instances ?? [], filter.hideTerminated);
  const terminated = (instances ?? []).filter((i) => i.state === 'terminated').length;
  let body;
  if (!props.profile) body = <ListHint>{m.chooseProfile}</ListHint>;
  else if (props.error && !instances) body = <div style={{ padding: 10 }}><Notice>{props.error}</Notice></div>;
  else if (!instances) body = props.loading ? <LoadingLine label={m.loading} /> : <ListHint>{m.autoLoad}</ListHint>;
  else if (instances.length === 0) body = <EmptyState title={m.noInstances} />;
  else if (counts.all === 0 && filter.hideTerminated) body = <ListHint>{m.onlyTerminated}</ListHint>;
  else if (shown.length === 0) body = <ListHint>{m.noMatch}</ListHint>;
  else
    body = (
      <VirtualList
        items={shown}
        itemKey={instanceKey}
        label={m.paneTitle}
        rowHeight={44}
        className="ec2__items"
        itemClassName="ec2__item"
        selected={props.selected}
        onOpen={props.onSelect}
        itemProps={(i) => ({ 'data-instance': i.id })}
        renderItem={(i) => (
          <>
            <span className="ec2__item-title">
              <span className={`dot dot--${instanceStateTone(i.state)}`} aria-label={i.state} />
              <span>{displayName(i)}</span>
            </span>
            <span className="ec2__item-sub">{[i.name ? i.id : null, i.instanceType, i.privateIp].filter(Boolean).join(' · ')}</span>
          </>
        )}
      />
    );
  const options: { value: StateGroup; label: string; title?: string }[] = [
    { value: 'all', label: m.all(instances && counts.all) },
    { value: 'running', label: m.running(instances && counts.running) },
    { value: 'stopped', label: m.stopped(instances && counts.stopped) },
    { value: 'other', label: m.other(instances && counts.other), title: m.otherTooltip },
  ];
  return (
    <ResourcePane
      title={m.paneTitle}
      actions={<IconButton label={m.refresh} icon={<RefreshCw size={14} />} busy={props.loading} onClick={props.onRefresh} disabled={!props.profile} />}
      search={<SearchField label={m.filterLabel} value={props.text} onChange={props.onText} />}
      scope={<ScopeLine profile={props.profile} region={props.region} count={instances?.length} more={props.truncated} />}
    >
      <div className="ec2__filters">
        <SegmentedControl label={m.stateFilter} value={filter.state} options={options} onChange={(state) => props.onFilter({ ...filter, state })} />
        <label className="checkbox-row" title={m.terminatedCount(terminated)}>
          <input type="checkbox" checked={filter.hideTerminated} onChange={(e) => props.onFilter({ ...filter, hideTerminated: e.target.checked })} />
          {m.hideTerminated}
        </label>
        {props.truncated && <ListHint>{m.truncated}</ListHint>}
        {props.error && instances && <Notice>{props.error}</Notice>}
      </div>
      {body}
    </ResourcePane>
  );
}

import { Star } from 'lucide-react';
import CopyTitle from '../../controls/CopyTitle';
import RefreshControl from '../../controls/RefreshControl';
import { Banner, IconButton, MetricStrip } from '../../kit';
import { formatBytes, formatMoment } from '../../lib/format';
import { groupSummary, type LogGroup } from './logsModel';
import { m } from './messages';
import { InsightsView } from './InsightsView';
import { SearchView } from './SearchView';
import type { StarRequest } from './StarDialog';
import { StreamsView } from './StreamsView';
import { TailView } from './TailView';
import type { GroupTabs, Tab } from './useGroupTabs';
import type { LogsDraft } from './useLogsDraft';
import type { LogsFavourites } from './useLogsFavourites';

// The main pane on an open group: its title and ARN (or the checked groups'), its summary, and
// the Search, Streams, Tail and Insights tabs, each kept mounted while another shows.

interface LogGroupViewProps {
  profile: string;
  region: string;
  open: LogGroup;
  worked: { name: string; arn: string }[];
  groupError: string | null;
  tabs: GroupTabs;
  draft: LogsDraft;
  favourites: LogsFavourites;
  refreshInterval: number;
  onRefreshInterval: (seconds: number) => void;
  onTail: (stream: string) => void;
}

export function LogGroupView({ profile, region, open, worked, groupError, tabs, draft, favourites, refreshInterval, onRefreshInterval, onTail }: LogGroupViewProps) {
  const { tab, setTab, range, setRange } = tabs;
  const workedNames = worked.map((g) => g.name);
  const starButton = (r: StarRequest, label: { add: string; remove: string }) => {
    const on = favourites.starred(r);
    return (
      <IconButton label={on ? label.remove : label.add} pressed={on} disabled={!r.text.trim()} icon={<Star size={14} fill={on ? 'currentColor' : 'none'} />} onClick={() => favourites.star(r)} />
    );
  };

  return (
    <>
      <div className="logs__header">
        <div className="logs__header-row">
          <div className="logs__title">
            {worked.length > 1 ? (
              <CopyTitle value={workedNames.join('\n')} copies={worked.map((g) => ({ label: g.name, value: g.arn }))}>{m.groupsTitle(worked.length)}</CopyTitle>
            ) : (
              <CopyTitle value={open.name} copies={[{ label: 'ARN', value: worked[0]?.arn || open.arn }]} />
            )}
          </div>
          <span className="spacer" />
          {tab === 'search' && (
            <RefreshControl label={m.refreshSearch} onRefresh={tabs.followSearch} busy={tabs.searchBusy} interval={refreshInterval} onIntervalChange={onRefreshInterval} scopeHint={m.refreshSearchHint} />
          )}
        </div>
        <div className="logs__arn mono">{worked.length > 1 ? workedNames.join(' · ') : worked[0]?.arn || open.arn || m.groupArnFallback}</div>
      </div>
      <MetricStrip items={groupSummary(open, worked.length, formatBytes, (ms) => formatMoment(ms, 'date'))} />
      {groupError && <Banner tone="error">{groupError}</Banner>}
      {favourites.info && <Banner>{favourites.info}</Banner>}
      <div className="logs__tabs" role="tablist" aria-label={open.name}>
        {(Object.keys(m.tabs) as Tab[]).map((t) => (
          <button key={t} type="button" role="tab" className="logs__tab" aria-selected={tab === t} onClick={() => setTab(t)}>{m.tabs[t]}</button>
        ))}
      </div>
      <div role="tabpanel" aria-label={m.tabs[tab]} className={`logs__panel${tab === 'tail' || tab === 'insights' ? ' logs__panel--fill' : ''}`}>
        <div hidden={tab !== 'search'}>
          <SearchView key={open.name} profile={profile} region={region} group={open.name} active={tab === 'search'}
            pattern={draft.searchPattern} onPattern={(filter) => draft.editDraft({ filter })} range={range} onRange={setRange} applied={tabs.searchNonce} refreshTick={tabs.refreshTick} onBusy={tabs.setSearchBusy}
            star={starButton({ kind: 'filter', text: draft.searchPattern, view: 'search' }, { add: m.starFilter, remove: m.unstarFilter })} />
        </div>
        <div hidden={tab !== 'streams'}>
          <StreamsView key={open.name} profile={profile} region={region} group={open.name} active={tab === 'streams'}
            request={tabs.streamRequest?.group === open.name ? tabs.streamRequest : null}
            onTail={onTail} />
        </div>
        <div hidden={tab !== 'tail'} className="logs__tail-panel">
          <TailView profile={profile} region={region} groups={worked} active={tab === 'tail'} preset={tabs.tailStream} pattern={tabs.tailPattern} onPattern={tabs.setTailPattern}
            star={starButton({ kind: 'filter', text: tabs.tailPattern, view: 'tail' }, { add: m.starTailFilter, remove: m.unstarTailFilter })} />
        </div>
        <div hidden={tab !== 'insights'} className="logs__insights-panel">
          <InsightsView profile={profile} region={region} groups={workedNames} query={draft.query} onQuery={(q) => draft.editDraft({ query: q })} range={range} onRange={setRange} active={tab === 'insights'} onScopeStopped={tabs.setInsightsStopped}
            star={starButton({ kind: 'insights', text: draft.query }, { add: m.starQuery, remove: m.unstarQuery })} />
        </div>
      </div>
    </>
  );
}

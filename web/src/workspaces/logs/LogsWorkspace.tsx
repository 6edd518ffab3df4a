import { useEffect, useRef } from 'react';
import { SplitPane } from '../../components/SplitPane';
import { useAutoRefresh } from '../../controls/RefreshControl';
import { type WorkspaceProps } from '../../frame/workspaceContext';
import { Banner, EmptyState } from '../../kit';
import { useOpenIn } from '../../tabs/openIn';
import { addFavourite, parseOpenRequest, renameFavourite, type LogsFavourite } from './logsModel';
import { LogGroupsPane } from './LogGroupsPane';
import { LogGroupView } from './LogGroupView';
import { m } from './messages';
import { StarDialog } from './StarDialog';
import { useGroupTabs } from './useGroupTabs';
import { useLogGroups } from './useLogGroups';
import { useLogsDraft } from './useLogsDraft';
import { useLogsFavourites } from './useLogsFavourites';
import { useOpenGroup } from './useOpenGroup';
import './logs.css';

// The Logs workspace: one composition of hooks that each own a concern (useLogsDraft: the query
// and pattern being written; useLogGroups: the list, its pages and searches; useOpenGroup: the
// open and checked groups; useGroupTabs: what each tab is asked to show; useLogsFavourites) and
// the views of its panes (LogGroupsPane, LogGroupView, StarDialog). A change of scope, an open
// request and a favourite applied reach across those concerns, so they are handled here.

export default function LogsWorkspace({ profile, region = '', leftCollapsed, onContextChange, open: openRequest, profiles, onSwitchScope }: WorkspaceProps) {
  const draft = useLogsDraft(profile, region);
  const list = useLogGroups(profile, region);
  const tabs = useGroupTabs();
  const selection = useOpenGroup({ profile, region, groups: list.groups, onContextChange, onOpened: tabs.forgetOpened });
  const { open, openGroup, groupNamed, worked, workedNames } = selection;
  const openIn = useOpenIn();

  const apply = (f: LogsFavourite, names: string[]) => {
    if (f.scope !== 'any') {
      selection.setChecked(names);
      if (names[0]) openGroup(groupNamed(names[0]), false);
    }
    if (f.timeRange) tabs.setRange({ preset: f.timeRange });
    if (f.kind === 'insights') {
      draft.editDraft({ query: f.text });
      tabs.setTab('insights');
    } else if (f.view === 'tail') {
      tabs.setTailPattern(f.text);
      tabs.setTab('tail');
    } else {
      draft.editDraft({ filter: f.text });
      tabs.setTab('search');
      tabs.applySearch();
    }
  };
  const favourites = useLogsFavourites({ profile, region, profiles, workedNames, onSwitchScope, apply });

  useEffect(() => {
    draft.readScope();
    list.clear();
    selection.clear();
    favourites.setInfo(null);
    tabs.clear();
    onContextChange(null);
    void list.load(null, null, false);
  }, [profile, region, list.load]);

  const [refreshInterval, setRefreshInterval] = useAutoRefresh('logs', tabs.followSearch, !!open && tabs.tab === 'search');

  // A favourite of another scope applies once the switch happened and the new list has loaded.
  // Effects of the render that switched scope still see the old list: wait for the new one.
  useEffect(() => {
    favourites.applyPending(list.loaded(profile, region) && !list.loading);
  });

  // Open requests of the frame, tabs and split views, once the group list has answered.
  const handledOpen = useRef<number | null>(null);
  useEffect(() => {
    if (!openRequest || handledOpen.current === openRequest.nonce || (!list.groups && !list.error)) return;
    handledOpen.current = openRequest.nonce;
    const asked = parseOpenRequest(openRequest.id);
    if (!asked) return;
    if (asked.kind === 'favourite') favourites.chooseFavourite(asked.id);
    else {
      openGroup(groupNamed(asked.group));
      if (asked.kind === 'stream') tabs.showStream(asked.group, asked.stream, openRequest.nonce);
    }
  }, [openRequest?.nonce, list.groups, list.error]);

  const openFavouriteIn = (id: string, mode: 'tab' | 'split') => {
    const f = favourites.favourites.find((x) => x.id === id);
    if (!f) return;
    openIn(mode, `favourite:${id}`, f.scope === 'any' ? { profile, region } : { profile: f.scope.profile, region: f.scope.region });
  };

  let main;
  if (!profile) main = <EmptyState title={m.selectProfile} description={m.selectProfileHint} />;
  else if (!open) main = (
    <>
      {favourites.info && <Banner>{favourites.info}</Banner>}
      {tabs.insightsStopped && <Banner>{tabs.insightsStopped}</Banner>}
      <EmptyState title={m.selectGroup} description={m.selectGroupHint} />
    </>
  );
  else
    main = (
      <LogGroupView
        profile={profile}
        region={region}
        open={open}
        worked={worked}
        groupError={selection.groupError}
        tabs={tabs}
        draft={draft}
        favourites={favourites}
        refreshInterval={refreshInterval}
        onRefreshInterval={setRefreshInterval}
        onTail={(name) => { selection.setChecked([open.name]); tabs.tailOne(name); }}
      />
    );

  const { starring, setStarring, saveFavourites } = favourites;
  const adding = starring && 'add' in starring ? starring.add : null;
  return (
    <div className="workspace logs" data-workspace="logs">
      <SplitPane
        leftCollapsed={leftCollapsed && !!open}
        leftPaneId="logs-groups"
        left={<LogGroupsPane profile={profile} region={region} list={list} selection={selection} favourites={favourites} onOpenFavouriteIn={openFavouriteIn} />}
      >
        <div className="logs__main">{main}</div>
      </SplitPane>
      <StarDialog
        request={adding}
        renaming={starring && 'renaming' in starring ? starring.renaming : null}
        profile={profile}
        region={region}
        groups={workedNames}
        onClose={() => setStarring(null)}
        onSave={(f) => saveFavourites(addFavourite(favourites.favourites, f))}
        onRename={(id, label) => saveFavourites(renameFavourite(favourites.favourites, id, label))}
      />
    </div>
  );
}

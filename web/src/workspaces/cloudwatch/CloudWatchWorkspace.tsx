import { useEffect, useMemo, useState } from 'react';
import { SplitPane } from '../../components/SplitPane';
import { useAutoRefresh } from '../../controls/RefreshControl';
import { useWorkspaceActive, type WorkspaceProps } from '../../frame/workspaceContext';
import { Button, EmptyState, Notice } from '../../kit';
import { useBackgroundSettingsPush } from '../../background/follow';
import { WidgetPinDialog } from '../../background/WidgetPinDialog';
import { AddWidgetDialog } from './AddWidgetDialog';
import { NameDialog, ReplaceDialog, StarDialog } from './CloudWatchDialogs';
import { DashboardList } from './DashboardList';
import { DashboardView } from './DashboardView';
import { m } from './messages';
import { useDashboardDialogs } from './useDashboardDialogs';
import { useDashboardFiles } from './useDashboardFiles';
import { useDashboardList } from './useDashboardList';
import { useDashboardRequests, type Focus } from './useDashboardRequests';
import { useDashboardStore } from './useDashboardStore';
import { useOpenDashboard } from './useOpenDashboard';
import './cloudwatch.css';

// The CloudWatch dashboards workspace: my dashboards and those in AWS on the left, the open one
// (or a pinned metric) on the right. Listing, the open dashboard, requests from elsewhere, files
// and dialogs are each a hook of their own; the panes and dialogs are views of them.

interface Props extends WorkspaceProps {
  focus?: Focus | null;
  pinFocus?: { pin: string; nonce: number } | null;
  onOpenAlarm?: (profile: string, region: string, name: string) => void;
}

const EMPTY_BODY = '{"widgets":[]}';

export default function CloudWatchWorkspace({ profile, region = '', leftCollapsed, onContextChange, open, focus: frameFocus, pinFocus, onOpenAlarm, profiles, onSwitchScope }: Props) {
  const active = useWorkspaceActive();
  const store = useDashboardStore();
  const [filter, setFilter] = useState('');
  const { list, listError, loading, loadList, clear: clearList } = useDashboardList(profile, region, onContextChange);
  useBackgroundSettingsPush(profiles ?? null);
  const answeredRegion = list?.region || region;
  const view = useOpenDashboard(profile, answeredRegion, onContextChange, store);
  const dialogs = useDashboardDialogs();
  const { opened, setOpened, banner, setBanner, local, body, openedRef, openedFavourite } = view;
  const { favourites, saveFavourites } = store;
  const scopeKey = `${profile}|${region}`;

  useEffect(() => {
    clearList();
    setOpened(null);
    setBanner(null);
    onContextChange(null);
    if (profile) void loadList(false);
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [scopeKey]);

  const mine = useMemo(() => store.locals.filter((d) => d.profile === profile), [store.locals, profile]);
  const needle = filter.trim().toLowerCase();
  const shownMine = useMemo(() => mine.filter((d) => d.name.toLowerCase().includes(needle)), [mine, needle]);
  const shownAws = useMemo(() => (list?.dashboards ?? []).filter((d) => d.name.toLowerCase().includes(needle)), [list, needle]);

  const { chooseFavourite } = useDashboardRequests({ profile, answeredRegion, profiles, onSwitchScope, open, frameFocus, pinFocus, list, listError, mine, favourites, view });
  const files = useDashboardFiles(profile, answeredRegion, mine, store, view);
  const [interval, setIntervalValue] = useAutoRefresh('cloudwatch', view.refreshWidgets, body !== null && active);
  const newDashboard = () => dialogs.setNaming({ title: m.newTitle, initial: '', body: EMPTY_BODY });

  const left = (
    <DashboardList
      profile={profile}
      answeredRegion={answeredRegion}
      list={list}
      listError={listError}
      loading={loading}
      filter={filter}
      onFilter={setFilter}
      mine={mine}
      shownMine={shownMine}
      shownAws={shownAws}
      opened={opened}
      onOpenAws={(name) => void view.openAws(name)}
      onOpenLocal={view.openLocal}
      onNew={newDashboard}
      onImport={() => void files.importFiles()}
      onRefresh={() => void loadList(true)}
      favourites={favourites}
      currentFavourite={openedFavourite?.id}
      onChooseFavourite={chooseFavourite}
      onRemoveFavourite={(id) => saveFavourites(favourites.filter((f) => f.id !== id))}
      onRenameFavourite={(id) => {
        const f = favourites.find((x) => x.id === id);
        if (f) dialogs.setStarring({ renaming: f });
      }}
    />
  );

  const main = !opened ? (
    <EmptyState title={m.emptyTitle} description={m.emptyBody} action={profile ? <Button variant="primary" onClick={newDashboard}>{m.newDashboard}</Button> : undefined} />
  ) : (
    <DashboardView
      opened={opened}
      profile={profile}
      view={view}
      refresh={{ interval, onIntervalChange: setIntervalValue }}
      copied={dialogs.copied}
      onCopy={() => dialogs.copyBody(body)}
      onAddWidget={() => dialogs.setAdding(true)}
      onStar={() => dialogs.setStarring({})}
      onUnstar={(id) => saveFavourites(favourites.filter((f) => f.id !== id))}
      onSaveCopy={(b) => dialogs.setNaming({ title: m.copyTitle, initial: `${view.title}-copy`, body: b })}
      onResync={() => void files.resync()}
      onExport={() => void files.exportOpened()}
      onDelete={files.deleteLocal}
      onReplaceBody={files.replaceLocalBody}
      onOpenAlarm={onOpenAlarm}
      onPin={dialogs.setProposed}
    />
  );

  const { naming } = dialogs;
  const { confirmResync } = files;
  return (
    <div className="workspace cloudwatch" data-workspace="cloudwatch">
      <SplitPane leftCollapsed={leftCollapsed && !!opened} leftPaneId="cloudwatch-dashboards" left={left}>
        <div className="cw-main">
          {banner && (
            <div className="cw-banner">
              <Notice tone={banner.tone === 'error' ? 'error' : 'info'}>{banner.text}</Notice>
              <Button variant="ghost" onClick={() => setBanner(null)}>Dismiss</Button>
            </div>
          )}
          {main}
        </div>
      </SplitPane>
      <NameDialog open={!!naming} title={naming?.title ?? ''} initial={naming?.initial ?? ''} profile={profile} region={answeredRegion} onCreate={(name) => naming && files.createLocal(name, naming.body)} onClose={() => dialogs.setNaming(null)} />
      {local && <AddWidgetDialog open={dialogs.adding} profile={profile} region={local.region} body={local.body} onAdd={files.replaceLocalBody} onClose={() => dialogs.setAdding(false)} />}
      <WidgetPinDialog pin={dialogs.proposed} onClose={() => dialogs.setProposed(null)} />
      <ReplaceDialog
        fileName={confirmResync ? confirmResync.fileName : null}
        onCancel={() => files.setConfirmResync(null)}
        onReplace={() => {
          if (confirmResync) files.applyResync(confirmResync.id, confirmResync.fileName, confirmResync.body, confirmResync.region);
          files.setConfirmResync(null);
        }}
      />
      <StarDialog starring={dialogs.starring} openedRef={openedRef} favourites={favourites} onSave={saveFavourites} onClose={() => dialogs.setStarring(null)} />
    </div>
  );
}

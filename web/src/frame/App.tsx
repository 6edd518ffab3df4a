import { Suspense, useCallback, useEffect, useLayoutEffect, useMemo, useReducer, useRef, useState } from 'react';
import { invoke, isInsideShell, listen } from '../bridge';
import { ActivityLogView } from '../activity/ActivityLogView';
import { NetworkPanel } from '../network/NetworkPanel';
import { pushStoredNetworkLogLimit } from '../network/networkLimit';
import { deniedWorkspaces, permissionStore, usePermissionState, type DeniedEvent } from '../permissions';
import { writeSetting } from '../lib/storage';
import { SplitHost } from '../tabs/SplitHost';
import type { OpenRequest, Scope } from '../tabs/scope';
import { initialTabs, newTabKey, newTabNonce, tabsReducer, type TabsAction, type TabsState } from '../tabs/tabsReducer';
import { WorkspaceTabs } from '../tabs/WorkspaceTabs';
import { TabGroupProvider } from '../tabs/openIn';
import type { WidgetPin } from '../background/widgetPins';
import { preloadWorkspaces, useRailStatus, workspaceEntry, type FrameLinks } from '../workspaces/registry';
import { catalogueIds, serviceById } from './catalogue';
import { frameMessages as m } from './messages';
import { expand, firstVisible, initialNavigation, isFirstRun, LAST_PROFILE_KEY, LAST_SERVICE_KEY, readHidden, readLastService, selectService, storeHidden } from './navigation';
import { LEGACY_ACCOUNTS_KEY, LEGACY_SETTINGS, legacyRecordIds } from './legacyS3';
import { S3LinkProvider } from '../kit/S3LinkText';
import { ServiceRail } from './ServiceRail';
import { SettingsView } from './SettingsView';
import { TitleBar } from './TitleBar';
import { ToastProvider, useToast } from './Toasts';
import { useDisplayZoom } from './useDisplayZoom';
import { WelcomeChooser } from './WelcomeChooser';
import { profilePickerTitle, readProfileList, startingProfile, type ProfileList } from './profileList';
import { sameContext, WorkspaceActiveProvider, type WorkspaceContextValue } from './workspaceContext';
import { SkipToWorkspace } from './SkipToWorkspace';
import { WorkspaceBoundary } from './WorkspaceBoundary';
import { zoomFactor } from './zoom';
import { readSetting } from '../lib/storage';
import { setNoticeAction } from '../kit/Notice';
import { SignInPrompt, signInActionFor } from '../signIn';

type AppLink = { page: 'alarm'; profile: string; region: string; name: string } | { page: 'metric'; pin: string } | { page: 'alarms' };

const PRELOAD_DELAY_MS = 600;

function tabsMapReducer(state: Record<string, TabsState>, action: { id: string; action: TabsAction }): Record<string, TabsState> {
  return { ...state, [action.id]: tabsReducer(state[action.id] ?? initialTabs(), action.action) };
}

function Frame() {
  const toast = useToast();
  const inside = isInsideShell();
  const [profileList, setProfileList] = useState<ProfileList>(() => readProfileList(null));
  const profiles = profileList.profiles;
  const [discovered, setDiscovered] = useState(false);
  const [profile, setProfileState] = useState(() => readSetting(LAST_PROFILE_KEY) ?? '');
  const [region, setRegion] = useState('');
  const [hidden, setHiddenState] = useState<string[]>(() => readHidden() ?? []);
  const [firstRun, setFirstRun] = useState(() => isFirstRun(readHidden(), readLastService()));
  const [nav, setNav] = useState(() => initialNavigation(readLastService(), readHidden() ?? []));
  const [visited, setVisited] = useState<Set<string>>(() => new Set([nav.active]));
  const [contexts, setContexts] = useState<Record<string, WorkspaceContextValue | null>>({});
  const [settingsOpen, setSettingsOpen] = useState(false);
  const [activityOpen, setActivityOpen] = useState(false);
  const [networkOpen, setNetworkOpen] = useState(false);
  useEffect(() => pushStoredNetworkLogLimit(), []);
  const [opens, setOpens] = useState<Record<string, OpenRequest | null>>({});
  const [focus, setFocus] = useState<Record<string, unknown>>({});
  const [tabs, dispatchTabs] = useReducer(tabsMapReducer, {});
  const [zoom, setZoom] = useDisplayZoom();
  const s3LinkMax = useRef(0);
  const openNonce = useRef(1);
  const areaRef = useRef<HTMLDivElement>(null);

  // The active workspace is remembered and stays mounted once visited.
  useEffect(() => {
    writeSetting(LAST_SERVICE_KEY, nav.active);
    setVisited((v) => (v.has(nav.active) ? v : new Set(v).add(nav.active)));
  }, [nav.active]);

  const switchProfile = useCallback((p: string) => {
    setContexts({});
    setProfileState(p);
    writeSetting(LAST_PROFILE_KEY, p || null);
  }, []);

  const loadProfiles = useCallback(async (announce: boolean) => {
    try {
      const list = readProfileList(await invoke<unknown>('list_aws_profiles'));
      setProfileList(list);
      if (announce) toast({ type: 'success', message: m.profilesFound(list.profiles.length) });
      return list;
    } catch (error) {
      if (announce) toast({ type: 'error', message: typeof error === 'string' ? error : m.profilesFailed });
      else console.error(m.couldNotDiscover, error);
      return null;
    }
  }, [toast]);

  // Alarm notifications and desktop widget pins the user switched on run from start-up, not
  // only once the Alarms or CloudWatch workspace opens. Pushed once the profiles are known.
  useEffect(() => {
    if (!inside || !discovered) return;
    let leave: (() => void) | null = null;
    let gone = false;
    void import('../background/follow')
      .then((settings) => {
        if (!gone) leave = settings.joinBackgroundSettings(profiles);
      })
      .catch((error) => console.error(error));
    return () => {
      gone = true;
      leave?.();
    };
  }, [inside, discovered, profiles]);

  // Start-up: discover profiles (and drop saved S3 connections of the old format).
  useEffect(() => {
    if (!inside) {
      setDiscovered(true);
      return;
    }
    const recordIds = legacyRecordIds(readSetting(LEGACY_ACCOUNTS_KEY));
    const legacy = recordIds.length
      ? invoke('remove_legacy_s3_accounts', { recordIds })
          .then(() => LEGACY_SETTINGS.forEach((key) => writeSetting(key, null)))
          .catch((error) => console.error(m.couldNotRemoveS3, error))
      : Promise.resolve();
    const names = loadProfiles(false);
    void Promise.all([legacy, names]).then(([, list]) => {
      setDiscovered(true);
      if (list) {
        const next = startingProfile(readSetting(LAST_PROFILE_KEY), list);
        if (next !== undefined) switchProfile(next);
      }
    });
  }, [inside, loadProfiles, switchProfile]);

  const closePages = () => {
    setSettingsOpen(false);
    setActivityOpen(false);
  };

  const activate = useCallback((id: string) => {
    setNav((n) => expand(n, id));
  }, []);

  const openAlarm = useCallback(
    (p: string, r: string, name: string) => {
      closePages();
      if (p && p !== profile) switchProfile(p);
      setRegion(r);
      activate('alarms');
      setFocus((f) => ({ ...f, alarms: { profile: p, region: r, name, nonce: Date.now() } }));
    },
    [profile, switchProfile, activate],
  );

  // A widget pin opens in the CloudWatch workspace (an alarm pin opens its alarm), in its own
  // profile when that is a known one.
  const openPin = useCallback(
    (id: string, pin: WidgetPin | undefined) => {
      if (pin?.kind === 'alarm') return openAlarm(pin.profile, pin.region, pin.alarmName);
      closePages();
      if (pin && pin.profile !== profile && profiles.includes(pin.profile)) switchProfile(pin.profile);
      if (pin) setRegion(pin.region);
      activate('cloudwatch');
      dispatchTabs({ id: 'cloudwatch', action: { type: 'select', key: 0 } });
      setFocus((f) => ({ ...f, cloudwatchPin: { pin: id, nonce: Date.now() } }));
    },
    [profile, profiles, switchProfile, openAlarm, activate],
  );

  const handleAppLink = useCallback(async () => {
    let link: AppLink | null = null;
    try {
      link = await invoke<AppLink | null>('take_pending_app_link');
    } catch {
      return;
    }
    if (!link) return;
    if (link.page === 'alarm') openAlarm(link.profile, link.region, link.name);
    else if (link.page === 'metric') {
      const id = link.pin;
      void import('../background/widgetPins').then(
        (settings) => openPin(id, settings.readWidgetPins().pins.find((p) => p.id === id)),
        () => openPin(id, undefined),
      );
    }
    else if (link.page === 'alarms') {
      closePages();
      activate('alarms');
    }
  }, [openAlarm, openPin, activate]);

  const openS3Uri = useCallback(
    (uri: string) => {
      closePages();
      activate('s3');
      setOpens((o) => ({ ...o, s3: { id: uri, nonce: openNonce.current++ } }));
    },
    [activate],
  );

  // Links from outside: app links, alarm notification clicks.
  useEffect(() => {
    if (!inside) return;
    const offs: (() => void)[] = [];
    let gone = false;
    const keep = (p: Promise<() => void>, failure?: string) =>
      p.then((u) => (gone ? u() : offs.push(u))).catch((e) => failure && console.warn(failure, e));
    keep(listen('app-link', () => void handleAppLink()));
    keep(listen<{ profile: string; region: string; name: string }>('alarm-open', (e) => openAlarm(e.payload.profile, e.payload.region, e.payload.name)));
    void handleAppLink();
    return () => {
      gone = true;
      offs.forEach((u) => u());
    };
  }, [inside, handleAppLink, openAlarm]);

  // S3 links: the event and the pending slot never open the same link twice.
  useEffect(() => {
    if (!inside || !discovered) return;
    const take = (link: { id: number; uri: string } | null) => {
      if (!link || typeof link.id !== 'number' || link.id <= s3LinkMax.current) return;
      s3LinkMax.current = link.id;
      openS3Uri(link.uri);
    };
    let off: (() => void) | null = null;
    let gone = false;
    listen<{ id: number; uri: string }>('open-s3-uri', (e) => take(e.payload))
      .then((u) => {
        if (gone) return u();
        off = u;
        return invoke<{ id: number; uri: string } | null>('get_pending_s3_link').then(take, () => {});
      })
      .catch(() => console.error(m.couldNotConnectS3));
    return () => {
      gone = true;
      off?.();
    };
  }, [inside, discovered, openS3Uri]);

  // Background preload, 600 ms after the scope last changed.
  useEffect(() => {
    if (!profile || !inside) return;
    const timer = setTimeout(() => preloadWorkspaces(profile, region, hidden), PRELOAD_DELAY_MS);
    return () => clearTimeout(timer);
  }, [profile, region, hidden, inside]);

  // Escape outside dialogs and menus closes the settings page.
  useEffect(() => {
    if (!settingsOpen) return;
    const onKey = (e: KeyboardEvent) => {
      if (e.key === 'Escape' && !document.querySelector('[role="dialog"], [role="menu"], [role="listbox"]')) setSettingsOpen(false);
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, [settingsOpen]);

  const onSelectService = (id: string) => {
    if (activityOpen) {
      setActivityOpen(false);
      if (id === nav.active) return;
    }
    if (settingsOpen) {
      setSettingsOpen(false);
      if (id === nav.active) return;
    }
    setNav((n) => selectService(n, id));
  };

  const setHidden = (next: string[]) => {
    setHiddenState(next);
    storeHidden(next);
    if (next.includes(nav.active)) setNav((n) => ({ ...n, active: firstVisible(next) }));
  };

  const activeEntry = workspaceEntry(nav.active);
  const isTabbed = (id: string) => workspaceEntry(id)?.hosting === 'tabs';
  const activeTabs = isTabbed(nav.active) ? tabs[nav.active] ?? initialTabs() : null;
  const activeScope = activeTabs?.tabs.find((t) => t.key === activeTabs.active)?.scope ?? null;
  const context = contexts[nav.active] ?? null;
  const entry = serviceById(nav.active);
  const page = settingsOpen ? m.pageSettings : activityOpen ? m.pageActivity : null;

  const setContextFor = useCallback((id: string) => (ctx: WorkspaceContextValue | null) => setContexts((c) => (sameContext(c[id], ctx) ? c : { ...c, [id]: ctx })), []);
  const contextSetters = useMemo(() => Object.fromEntries(catalogueIds.map((id) => [id, setContextFor(id)])), [setContextFor]);

  const adoptScope = (id: string) => (scope: Scope) => {
    if (isTabbed(id)) {
      const t = tabs[id] ?? initialTabs();
      const tab = t.tabs.find((x) => x.key === t.active);
      if (tab?.scope) {
        dispatchTabs({ id, action: { type: 'setScope', key: tab.key, scope } });
        return;
      }
    }
    if (scope.profile !== profile) switchProfile(scope.profile);
    setRegion(scope.region);
  };

  const openLogs = (lp: string, lr: string, group: string, stream?: string) => {
    closePages();
    activate('logs');
    dispatchTabs({ id: 'logs', action: { type: 'open', resourceId: stream ? `stream:${group}|${stream}` : `group:${group}`, scope: { profile: lp, region: lr }, key: newTabKey(), nonce: newTabNonce() } });
  };

  const renderWorkspace = (id: string, args: { scope: Scope | null; open: OpenRequest | null; leftCollapsed: boolean; onContextChange: (c: WorkspaceContextValue | null) => void; tabScoped: boolean }) => {
    const entry = workspaceEntry(id);
    if (!entry) return null;
    const Module = entry.module;
    const p = args.scope?.profile ?? profile;
    const r = args.scope ? args.scope.region : region;
    const scoped = !!args.scope || args.tabScoped;
    const links: FrameLinks = {
      profiles,
      switchScope: (np, nr) => adoptScope(id)({ profile: np, region: nr }),
      openAlarm,
      openSettings: () => setSettingsOpen(true),
      openService: onSelectService,
      openLogs,
      focus: (key) => (scoped ? null : focus[key] ?? null),
    };
    const extra = entry.extraProps?.(links) ?? {};
    return (
      <Suspense fallback={null}>
        <Module id={id} profile={p} region={entry.region === 'none' ? undefined : r} leftCollapsed={args.leftCollapsed} onContextChange={args.onContextChange} open={args.open} scope={args.scope} {...extra} />
      </Suspense>
    );
  };

  // A workspace away from view keeps its boxes (frame.css): focus inside it goes, as it would
  // from a box no longer displayed, so no key reaches a workspace the user cannot see.
  useLayoutEffect(() => {
    const focused = document.activeElement;
    if (focused instanceof HTMLElement && focused.closest('.workspace-host[hidden]')) focused.blur();
  }, [nav.active, settingsOpen, activityOpen]);

  const host = (id: string) => {
    const visible = id === nav.active && !settingsOpen && !activityOpen;
    const collapsed = nav.collapsed[id] ?? false;
    const hosting = workspaceEntry(id)?.hosting ?? 'split';
    let content;
    if (hosting === 'own') {
      content = (
        <WorkspaceActiveProvider value={visible}>
          {renderWorkspace(id, { scope: null, open: opens[id] ?? null, leftCollapsed: collapsed, onContextChange: contextSetters[id], tabScoped: false })}
        </WorkspaceActiveProvider>
      );
    } else if (hosting === 'tabs') {
      content = (
        <TabGroupProvider value={{ open: (resourceId, scope) => dispatchTabs({ id, action: { type: 'open', resourceId, scope, key: newTabKey(), nonce: newTabNonce() } }) }}>
        <WorkspaceTabs
          state={tabs[id] ?? initialTabs()}
          dispatch={(action) => dispatchTabs({ id, action })}
          pageProfile={profile}
          onContextChange={contextSetters[id]}
          renderTab={(tab, tabActive, onCtx) => (
            <SplitHost
              active={visible && tabActive}
              leftCollapsed={collapsed}
              open={tab.open ?? (tab.key === 0 ? opens[id] ?? null : null)}
              onContextChange={onCtx}
              onAdoptScope={adoptScope(id)}
              render={(pane) => renderWorkspace(id, { scope: pane.scope ?? tab.scope, open: pane.open, leftCollapsed: pane.leftCollapsed, onContextChange: pane.onContextChange, tabScoped: !!tab.scope })}
            />
          )}
        />
        </TabGroupProvider>
      );
    } else {
      content = (
        <SplitHost
          active={visible}
          leftCollapsed={collapsed}
          open={opens[id] ?? null}
          onContextChange={contextSetters[id]}
          onAdoptScope={adoptScope(id)}
          render={(pane) => renderWorkspace(id, { scope: pane.scope, open: pane.open, leftCollapsed: pane.leftCollapsed, onContextChange: pane.onContextChange, tabScoped: false })}
        />
      );
    }
    return (
      <div key={id} className="workspace-host" hidden={!visible} data-host={id}>
        <WorkspaceBoundary id={id} name={serviceById(id)?.name ?? id}>{content}</WorkspaceBoundary>
      </div>
    );
  };

  const regionValue = activeScope ? activeScope.region : region;
  const permissionProfile = activeScope ? activeScope.profile : profile;
  const permissionState = usePermissionState();
  const deniedRail = useMemo(() => deniedWorkspaces(permissionState.report), [permissionState.report]);
  const railStatus = useRailStatus(profiles);

  // The permission report of the pair in use: selected and kept fresh.
  useEffect(() => {
    permissionStore.select(permissionProfile, regionValue);
    void permissionStore.ensure(permissionProfile, regionValue);
  }, [permissionProfile, regionValue]);

  // Refusals AWS gave to real requests mark the reports they belong to.
  useEffect(() => {
    let off: (() => void) | null = null;
    let gone = false;
    listen<DeniedEvent>('permissions:denied', (e) => permissionStore.markDenied(e.payload))
      .then((u) => (gone ? u() : (off = u)))
      .catch((e) => console.warn('permissions:denied', e));
    return () => {
      gone = true;
      off?.();
    };
  }, []);
  const titleRegionText = activeEntry?.region === 'connection' ? context?.region || '—' : activeEntry?.region === 'none' ? context?.region || m.profileDefault : null;

  return (
    <S3LinkProvider value={{ open: openS3Uri }}>
      <div className="app">
        <SkipToWorkspace area={() => areaRef.current} />
        <TitleBar
          page={page}
          name={entry?.name ?? nav.active}
          resource={context?.resource || activeEntry?.resourceText || ''}
          showRegion={!page && activeEntry?.region === 'picker'}
          regionText={page ? null : titleRegionText}
          region={regionValue}
          contextRegion={context?.region ?? null}
          profiles={profiles}
          profileTitle={profilePickerTitle(profileList)}
          profile={activeScope ? activeScope.profile : profile}
          onRegion={(r) => {
            if (activeScope && activeTabs) dispatchTabs({ id: nav.active, action: { type: 'setScope', key: activeTabs.active, scope: { ...activeScope, region: r } } });
            else setRegion(r);
          }}
          onProfile={(p) => {
            if (activeScope && activeTabs) {
              if (p) dispatchTabs({ id: nav.active, action: { type: 'setScope', key: activeTabs.active, scope: { ...activeScope, profile: p } } });
            } else switchProfile(p);
          }}
          zoomFactor={zoomFactor(zoom)}
          insideShell={inside}
          bucketPicker={nav.active === 's3' && context?.buckets && context.chooseBucket ? { options: context.buckets, value: context.bucket ?? '', onChange: context.chooseBucket } : null}
        />
        <div className="app__body">
          <ServiceRail
            active={nav.active}
            hidden={hidden}
            collapsed={nav.collapsed}
            settingsOpen={settingsOpen}
            networkOpen={networkOpen}
            onSelect={onSelectService}
            onToggleNetwork={() => setNetworkOpen((o) => !o)}
            onToggleSettings={() => setSettingsOpen((o) => !o)}
            status={{ denied: deniedRail, ...railStatus }}
          />
          <main className="app__main">
            <div className="app__area" id="workspace" ref={areaRef} tabIndex={-1}>
              {activityOpen && !settingsOpen && <ActivityLogView onBack={() => setActivityOpen(false)} />}
              {settingsOpen && (
                <SettingsView
                  profiles={profiles}
                  profileFiles={profileList.files}
                  profileNotes={profileList.notes}
                  hidden={hidden}
                  onHidden={setHidden}
                  profile={permissionProfile}
                  region={regionValue}
                  zoom={zoom}
                  onZoom={setZoom}
                  onClose={() => setSettingsOpen(false)}
                  onOpenActivity={() => {
                    setSettingsOpen(false);
                    setActivityOpen(true);
                  }}
                  onReloadProfiles={() => void loadProfiles(true).then((list) => list && setDiscovered(true))}
                  onOpenPin={(pin) => openPin(pin.id, pin)}
                />
              )}
              {catalogueIds.filter((id) => visited.has(id)).map(host)}
            </div>
            {networkOpen && <NetworkPanel onClose={() => setNetworkOpen(false)} />}
          </main>
        </div>
        {firstRun && (
          <WelcomeChooser
            onDone={(next) => {
              setHidden(next);
              setFirstRun(false);
            }}
          />
        )}
      </div>
    </S3LinkProvider>
  );
}

setNoticeAction(signInActionFor);

export default function App() {
  return (
    <ToastProvider>
      <Frame />
      <SignInPrompt />
    </ToastProvider>
  );
}


import { useCallback, useEffect, useLayoutEffect, useMemo, useReducer, useRef, useState } from 'react';
import { isInsideShell } from '../bridge';
import { ActivityLogView } from '../activity/ActivityLogView';
import { NetworkPanel } from '../network/NetworkPanel';
import { pushStoredNetworkLogLimit } from '../network/networkLimit';
import { writeSetting } from '../lib/storage';
import type { Scope } from '../tabs/scope';
import { initialTabs, newTabKey, newTabNonce, tabsReducer, type TabsAction, type TabsState } from '../tabs/tabsReducer';
import { preloadWorkspaces, useRailStatus, workspaceEntry } from '../workspaces/registry';
import { catalogueIds, serviceById } from './catalogue';
import { frameMessages as m } from './messages';
import { expand, firstVisible, initialNavigation, isFirstRun, LAST_SERVICE_KEY, readHidden, readLastService, selectService, storeHidden } from './navigation';
import { S3LinkProvider } from '../kit/S3LinkText';
import { ServiceRail } from './ServiceRail';
import { SettingsView } from './SettingsView';
import { TitleBar } from './TitleBar';
import { ToastProvider, useToast } from './Toasts';
import { useDisplayZoom } from './useDisplayZoom';
import { useQuitShortcut } from './quit';
import { useOutsideLinks } from './useOutsideLinks';
import { usePagePermissions } from './usePagePermissions';
import { useProfiles } from './useProfiles';
import { WelcomeChooser } from './WelcomeChooser';
import { profilePickerTitle } from './profileList';
import { sameContext, type WorkspaceContextValue } from './workspaceContext';
import { SkipToWorkspace } from './SkipToWorkspace';
import { WorkspaceHost, type HostFrame } from './WorkspaceHost';
import { zoomFactor } from './zoom';
import { setNoticeAction } from '../kit/Notice';
import { SignInPrompt, signInActionFor } from '../signIn';

// The frame: the title bar, the sidebar and the area where the workspaces are hosted, with the
// settings and activity pages over it. Its concerns are hooks of their own: the profiles
// (useProfiles), links from outside (useOutsideLinks), the permission report (usePagePermissions)
// and the display zoom; each hosted workspace is a WorkspaceHost.

const PRELOAD_DELAY_MS = 600;

function tabsMapReducer(state: Record<string, TabsState>, action: { id: string; action: TabsAction }): Record<string, TabsState> {
  return { ...state, [action.id]: tabsReducer(state[action.id] ?? initialTabs(), action.action) };
}

function Frame() {
  const toast = useToast();
  const inside = isInsideShell();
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
  const [tabs, dispatchTabs] = useReducer(tabsMapReducer, {});
  const [zoom, setZoom] = useDisplayZoom();
  useQuitShortcut(inside);
  const areaRef = useRef<HTMLDivElement>(null);

  // The active workspace is remembered and stays mounted once visited.
  useEffect(() => {
    writeSetting(LAST_SERVICE_KEY, nav.active);
    setVisited((v) => (v.has(nav.active) ? v : new Set(v).add(nav.active)));
  }, [nav.active]);

  const clearContexts = useCallback(() => setContexts({}), []);
  const { profileList, profiles, discovered, profile, switchProfile, reloadProfiles } = useProfiles({ inside, toast, onSwitch: clearContexts });

  const closePages = useCallback(() => {
    setSettingsOpen(false);
    setActivityOpen(false);
  }, []);

  const activate = useCallback((id: string) => {
    setNav((n) => expand(n, id));
  }, []);

  const { opens, focus, openAlarm, openPin, openS3Uri } = useOutsideLinks({ inside, discovered, profile, profiles, switchProfile, setRegion, activate, closePages, dispatchTabs });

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

  // A workspace away from view keeps its boxes (frame.css): focus inside it goes, as it would
  // from a box no longer displayed, so no key reaches a workspace the user cannot see.
  useLayoutEffect(() => {
    const focused = document.activeElement;
    if (focused instanceof HTMLElement && focused.closest('.workspace-host[hidden]')) focused.blur();
  }, [nav.active, settingsOpen, activityOpen]);

  const hostFrame: HostFrame = {
    profile,
    region,
    opens,
    focus,
    tabs,
    dispatchTabs,
    contextSetters,
    adoptScope,
    links: { profiles, openAlarm, openSettings: () => setSettingsOpen(true), openService: onSelectService, openLogs },
  };

  const regionValue = activeScope ? activeScope.region : region;
  const permissionProfile = activeScope ? activeScope.profile : profile;
  const deniedRail = usePagePermissions(permissionProfile, regionValue);
  const railStatus = useRailStatus(profiles);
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
                  onReloadProfiles={reloadProfiles}
                  onOpenPin={(pin) => openPin(pin.id, pin)}
                />
              )}
              {catalogueIds
                .filter((id) => visited.has(id))
                .map((id) => (
                  <WorkspaceHost key={id} id={id} visible={id === nav.active && !settingsOpen && !activityOpen} collapsed={nav.collapsed[id] ?? false} frame={hostFrame} />
                ))}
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


import { X } from 'lucide-react';
import { useEffect, useState, type ReactNode } from 'react';
import { StatusChip } from '../kit';
import type { WorkspaceContextValue } from '../frame/workspaceContext';
import type { Scope } from './scope';
import type { TabsState, TabsAction } from './tabsReducer';

const texts = {
  tabs: 'Tabs',
  opening: 'Opening…',
  main: 'Main',
  noProfile: 'No profile',
  close: (what: string) => `Close tab ${what}`,
  pinned: (s: Scope) => `Pinned to profile ${s.profile} · ${s.region || 'profile default region'}`,
  follows: 'Follows the profile and region in the title bar',
};

/** The tab strip of a tabbed workspace; only the active tab is visible, each keeps its own context. */
export function WorkspaceTabs({ state, dispatch, pageProfile, renderTab, onContextChange }: {
  state: TabsState;
  dispatch: (action: TabsAction) => void;
  pageProfile: string;
  renderTab: (tab: TabsState['tabs'][number], active: boolean, onContextChange: (ctx: WorkspaceContextValue | null) => void) => ReactNode;
  onContextChange: (ctx: WorkspaceContextValue | null) => void;
}) {
  const [contexts, setContexts] = useState<Record<number, WorkspaceContextValue | null>>({});
  const activeContext = contexts[state.active] ?? null;
  useEffect(() => onContextChange(activeContext), [activeContext, onContextChange]);

  return (
    <div className="workspace">
      {state.tabs.length > 1 && (
        <div className="tabs-strip" role="tablist" aria-label={texts.tabs}>
          {state.tabs.map((tab) => {
            const resource = contexts[tab.key]?.resource;
            const text = resource || (tab.scope ? texts.opening : texts.main);
            return (
              <div
                key={tab.key}
                role="tab"
                tabIndex={0}
                aria-selected={state.active === tab.key}
                className="tabs-strip__tab"
                title={tab.scope ? texts.pinned(tab.scope) : texts.follows}
                onClick={() => dispatch({ type: 'select', key: tab.key })}
                onKeyDown={(e) => e.key === 'Enter' && dispatch({ type: 'select', key: tab.key })}
              >
                {text}
                <StatusChip tone={tab.scope ? 'info' : 'neutral'}>
                  {tab.scope ? `${tab.scope.profile} · ${tab.scope.region || 'default'}` : pageProfile || texts.noProfile}
                </StatusChip>
                {tab.scope && (
                  <button
                    type="button"
                    className="btn btn--ghost btn--icon"
                    aria-label={texts.close(resource || tab.scope.profile)}
                    onClick={(e) => {
                      e.stopPropagation();
                      dispatch({ type: 'close', key: tab.key });
                    }}
                  >
                    <X size={12} />
                  </button>
                )}
              </div>
            );
          })}
        </div>
      )}
      {state.tabs.map((tab) => (
        <div key={tab.key} hidden={state.active !== tab.key} style={{ flex: 1, minHeight: 0, display: state.active === tab.key ? 'flex' : 'none', flexDirection: 'column' }}>
          {renderTab(tab, state.active === tab.key, (ctx) => setContexts((c) => (c[tab.key] === ctx ? c : { ...c, [tab.key]: ctx })))}
        </div>
      ))}
    </div>
  );
}

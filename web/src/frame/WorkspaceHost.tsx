import { Suspense, type Dispatch } from 'react';
import { SplitHost } from '../tabs/SplitHost';
import type { OpenRequest, Scope } from '../tabs/scope';
import { initialTabs, newTabKey, newTabNonce, type TabsAction, type TabsState } from '../tabs/tabsReducer';
import { WorkspaceTabs } from '../tabs/WorkspaceTabs';
import { TabGroupProvider } from '../tabs/openIn';
import { workspaceEntry, type FrameLinks } from '../workspaces/registry';
import { serviceById } from './catalogue';
import { WorkspaceActiveProvider, type WorkspaceContextValue } from './workspaceContext';
import { WorkspaceBoundary } from './WorkspaceBoundary';

/** What every hosted workspace is given by the frame. */
export interface HostFrame {
  profile: string;
  region: string;
  opens: Record<string, OpenRequest | null>;
  focus: Record<string, unknown>;
  tabs: Record<string, TabsState>;
  dispatchTabs: Dispatch<{ id: string; action: TabsAction }>;
  contextSetters: Record<string, (c: WorkspaceContextValue | null) => void>;
  /** Adopts a scope for the workspace's active tab, or for the page. */
  adoptScope: (id: string) => (scope: Scope) => void;
  links: Omit<FrameLinks, 'switchScope' | 'focus'>;
}

function renderWorkspace(frame: HostFrame, id: string, args: { scope: Scope | null; open: OpenRequest | null; leftCollapsed: boolean; onContextChange: (c: WorkspaceContextValue | null) => void; tabScoped: boolean }) {
  const entry = workspaceEntry(id);
  if (!entry) return null;
  const Module = entry.module;
  const p = args.scope?.profile ?? frame.profile;
  const r = args.scope ? args.scope.region : frame.region;
  const scoped = !!args.scope || args.tabScoped;
  const links: FrameLinks = {
    ...frame.links,
    switchScope: (np, nr) => frame.adoptScope(id)({ profile: np, region: nr }),
    focus: (key) => (scoped ? null : frame.focus[key] ?? null),
  };
  const extra = entry.extraProps?.(links) ?? {};
  return (
    <Suspense fallback={null}>
      <Module id={id} profile={p} region={entry.region === 'none' ? undefined : r} leftCollapsed={args.leftCollapsed} onContextChange={args.onContextChange} open={args.open} scope={args.scope} {...extra} />
    </Suspense>
  );
}

/**
 * One workspace in the frame's area, hosted as its entry says: on its own, in tabs whose panes
 * split, or in one split host; hidden while another is shown, and kept mounted.
 */
export function WorkspaceHost({ id, visible, collapsed, frame }: { id: string; visible: boolean; collapsed: boolean; frame: HostFrame }) {
  const { opens, tabs, dispatchTabs, contextSetters, adoptScope } = frame;
  const hosting = workspaceEntry(id)?.hosting ?? 'split';
  let content;
  if (hosting === 'own') {
    content = (
      <WorkspaceActiveProvider value={visible}>
        {renderWorkspace(frame, id, { scope: null, open: opens[id] ?? null, leftCollapsed: collapsed, onContextChange: contextSetters[id], tabScoped: false })}
      </WorkspaceActiveProvider>
    );
  } else if (hosting === 'tabs') {
    content = (
      <TabGroupProvider value={{ open: (resourceId, scope) => dispatchTabs({ id, action: { type: 'open', resourceId, scope, key: newTabKey(), nonce: newTabNonce() } }) }}>
      <WorkspaceTabs
        state={tabs[id] ?? initialTabs()}
        dispatch={(action) => dispatchTabs({ id, action })}
        pageProfile={frame.profile}
        onContextChange={contextSetters[id]}
        renderTab={(tab, tabActive, onCtx) => (
          <SplitHost
            active={visible && tabActive}
            leftCollapsed={collapsed}
            open={tab.open ?? (tab.key === 0 ? opens[id] ?? null : null)}
            onContextChange={onCtx}
            onAdoptScope={adoptScope(id)}
            render={(pane) => renderWorkspace(frame, id, { scope: pane.scope ?? tab.scope, open: pane.open, leftCollapsed: pane.leftCollapsed, onContextChange: pane.onContextChange, tabScoped: !!tab.scope })}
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
        render={(pane) => renderWorkspace(frame, id, { scope: pane.scope, open: pane.open, leftCollapsed: pane.leftCollapsed, onContextChange: pane.onContextChange, tabScoped: false })}
      />
    );
  }
  return (
    <div className="workspace-host" hidden={!visible} data-host={id}>
      <WorkspaceBoundary id={id} name={serviceById(id)?.name ?? id}>{content}</WorkspaceBoundary>
    </div>
  );
}

import { X } from 'lucide-react';
import { createContext, useCallback, useContext, useEffect, useMemo, useReducer, useRef, useState, type ReactNode } from 'react';
import { IconButton, StatusChip } from '../kit';
import type { WorkspaceContextValue } from '../frame/workspaceContext';
import { sameContext, WorkspaceActiveProvider } from '../frame/workspaceContext';
import { adoptedScope, besideSide, initialSplit, isSplit, newOpenNonce, routeClick, splitReducer, type Side } from './splitReducer';
import type { OpenRequest, Scope } from './scope';

export const RESOURCE_MIME = 'application/x-calderix-resource';

const texts = {
  selectResource: 'Select a resource',
  ownScope: "This pane uses its own profile and region; the title bar shows the other pane's",
  closeLeft: 'Close left pane',
  closeRight: 'Close right pane',
  openLeft: 'Open on the left',
  openRight: 'Open on the right',
  replaceLeft: 'Replace the left pane',
  replaceRight: 'Replace the right pane',
};

interface PaneApi {
  route: (id: string) => Record<string, unknown>;
  openBeside: (id: string, scope: Scope | null) => void;
  recordShown: (id: string) => void;
}

const PaneContext = createContext<PaneApi | null>(null);

/** Row properties for a resource id: drag payload, Ctrl/Cmd-click opens beside, plain clicks are routed. */
export function useResourceRoute(): (id: string) => Record<string, unknown> {
  const api = useContext(PaneContext);
  return useCallback((id: string) => api?.route(id) ?? {}, [api]);
}

/**
 * Records the resource a pane shows when the workspace selects it on its own (say the first of a
 * fresh list), as a routed click does; a stable function, doing nothing outside a split host.
 */
export function useRecordShown(): (id: string) => void {
  const api = useContext(PaneContext);
  const current = useRef(api);
  current.current = api;
  return useCallback((id: string) => current.current?.recordShown(id), []);
}

export function usePaneOpenBeside(): ((id: string, scope: Scope | null) => void) | null {
  return useContext(PaneContext)?.openBeside ?? null;
}

export interface PaneRenderArgs {
  paneKey: number;
  scope: Scope | null;
  open: OpenRequest | null;
  leftCollapsed: boolean;
  active: boolean;
  onContextChange: (ctx: WorkspaceContextValue | null) => void;
}

/** One or two panes of a workspace side by side, with routing of resource rows and drop targets. */
export function SplitHost({ render, active, leftCollapsed, open, onContextChange, onAdoptScope, onSplitChange }: {
  render: (args: PaneRenderArgs) => ReactNode;
  active: boolean;
  leftCollapsed: boolean;
  open: OpenRequest | null;
  onContextChange: (ctx: WorkspaceContextValue | null) => void;
  onAdoptScope: (scope: Scope) => void;
  onSplitChange?: (split: boolean) => void;
}) {
  const [state, dispatch] = useReducer(splitReducer, undefined, initialSplit);
  const [contexts, setContexts] = useState<Record<number, WorkspaceContextValue | null>>({});
  const [drag, setDrag] = useState<{ over: Side | null } | null>(null);
  const hostRef = useRef<HTMLDivElement>(null);
  const split = isSplit(state);

  useEffect(() => onSplitChange?.(split), [split, onSplitChange]);

  // The frame's open request goes to the first pane.
  useEffect(() => {
    if (open) dispatch({ type: 'openInPane', key: state.panes[0].key, id: open.id, scope: state.panes[0].scope, nonce: open.nonce });
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [open?.nonce]);

  const activeContext = contexts[state.active] ?? null;
  useEffect(() => onContextChange(activeContext), [activeContext, onContextChange]);

  const openBeside = useCallback((side: Side, id: string, scope: Scope | null) => dispatch({ type: 'openBeside', side, id, scope, nonce: newOpenNonce() }), []);

  const closePane = (key: number) => {
    const scope = adoptedScope(state, key);
    if (scope) onAdoptScope(scope);
    dispatch({ type: 'closePane', key });
  };

  useEffect(() => {
    if (!drag) return;
    const end = () => setTimeout(() => setDrag(null), 300);
    window.addEventListener('dragend', end);
    window.addEventListener('drop', end);
    return () => {
      window.removeEventListener('dragend', end);
      window.removeEventListener('drop', end);
    };
  }, [drag]);

  useEffect(() => {
    if (!active) return;
    const onDragStart = (e: DragEvent) => {
      if (e.dataTransfer?.types.includes(RESOURCE_MIME)) setDrag({ over: null });
    };
    window.addEventListener('dragstart', onDragStart);
    return () => window.removeEventListener('dragstart', onDragStart);
  }, [active]);

  const apis = useMemo(
    () =>
      Object.fromEntries(
        state.panes.map((pane) => {
          const api: PaneApi = {
            openBeside: (id, scope) => openBeside(besideSide(state, pane.key), id, scope),
            recordShown: (id) => dispatch({ type: 'recordShown', key: pane.key, id }),
            route: (id) => ({
              draggable: true,
              onDragStart: (e: React.DragEvent) => {
                e.dataTransfer.setData(RESOURCE_MIME, id);
                e.dataTransfer.effectAllowed = 'copy';
              },
              onClickCapture: (e: React.MouseEvent) => {
                if (e.metaKey || e.ctrlKey) {
                  e.preventDefault();
                  e.stopPropagation();
                  openBeside(besideSide(state, pane.key), id, pane.scope);
                  return;
                }
                const route = routeClick(state, pane.key, id);
                if (route.kind === 'activate') {
                  e.stopPropagation();
                  dispatch({ type: 'activate', key: route.key });
                } else if (route.kind === 'openInActive') {
                  e.stopPropagation();
                  dispatch({ type: 'openInPane', key: route.key, id, scope: null, nonce: newOpenNonce() });
                } else {
                  dispatch({ type: 'recordShown', key: pane.key, id });
                }
              },
              onKeyDownCapture: (e: React.KeyboardEvent) => {
                if (e.key === 'Enter' && (e.metaKey || e.ctrlKey)) {
                  e.preventDefault();
                  e.stopPropagation();
                  openBeside(besideSide(state, pane.key), id, pane.scope);
                }
              },
            }),
          };
          return [pane.key, api];
        }),
      ) as Record<number, PaneApi>,
    [state, openBeside],
  );

  const onDrop = (side: Side, e: React.DragEvent) => {
    const id = e.dataTransfer.getData(RESOURCE_MIME);
    setDrag(null);
    if (id) openBeside(side, id, null);
  };

  return (
    <div ref={hostRef} className="split-host">
      {state.panes.map((pane, index) => {
        const paneActive = active && (!split || state.active === pane.key);
        const firstUnscoped = state.panes.find((p) => !p.scope)?.key === pane.key;
        return (
          <div
            key={pane.key}
            className="split-host__pane"
            onPointerDownCapture={(e) => {
              if (!(e.target as HTMLElement).closest('.resource-pane')) dispatch({ type: 'activate', key: pane.key });
            }}
          >
            {split && (
              <div className={`pane-head ${state.active === pane.key ? 'pane-head--active' : ''}`}>
                <span className="pane-head__text">{contexts[pane.key]?.resource || texts.selectResource}</span>
                {pane.scope && (
                  <StatusChip tone="info" title={texts.ownScope}>
                    {pane.scope.profile} · {pane.scope.region || 'default'}
                  </StatusChip>
                )}
                <IconButton label={index === 0 ? texts.closeLeft : texts.closeRight} icon={<X size={13} />} onClick={() => closePane(pane.key)} />
              </div>
            )}
            <PaneContext.Provider value={apis[pane.key]}>
              <WorkspaceActiveProvider value={paneActive}>
                {render({
                  paneKey: pane.key,
                  scope: pane.scope,
                  open: pane.open,
                  leftCollapsed: split ? !(firstUnscoped && !pane.scope) || leftCollapsed : leftCollapsed,
                  active: paneActive,
                  onContextChange: (ctx) => setContexts((c) => (sameContext(c[pane.key], ctx) ? c : { ...c, [pane.key]: ctx })),
                })}
              </WorkspaceActiveProvider>
            </PaneContext.Provider>
          </div>
        );
      })}
      {drag && (
        <div className="drop-overlay" onClick={() => setDrag(null)}>
          {(['left', 'right'] as const).map((side) => (
            <div
              key={side}
              className="drop-overlay__half"
              data-over={drag.over === side}
              onDragOver={(e) => {
                e.preventDefault();
                if (drag.over !== side) setDrag({ over: side });
              }}
              onDrop={(e) => {
                e.preventDefault();
                onDrop(side, e);
              }}
            >
              {split ? (side === 'left' ? texts.replaceLeft : texts.replaceRight) : side === 'left' ? texts.openLeft : texts.openRight}
            </div>
          ))}
        </div>
      )}
    </div>
  );
}

import { routeKey, type OpenRequest, type Scope } from './scope';

// The split host inside every hosted workspace or tab: one or two panes side by side.

export interface Pane {
  key: number;
  open: OpenRequest | null;
  shown: string | null;
  scope: Scope | null;
}

export interface SplitState {
  panes: Pane[];
  active: number;
  nextKey: number;
}

export type Side = 'left' | 'right';

export type SplitAction =
  | { type: 'openBeside'; side: Side; id: string; scope: Scope | null; nonce: number }
  | { type: 'openInPane'; key: number; id: string; scope: Scope | null; nonce: number }
  | { type: 'closePane'; key: number }
  | { type: 'activate'; key: number }
  | { type: 'recordShown'; key: number; id: string };

export const initialSplit = (): SplitState => ({ panes: [{ key: 0, open: null, shown: null, scope: null }], active: 0, nextKey: 1 });

export const isSplit = (state: SplitState) => state.panes.length > 1;

export function splitReducer(state: SplitState, action: SplitAction): SplitState {
  switch (action.type) {
    case 'openBeside': {
      const shown = routeKey(action.id, action.scope);
      if (state.panes.length === 2) {
        const target = action.side === 'left' ? state.panes[0] : state.panes[1];
        return splitReducer(state, { type: 'openInPane', key: target.key, id: action.id, scope: action.scope, nonce: action.nonce });
      }
      const existing = state.panes.find((p) => p.shown === shown);
      if (existing) return { ...state, active: existing.key };
      const pane: Pane = { key: state.nextKey, open: { id: action.id, nonce: action.nonce }, shown, scope: action.scope };
      const panes = action.side === 'left' ? [pane, ...state.panes] : [...state.panes, pane];
      return { panes, active: pane.key, nextKey: state.nextKey + 1 };
    }
    case 'openInPane': {
      const shown = routeKey(action.id, action.scope);
      const other = state.panes.find((p) => p.key !== action.key && p.shown === shown);
      if (other) return { ...state, active: other.key };
      return {
        ...state,
        panes: state.panes.map((p) =>
          p.key === action.key ? { ...p, open: { id: action.id, nonce: action.nonce }, shown, scope: action.scope } : p,
        ),
        active: action.key,
      };
    }
    case 'closePane': {
      if (state.panes.length < 2) return state;
      const rest = state.panes.filter((p) => p.key !== action.key);
      if (rest.length === state.panes.length) return state;
      const remaining = rest[0];
      const unscoped: Pane = remaining.scope
        ? { ...remaining, scope: null, shown: remaining.shown ? stripScope(remaining.shown, remaining.scope) : null }
        : remaining;
      return { ...state, panes: [unscoped], active: unscoped.key };
    }
    case 'activate':
      return state.panes.some((p) => p.key === action.key) ? { ...state, active: action.key } : state;
    case 'recordShown':
      return { ...state, panes: state.panes.map((p) => (p.key === action.key ? { ...p, shown: routeKey(action.id, p.scope) } : p)) };
  }
}

function stripScope(shown: string, scope: Scope): string {
  const prefix = `${scope.profile}|${scope.region}|`;
  return shown.startsWith(prefix) ? shown.slice(prefix.length) : shown;
}

/** The scope the page adopts when a pane closes: the remaining pane's, when it had one. */
export function adoptedScope(state: SplitState, closingKey: number): Scope | null {
  if (state.panes.length < 2) return null;
  return state.panes.find((p) => p.key !== closingKey)?.scope ?? null;
}

/** The side a routed "open beside" goes to: left from the right pane of a split, else right. */
export function besideSide(state: SplitState, fromKey: number): Side {
  return isSplit(state) && state.panes[1].key === fromKey ? 'left' : 'right';
}

/** Where a plain click on a resource row goes. */
export function routeClick(
  state: SplitState,
  paneKey: number,
  id: string,
): { kind: 'activate'; key: number } | { kind: 'openInActive'; key: number } | { kind: 'proceed' } {
  const pane = state.panes.find((p) => p.key === paneKey);
  const other = state.panes.find((p) => p.key !== paneKey && p.shown === routeKey(id, p.scope));
  if (other) return { kind: 'activate', key: other.key };
  if (isSplit(state) && state.active !== paneKey && state.panes.every((p) => !p.scope) && pane) {
    return { kind: 'openInActive', key: state.active };
  }
  return { kind: 'proceed' };
}

let nextNonce = 1;
export const newOpenNonce = () => nextNonce++;

import { sameScope, type OpenRequest, type Scope } from './scope';

// The tab group of the tabbed workspaces. The first tab (key 0) is the main tab: it has no scope,
// follows the title bar and never closes.

export interface Tab {
  key: number;
  scope: Scope | null;
  open: OpenRequest | null;
}

export interface TabsState {
  tabs: Tab[];
  active: number;
}

export type TabsAction =
  | { type: 'open'; resourceId: string; scope: Scope; key: number; nonce: number }
  | { type: 'select'; key: number }
  | { type: 'close'; key: number }
  | { type: 'setScope'; key: number; scope: Scope };

export const initialTabs = (): TabsState => ({ tabs: [{ key: 0, scope: null, open: null }], active: 0 });

export function tabsReducer(state: TabsState, action: TabsAction): TabsState {
  switch (action.type) {
    case 'open': {
      const existing = state.tabs.find((t) => t.scope && sameScope(t.scope, action.scope) && t.open?.id === action.resourceId);
      if (existing) return { ...state, active: existing.key };
      const tab: Tab = { key: action.key, scope: action.scope, open: { id: action.resourceId, nonce: action.nonce } };
      return { tabs: [...state.tabs, tab], active: tab.key };
    }
    case 'select':
      return state.tabs.some((t) => t.key === action.key) ? { ...state, active: action.key } : state;
    case 'close': {
      const index = state.tabs.findIndex((t) => t.key === action.key);
      if (index <= 0) return state;
      const tabs = state.tabs.filter((t) => t.key !== action.key);
      const active = state.active === action.key ? state.tabs[index - 1].key : state.active;
      return { tabs, active };
    }
    case 'setScope':
      return {
        ...state,
        tabs: state.tabs.map((t) => (t.key === action.key && t.scope ? { ...t, scope: action.scope } : t)),
      };
  }
}

/** The scope of the active tab; none for the main tab. */
export function activeScope(state: TabsState): Scope | null {
  return state.tabs.find((t) => t.key === state.active)?.scope ?? null;
}

// Keys of new tabs and nonces of tab open requests are page-wide.
let nextTabKey = 1;
let nextTabNonce = 1_000_000;
export const newTabKey = () => nextTabKey++;
export const newTabNonce = () => nextTabNonce++;

import { createContext, useCallback, useContext } from 'react';
import type { Scope } from './scope';
import { usePaneOpenBeside } from './SplitHost';

export interface TabGroupApi {
  open: (resourceId: string, scope: Scope) => void;
}

const TabGroupContext = createContext<TabGroupApi | null>(null);
export const TabGroupProvider = TabGroupContext.Provider;

/** Opens a resource in a scoped tab of the surrounding tab group, or beside in the split host. */
export function useOpenIn(): (mode: 'tab' | 'split', id: string, scope: Scope) => void {
  const group = useContext(TabGroupContext);
  const beside = usePaneOpenBeside();
  return useCallback(
    (mode, id, scope) => {
      if (mode === 'tab' && group) group.open(id, scope);
      else beside?.(id, scope);
    },
    [group, beside],
  );
}

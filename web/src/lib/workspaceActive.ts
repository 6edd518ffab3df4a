import { createContext, useContext } from 'react';

// Whether the workspace a component is drawn in is the one on screen, its tab and pane the
// active ones. The frame provides it; shared components below the frame read it to pause work
// (polling, tails) that nobody would see.

const ActiveContext = createContext(true);

export const WorkspaceActiveProvider = ActiveContext.Provider;

/** True while the calling workspace is on screen and its tab and pane are the active ones. */
export function useWorkspaceActive(): boolean {
  return useContext(ActiveContext);
}

import { useEffect } from 'react';
import { invoke } from '../bridge';

// Quitting from the window: Ctrl+Q anywhere in the page (the desktop window's own accelerator
// does the same before the page loads), and the About section's button. The program then stops
// its tunnels and ends, as the menu-bar item's Quit does.

/** Whether a key press is the quit shortcut: Ctrl+Q (Cmd+Q), without Alt or Shift. */
export function isQuitShortcut(e: Pick<KeyboardEvent, 'key' | 'ctrlKey' | 'metaKey' | 'altKey' | 'shiftKey'>): boolean {
  return (e.ctrlKey || e.metaKey) && !e.altKey && !e.shiftKey && e.key.toLowerCase() === 'q';
}

export function quitApp(): Promise<unknown> {
  return invoke('quit_app');
}

/** Listens for Ctrl+Q while the page runs inside the shell. */
export function useQuitShortcut(inside: boolean) {
  useEffect(() => {
    if (!inside) return;
    const onKey = (e: KeyboardEvent) => {
      if (!isQuitShortcut(e)) return;
      e.preventDefault();
      void quitApp().catch(() => undefined);
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, [inside]);
}

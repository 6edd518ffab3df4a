// The save shortcut of the open document: S with the Command key (Apple keyboards) or with Ctrl
// (the Linux window), and no other modifier.
export function isSaveShortcut(e: { key: string; ctrlKey: boolean; metaKey: boolean; altKey: boolean; shiftKey: boolean }): boolean {
  return e.key.toLowerCase() === 's' && (e.ctrlKey || e.metaKey) && !e.altKey && !e.shiftKey;
}

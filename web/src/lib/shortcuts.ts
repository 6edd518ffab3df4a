// How the pages write a keyboard shortcut for the user: with the Command sign on Apple systems and
// "Ctrl+" elsewhere (this program's desktop window runs on Linux).

/** True on macOS, iOS and iPadOS, going by what the browser reports. */
export function isApplePlatform(nav: { platform?: string; userAgent?: string } = globalThis.navigator ?? {}): boolean {
  return /Mac|iPhone|iPad|iPod/i.test(nav.platform || nav.userAgent || '');
}

/** The shortcut of the command key with `key`: "⌘C" on Apple systems, "Ctrl+C" elsewhere. */
export function commandShortcut(key: string, apple: boolean = isApplePlatform()): string {
  return apple ? `⌘${key}` : `Ctrl+${key}`;
}

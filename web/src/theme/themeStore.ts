import { useEffect, useState } from 'react';
import { DEFAULT_THEME, THEME_EVENT, THEME_KEY, themes } from './themes';

const known = new Set(themes.map((t) => t.id));

/** The stored theme when it is a known one; the default otherwise (also when storage fails). */
export function readTheme(): string {
  try {
    const stored = window.localStorage.getItem(THEME_KEY);
    return stored && known.has(stored) ? stored : DEFAULT_THEME;
  } catch {
    return DEFAULT_THEME;
  }
}

export function applyTheme(id: string): void {
  document.documentElement.setAttribute('data-theme', id);
}

export function setTheme(id: string): void {
  applyTheme(id);
  try {
    window.localStorage.setItem(THEME_KEY, id);
  } catch {
    // storage failures leave the theme applied for this page only
  }
  window.dispatchEvent(new Event(THEME_EVENT));
}

let following = false;

/** Follows theme changes made by other windows of the same origin. */
export function followThemeAcrossWindows(): void {
  if (following) return;
  following = true;
  window.addEventListener('storage', (event) => {
    if (event.key !== THEME_KEY) return;
    applyTheme(readTheme());
    window.dispatchEvent(new Event(THEME_EVENT));
  });
}

/** Holds read()'s value and reads it again whenever the theme changes. */
export function useThemeValue<T>(read: () => T): T {
  const [value, setValue] = useState(read);
  useEffect(() => {
    const update = () => setValue(() => read());
    window.addEventListener(THEME_EVENT, update);
    return () => window.removeEventListener(THEME_EVENT, update);
    // read is expected to be stable for the component's life
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, []);
  return value;
}

// Local settings of the pages. Every read tolerates a missing or malformed value; every write
// ignores storage failures.

export function readSetting(key: string): string | null {
  try {
    return window.localStorage.getItem(key);
  } catch {
    return null;
  }
}

export function writeSetting(key: string, value: string | null): void {
  try {
    if (value === null) window.localStorage.removeItem(key);
    else window.localStorage.setItem(key, value);
  } catch {
    // storage full or unavailable: the setting lives for this page only
  }
}

export function readJsonSetting<T>(key: string, fallback: T, accept: (value: unknown) => T | undefined): T {
  const raw = readSetting(key);
  if (raw === null) return fallback;
  try {
    const value = accept(JSON.parse(raw));
    return value === undefined ? fallback : value;
  } catch {
    return fallback;
  }
}

/** Announces a setting that other components follow: "calderix-<topic>-change". */
export function announceSetting(topic: string): void {
  window.dispatchEvent(new Event(`calderix-${topic}-change`));
}

import { listen, invoke } from '../bridge';

// What the alarm watch and the widget pins follow alike: a local setting that announces its
// changes, and a status list the back end keeps and replaces by event.

/** Subscribes to a setting's change event and to other windows' storage changes. */
export function subscribeTo(event: string) {
  return (notify: () => void) => {
    window.addEventListener(event, notify);
    window.addEventListener('storage', notify);
    return () => {
      window.removeEventListener(event, notify);
      window.removeEventListener('storage', notify);
    };
  };
}

export function localStorageRaw(key: string): string | null {
  try {
    return window.localStorage.getItem(key);
  } catch {
    return null;
  }
}

/** A list the back end keeps: fetched once, then replaced by every event; failures leave it empty. */
export function feed<T>(command: 'alarm_watch_status' | 'widget_pins_status', event: string) {
  let list: T[] = [];
  let started = false;
  const subscribers = new Set<() => void>();
  const replace = (next: unknown) => {
    if (!Array.isArray(next)) return;
    list = next as T[];
    subscribers.forEach((s) => s());
  };
  const start = () => {
    if (started) return;
    started = true;
    listen<unknown>(event, (e) => replace(e.payload)).catch(() => undefined);
    invoke(command).then(replace).catch(() => undefined);
  };
  return {
    subscribe(notify: () => void) {
      start();
      subscribers.add(notify);
      return () => subscribers.delete(notify);
    },
    get: () => list,
  };
}


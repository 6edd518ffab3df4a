import { useCallback, useEffect, useRef, useState } from 'react';
import { useWorkspaceActive } from '../lib/workspaceActive';
import { readSetting, writeSetting } from '../lib/storage';

export const AUTO_REFRESH_CHOICES = [0, 10, 30, 60, 300] as const;

export const autoRefreshKey = (scope: string) => `calderix.autoRefresh.${scope}`;

export function readAutoRefresh(scope: string): number {
  const n = Number(readSetting(autoRefreshKey(scope)));
  return (AUTO_REFRESH_CHOICES as readonly number[]).includes(n) ? n : 0;
}

export function intervalText(seconds: number): string {
  return seconds >= 60 ? `${seconds / 60}m` : `${seconds}s`;
}

/** The auto-refresh loop: one call at a time, the period counted from the end of the last call. */
export function useAutoRefresh(scope: string, callback: () => unknown, enabled = true): [number, (seconds: number) => void] {
  const [interval, setIntervalState] = useState(() => readAutoRefresh(scope));
  const active = useWorkspaceActive();
  const latest = useRef(callback);
  latest.current = callback;

  const setInterval = useCallback(
    (seconds: number) => {
      setIntervalState(seconds);
      writeSetting(autoRefreshKey(scope), String(seconds));
    },
    [scope],
  );

  useEffect(() => {
    if (!interval || !enabled || !active) return;
    let timer: ReturnType<typeof setTimeout> | null = null;
    let stopped = false;
    const arm = () => {
      timer = setTimeout(async () => {
        if (document.visibilityState !== 'hidden') {
          try {
            await latest.current();
          } catch {
            // a failed refresh waits for the next period
          }
        }
        if (!stopped) arm();
      }, interval * 1000);
    };
    arm();
    return () => {
      stopped = true;
      if (timer) clearTimeout(timer);
    };
  }, [interval, enabled, active]);

  return [interval, setInterval];
}

import { useCallback, useEffect, useState } from 'react';
import { invoke, isInsideShell } from '../bridge';
import { readZoomLevel, storeZoomLevel, zoomFactor, zoomForKey } from './zoom';

// Only the answer to the latest request is applied: quick presses send several, and an earlier
// level arriving late must not undo a later one.
let zoomRequest = 0;

function applyZoom(level: number): void {
  const factor = zoomFactor(level);
  const ticket = ++zoomRequest;
  const css = () => {
    document.documentElement.style.setProperty('zoom', String(factor));
  };
  if (!isInsideShell()) {
    css();
    return;
  }
  // A host without a window of its own (the headless one) answers native: false; the page then
  // zooms its content as a browser would, so it lays out what the desktop window shows.
  invoke<{ native?: boolean } | null>('plugin:webview|set_webview_zoom', { value: factor })
    .then((answer) => {
      if (ticket !== zoomRequest) return;
      if (answer?.native === false) {
        document.documentElement.style.setProperty('--native-zoom', '1');
        css();
        return;
      }
      document.documentElement.style.removeProperty('zoom');
      document.documentElement.style.setProperty('--native-zoom', String(factor));
    })
    .catch(() => {
      if (ticket === zoomRequest) css();
    });
}

/** The display zoom level: applied at once, stored, and moved with Ctrl/Cmd and + - 0. */
export function useDisplayZoom(): [number, (level: number) => void] {
  const [level, setLevelState] = useState(readZoomLevel);
  const setLevel = useCallback((next: number) => {
    setLevelState(next);
    storeZoomLevel(next);
  }, []);

  useEffect(() => applyZoom(level), [level]);

  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      const next = zoomForKey(level, e);
      if (next === null) return;
      e.preventDefault();
      e.stopPropagation();
      setLevel(next);
    };
    window.addEventListener('keydown', onKey, true);
    return () => window.removeEventListener('keydown', onKey, true);
  }, [level, setLevel]);

  return [level, setLevel];
}

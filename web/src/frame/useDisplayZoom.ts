import { useCallback, useEffect, useState } from 'react';
import { invoke, isInsideShell } from '../bridge';
import { readZoomLevel, storeZoomLevel, zoomFactor, zoomForKey } from './zoom';

// Only the answer to the latest request is applied: quick presses send several, and an earlier
// level arriving late must not undo a later one.
let zoomRequest = 0;
// Whether the host scales the view itself (the desktop window); until it has said so the page
// zooms its own content, so the very first frame is already at the display zoom.
let nativeZoom = false;
let appliedLevel: number | null = null;

function applyZoom(level: number): void {
  appliedLevel = level;
  const factor = zoomFactor(level);
  const ticket = ++zoomRequest;
  const root = document.documentElement;
  const css = () => {
    root.style.setProperty('zoom', String(factor));
    root.style.setProperty('--page-css-zoom', String(factor));
  };
  if (!nativeZoom) css();
  if (!isInsideShell()) return;
  // A host without a window of its own (the headless one) answers native: false; the page then
  // zooms its content as a browser would, so it lays out what the desktop window shows.
  invoke<{ native?: boolean } | null>('plugin:webview|set_webview_zoom', { value: factor })
    .then((answer) => {
      if (ticket !== zoomRequest) return;
      if (answer?.native === false) {
        nativeZoom = false;
        root.style.setProperty('--native-zoom', '1');
        css();
        return;
      }
      nativeZoom = true;
      root.style.removeProperty('zoom');
      root.style.removeProperty('--page-css-zoom');
      root.style.setProperty('--native-zoom', String(factor));
    })
    .catch(() => {
      if (ticket === zoomRequest) css();
    });
}

/** Applies the stored level before the first render, so the page never paints at another zoom. */
export function applyStartZoom(): void {
  applyZoom(readZoomLevel());
}

/** The display zoom level: applied at once, stored, and moved with Ctrl/Cmd and + - 0. */
export function useDisplayZoom(): [number, (level: number) => void] {
  const [level, setLevelState] = useState(readZoomLevel);
  const setLevel = useCallback((next: number) => {
    setLevelState(next);
    storeZoomLevel(next);
  }, []);

  useEffect(() => {
    if (level !== appliedLevel) applyZoom(level);
  }, [level]);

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

import { useCallback, useEffect, useRef, useState } from 'react';

/**
 * A value that shows for a moment and then clears (a "Copied" label, say). A new flash restarts the
 * moment, so an earlier flash's timer never clears a later one, and nothing fires after unmount.
 */
export function useFlash<T>(ms: number): [T | null, (value: T) => void] {
  const [value, setValue] = useState<T | null>(null);
  const timer = useRef<ReturnType<typeof setTimeout> | null>(null);
  useEffect(() => () => {
    if (timer.current !== null) clearTimeout(timer.current);
  }, []);
  const flash = useCallback((next: T) => {
    if (timer.current !== null) clearTimeout(timer.current);
    setValue(next);
    timer.current = setTimeout(() => {
      timer.current = null;
      setValue(null);
    }, ms);
  }, [ms]);
  return [value, flash];
}

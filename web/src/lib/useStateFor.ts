import { useCallback, useState } from 'react';

// State read for one thing (a file, an alarm, a broker), kept with the key of what it was read
// for and given back only while the component is still about that thing. The render right after
// the key changes comes before the effect that clears the state and reads anew: without the key it
// would draw the last thing's data under the new one's name.

/** The value set for `key`, or null while none has been set for it; the setter tags what it sets with the key of its render. */
export function useStateFor<T>(key: string): [T | null, (value: T | null) => void] {
  const [held, setHeld] = useState<{ key: string; value: T } | null>(null);
  const set = useCallback((value: T | null) => setHeld(value === null ? null : { key, value }), [key]);
  return [held !== null && held.key === key ? held.value : null, set];
}

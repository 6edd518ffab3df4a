import { useEffect, useRef } from 'react';
import type { OpenRequest } from '../../tabs/scope';
import { findRequested } from './openRequest';

/**
 * Selects the function an open request asks for, once per nonce, as soon as a list holds it. A
 * request for a function the list lacks waits: a later list that brings it (a refresh) opens it.
 */
export function useFunctionOpen<T extends { name: string; arn: string }>(open: OpenRequest | null | undefined, functions: readonly T[] | null, select: (fn: T) => void): void {
  const handled = useRef<number | null>(null);
  const latest = useRef(select);
  latest.current = select;
  useEffect(() => {
    if (!open || !functions || handled.current === open.nonce) return;
    const asked = findRequested(functions, open.id);
    if (!asked) return;
    handled.current = open.nonce;
    latest.current(asked);
  }, [open?.nonce, functions]);
}

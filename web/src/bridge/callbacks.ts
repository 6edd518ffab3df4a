import type { Delivery } from './globals';

// Page functions the host can call back by number: event handlers and channels.

type Callback = (payload: unknown) => void;

interface Entry {
  fn: Callback;
  once: boolean;
}

const table = new Map<number, Entry>();
let next = 1;

/** Registers a page function with the shell and answers its number. */
export function registerCallback(fn: Callback, once = false): number {
  const id = next++;
  table.set(id, { fn, once });
  return id;
}

export function unregisterCallback(id: number): void {
  table.delete(id);
}

export function hasCallback(id: number): boolean {
  return table.has(id);
}

/** Hands a batch of deliveries to their callbacks in order; unknown numbers are dropped. */
export function deliver(items: readonly Delivery[]): void {
  for (const item of items) {
    const entry = table.get(item.callback);
    if (!entry) continue;
    if (entry.once) table.delete(item.callback);
    try {
      entry.fn(item.payload);
    } catch (error) {
      // One failing handler must not starve the rest of the batch.
      queueMicrotask(() => {
        throw error;
      });
    }
  }
}

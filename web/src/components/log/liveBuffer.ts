// Bounded lists for live views and searches: a chatty source never grows a page without limit.

export interface LiveBuffer<T> {
  items: T[];
  bytes: number;
}

export function newBuffer<T>(): LiveBuffer<T> {
  return { items: [], bytes: 0 };
}

/** Appends, then evicts the oldest until both bounds hold; returns how many were evicted. */
export function pushWithEviction<T>(buffer: LiveBuffer<T>, items: readonly T[], sizeOf: (item: T) => number, maxItems: number, maxBytes: number): number {
  for (const item of items) {
    buffer.items.push(item);
    buffer.bytes += sizeOf(item);
  }
  let evicted = 0;
  while (evicted < buffer.items.length && (buffer.items.length - evicted > maxItems || buffer.bytes > maxBytes)) {
    buffer.bytes -= sizeOf(buffer.items[evicted]);
    evicted += 1;
  }
  if (evicted > 0) buffer.items.splice(0, evicted);
  return evicted;
}

/** Appends and keeps the newest `limit`; returns how many were dropped. */
export function keepNewest<T>(list: T[], items: readonly T[], limit: number): number {
  list.push(...items);
  const dropped = Math.max(0, list.length - limit);
  if (dropped > 0) list.splice(0, dropped);
  return dropped;
}

/** Appends while both bounds hold; `capped` when something had to be left out. */
export function appendUntilCap<T>(existing: readonly T[], items: readonly T[], sizeOf: (item: T) => number, maxItems: number, maxBytes: number): { items: T[]; capped: boolean } {
  const out = [...existing];
  let bytes = out.reduce((n, item) => n + sizeOf(item), 0);
  for (const item of items) {
    const size = sizeOf(item);
    if (out.length >= maxItems || bytes + size > maxBytes) return { items: out, capped: true };
    out.push(item);
    bytes += size;
  }
  return { items: out, capped: false };
}

/** The size estimate of a log event for buffer accounting. */
export const eventSize = (e: { message: string }) => e.message.length * 2 + 64;

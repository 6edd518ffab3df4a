import { resourceSettings } from './resourceSettings';

// The page's result cache: resource lists survive switching between workspaces; concurrent readers
// of one key share one request; a failed refresh keeps the previous value.

interface Entry {
  value?: unknown;
  at?: number;
  inflight?: Promise<unknown>;
}

export class ResultCache {
  private readonly entries = new Map<string, Entry>();

  constructor(
    private readonly ttlSeconds: () => number = () => resourceSettings().ttlSeconds,
    private readonly clock: () => number = () => Date.now(),
  ) {}

  cached<T>(keyParts: readonly unknown[], fetch: () => Promise<T>, force = false, now?: number, minTtlSeconds?: number): Promise<T> {
    const key = keyParts.map((p) => String(p ?? '')).join('\0');
    const entry = this.entries.get(key) ?? {};
    if (entry.inflight) return entry.inflight as Promise<T>;
    let ttl = this.ttlSeconds();
    if (ttl !== 0 && minTtlSeconds !== undefined) ttl = Math.max(ttl, minTtlSeconds);
    const t = now ?? this.clock();
    if (!force && entry.at !== undefined && t - entry.at < ttl * 1000) return Promise.resolve(entry.value as T);

    const previous = { value: entry.value, at: entry.at };
    const request: Promise<T> = (async () => fetch())().then(
      (value) => {
        this.entries.set(key, { value, at: now ?? this.clock() });
        return value;
      },
      (error) => {
        const current = this.entries.get(key);
        if (current?.inflight === request) this.entries.set(key, { value: previous.value, at: previous.at });
        throw error;
      },
    );
    this.entries.set(key, { value: entry.value, at: entry.at, inflight: request });
    return request;
  }

  /** Drops every settled entry whose key starts with the prefix parts (empty prefix: everything). */
  invalidate(prefixParts: readonly unknown[] = []): void {
    const prefix = prefixParts.map((p) => String(p ?? '')).join('\0');
    for (const [key, entry] of this.entries) {
      if (entry.inflight) continue;
      if (key.startsWith(prefix)) {
        this.entries.delete(key);
      }
    }
  }
}

export const resultCache = new ResultCache();

export function cached<T>(keyParts: readonly unknown[], fetch: () => Promise<T>, force = false, minTtlSeconds?: number): Promise<T> {
  return resultCache.cached(keyParts, fetch, force, undefined, minTtlSeconds);
}

export function invalidate(prefixParts: readonly unknown[] = []): void {
  resultCache.invalidate(prefixParts);
}

import { describe, expect, it } from 'vitest';
import { OperationStatusTracker, type OperationState, type OperationTimers } from './operationStatus';

/** Timers moved on by hand. */
function manualTimers(lingerMs = 2_000) {
  let now = 0;
  const due: { at: number; run: () => void; id: number }[] = [];
  let ids = 0;
  const timers: OperationTimers = {
    schedule: (run, ms) => {
      const id = ++ids;
      due.push({ at: now + ms, run, id });
      return id;
    },
    cancel: (handle) => {
      const i = due.findIndex((d) => d.id === handle);
      if (i >= 0) due.splice(i, 1);
    },
    lingerMs,
  };
  const advance = (ms: number) => {
    now += ms;
    for (const d of [...due].sort((a, b) => a.at - b.at)) {
      if (d.at > now) continue;
      due.splice(due.indexOf(d), 1);
      d.run();
    }
  };
  return { timers, advance, pending: () => due.length };
}

describe('operation status', () => {
  it.each([
    [true, 'completed'],
    [false, 'error'],
  ] as const)('ends as %s → %s, and goes 2 s later', (ok, status) => {
    const seen: (OperationState | null)[] = [];
    const { timers, advance } = manualTimers();
    const t = new OperationStatusTracker((s) => seen.push(s), timers);
    const op = t.begin('Deleting 2 items');
    expect(t.state).toEqual({ name: 'Deleting 2 items', status: 'processing' });
    op.end(ok);
    expect(t.state).toEqual({ name: 'Deleting 2 items', status });
    advance(1_999);
    expect(t.state).not.toBeNull();
    advance(1);
    expect(t.state).toBeNull();
    expect(seen.map((s) => s?.status ?? null)).toEqual(['processing', status, null]);
  });

  it('a newer operation is not removed by the older one’s timer or end', () => {
    const { timers, advance, pending } = manualTimers();
    const t = new OperationStatusTracker(() => undefined, timers);
    const first = t.begin('Renaming "a.txt"');
    first.end(true);
    advance(1_000);
    const second = t.begin('Moving 1 item');
    expect(pending()).toBe(0);
    advance(5_000);
    expect(t.state).toEqual({ name: 'Moving 1 item', status: 'processing' });
    first.end(false);
    expect(t.state).toEqual({ name: 'Moving 1 item', status: 'processing' });
    second.end(true);
    second.end(false);
    expect(t.state?.status).toBe('completed');
  });
});

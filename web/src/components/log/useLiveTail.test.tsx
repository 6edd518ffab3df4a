import { act } from 'react';
import { createRoot, type Root } from 'react-dom/client';
import { afterEach, describe, expect, it } from 'vitest';
import type { LiveBatch } from './liveTail';
import { useLiveTail } from './useLiveTail';

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

let root: Root | null = null;
afterEach(async () => {
  await act(async () => root?.unmount());
  root = null;
  document.body.innerHTML = '';
});

const batch = (liveId: string, over: Partial<LiveBatch<string>> = {}): LiveBatch<string> => ({ liveId, messages: [], dropped: 0, error: null, notice: null, ended: false, ...over });

interface Bounds {
  maxMessages: number;
  maxBytes: number;
}

async function mount(visible = true, bounds: Bounds = { maxMessages: 3, maxBytes: 100 }) {
  const calls: string[] = [];
  let deliver: ((b: LiveBatch<string>) => void) | null = null;
  const view: { current: ReturnType<typeof useLiveTail<string>> | null } = { current: null };
  function Probe({ shown, limits = bounds }: { shown: boolean; limits?: Bounds }) {
    view.current = useLiveTail<string>({
      listen: async (onBatch) => {
        calls.push('listen');
        deliver = onBatch;
        return () => calls.push('unlisten');
      },
      stop: async (id) => calls.push(`stop ${id}`),
      sizeOf: (s) => s.length,
      maxMessages: limits.maxMessages,
      maxBytes: limits.maxBytes,
      visible: shown,
    });
    return null;
  }
  const host = document.createElement('div');
  document.body.append(host);
  root = createRoot(host);
  await act(async () => root!.render(<Probe shown={visible} />));
  return {
    calls,
    view: () => view.current!,
    send: async (b: LiveBatch<string>) => act(async () => deliver?.(b)),
    rerender: async (shown: boolean, limits?: Bounds) => act(async () => root!.render(<Probe shown={shown} limits={limits} />)),
  };
}

function deferred<T>() {
  let resolve!: (v: T) => void;
  let reject!: (e: unknown) => void;
  const promise = new Promise<T>((res, rej) => { resolve = res; reject = rej; });
  return { promise, resolve, reject };
}

describe('useLiveTail', () => {
  it('replays the batches of its own session that came before the start answered', async () => {
    const t = await mount();
    const started = deferred<string>();
    let result: Promise<boolean> | null = null;
    await act(async () => { result = t.view().start(() => started.promise); });
    expect(t.view().state).toBe('starting');
    await t.send(batch('mine', { messages: ['a'] }));
    await t.send(batch('other', { messages: ['x'] }));
    await act(async () => started.resolve('mine'));
    expect(await result).toBe(true);
    expect(t.view().state).toBe('live');
    expect(t.view().rows).toEqual(['a']);
    await t.send(batch('mine', { messages: ['b', 'c', 'd'], notice: 'sampled' }));
    await t.send(batch('other', { messages: ['y'] }));
    expect(t.view().rows).toEqual(['b', 'c', 'd']);
    expect(t.view().dropped).toBe(1);
    expect(t.view().notice).toBe('sampled');
  });

  it.each([
    { name: 'an ended batch', end: async (t: Awaited<ReturnType<typeof mount>>) => t.send(batch('s', { ended: true, error: 'gone' })), error: 'gone' },
    { name: 'stop', end: async (t: Awaited<ReturnType<typeof mount>>) => act(async () => t.view().stop()), error: null },
    { name: 'becoming invisible', end: async (t: Awaited<ReturnType<typeof mount>>) => t.rerender(false), error: null },
  ])('$name ends the view and keeps the lines', async ({ end, error }) => {
    const t = await mount();
    await act(async () => { await t.view().start(async () => 's'); });
    await t.send(batch('s', { messages: ['a'] }));
    await end(t);
    expect(t.view().state).toBe('off');
    expect(t.view().rows).toEqual(['a']);
    expect(t.view().error).toBe(error);
    expect(t.calls).toContain('stop s');
    expect(t.calls).toContain('unlisten');
  });

  it('stops the session a superseded start obtained', async () => {
    const t = await mount();
    const first = deferred<string>();
    let result: Promise<boolean> | null = null;
    await act(async () => { result = t.view().start(() => first.promise); });
    await act(async () => t.view().stop());
    await act(async () => first.resolve('late'));
    expect(await result).toBe(false);
    expect(t.calls).toContain('stop late');
    expect(t.view().state).toBe('off');
  });

  it('shows a failed start as its error', async () => {
    const t = await mount();
    await act(async () => { await t.view().start(async () => { throw new Error('Live tail limit reached. Stop another live tail first.'); }); });
    expect(t.view().state).toBe('off');
    expect(t.view().error).toBe('Live tail limit reached. Stop another live tail first.');
    await act(async () => { await t.view().start(async () => { throw {}; }); });
    expect(t.view().error).toBe('Could not start the live view.');
  });

  it('pauses the display, not the buffer', async () => {
    const t = await mount();
    await act(async () => { await t.view().start(async () => 's'); });
    await act(async () => t.view().pause());
    await t.send(batch('s', { messages: ['a', 'b'] }));
    expect(t.view().rows).toEqual([]);
    await act(async () => t.view().resume());
    expect(t.view().rows).toEqual(['a', 'b']);
    await act(async () => t.view().clear());
    expect(t.view().rows).toEqual([]);
  });

  it.each([
    { name: 'fewer messages', limits: { maxMessages: 2, maxBytes: 100 }, rows: ['ccc', 'dd'], dropped: 2, after: ['dd', 'e'] },
    { name: 'fewer bytes', limits: { maxMessages: 10, maxBytes: 4 }, rows: ['dd'], dropped: 3, after: ['dd', 'e'] },
    { name: 'a bound above the buffer', limits: { maxMessages: 10, maxBytes: 100 }, rows: ['a', 'bb', 'ccc', 'dd'], dropped: 0, after: ['a', 'bb', 'ccc', 'dd', 'e'] },
  ])('a running view trims to $name at once, before any new batch', async ({ limits, rows, dropped, after }) => {
    const t = await mount(true, { maxMessages: 10, maxBytes: 100 });
    await act(async () => { await t.view().start(async () => 's'); });
    await t.send(batch('s', { messages: ['a', 'bb', 'ccc', 'dd'] }));
    await t.rerender(true, limits);
    expect(t.view().rows).toEqual(rows);
    expect(t.view().dropped).toBe(dropped);
    await t.send(batch('s', { messages: ['e'] }));
    expect(t.view().rows).toEqual(after);
  });

  it('a paused view counts the trim at once and shows the trimmed buffer on resume', async () => {
    const t = await mount(true, { maxMessages: 10, maxBytes: 100 });
    await act(async () => { await t.view().start(async () => 's'); });
    await t.send(batch('s', { messages: ['a', 'b', 'c'] }));
    await act(async () => t.view().pause());
    await t.rerender(true, { maxMessages: 1, maxBytes: 100 });
    expect(t.view().dropped).toBe(2);
    expect(t.view().rows).toEqual(['a', 'b', 'c']);
    await act(async () => t.view().resume());
    expect(t.view().rows).toEqual(['c']);
  });

  it('a stopped view keeps its rows when the bounds change', async () => {
    const t = await mount(true, { maxMessages: 10, maxBytes: 100 });
    await act(async () => { await t.view().start(async () => 's'); });
    await t.send(batch('s', { messages: ['a', 'b', 'c'] }));
    await act(async () => t.view().stop());
    await t.rerender(true, { maxMessages: 1, maxBytes: 100 });
    expect(t.view().rows).toEqual(['a', 'b', 'c']);
    expect(t.view().dropped).toBe(0);
  });
});

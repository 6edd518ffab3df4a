import { act } from 'react';
import { createRoot, type Root } from 'react-dom/client';
import { afterEach, describe, expect, it } from 'vitest';
import { usePointerDrag, type DragStep } from './usePointerDrag';
import { latestRequest } from './useLatestRequest';

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

let root: Root | null = null;
afterEach(async () => {
  await act(async () => root?.unmount());
  root = null;
  document.body.innerHTML = '';
});

function pointer(target: EventTarget, type: string, x: number, y = 0, button = 0) {
  target.dispatchEvent(new PointerEvent(type, { bubbles: true, clientX: x, clientY: y, button }));
}

describe('pointer drag', () => {
  async function mount(startAllowed = true) {
    const log: string[] = [];
    function Handle() {
      const onPointerDown = usePointerDrag({
        onStart: () => startAllowed,
        onMove: (s: DragStep) => log.push(`move ${s.dx},${s.dy} step ${s.stepX},${s.stepY}`),
        onEnd: (s) => log.push(`end ${s.dx}`),
      });
      return <div id="handle" onPointerDown={onPointerDown} />;
    }
    const host = document.createElement('div');
    document.body.append(host);
    root = createRoot(host);
    await act(async () => root!.render(<Handle />));
    return { log, handle: host.querySelector('#handle')! };
  }

  it('reports the distance from the start and each step, over the whole window, until release', async () => {
    const { log, handle } = await mount();
    pointer(handle, 'pointerdown', 100, 10);
    pointer(window, 'pointermove', 110, 10);
    pointer(window, 'pointermove', 130, 5);
    pointer(window, 'pointerup', 130, 5);
    pointer(window, 'pointermove', 200, 0);
    expect(log).toEqual(['move 10,0 step 10,0', 'move 30,-5 step 20,-5', 'end 30']);
  });

  it('a refused start leaves the pointer alone', async () => {
    const { log, handle } = await mount(false);
    pointer(handle, 'pointerdown', 0);
    pointer(window, 'pointermove', 50);
    pointer(window, 'pointerup', 50);
    expect(log).toEqual([]);
  });

  it('a drag in progress ends quietly when the component goes', async () => {
    const { log, handle } = await mount();
    pointer(handle, 'pointerdown', 0);
    await act(async () => root!.unmount());
    root = null;
    pointer(window, 'pointermove', 40);
    pointer(window, 'pointerup', 40);
    expect(log).toEqual([]);
  });
});

describe('latest request', () => {
  it.each<[string, (r: ReturnType<typeof latestRequest>) => (() => boolean)[], boolean[]]>([
    ['a lone request is the newest', (r) => [r.begin()], [true]],
    ['a newer request makes the older one stale', (r) => [r.begin(), r.begin()], [false, true]],
    ['dropping makes every request stale', (r) => { const a = r.begin(); r.drop(); return [a]; }, [false]],
    ['a request after a drop is the newest again', (r) => { r.drop(); return [r.begin()]; }, [true]],
  ])('%s', (_name, run, expected) => {
    expect(run(latestRequest()).map((latest) => latest())).toEqual(expected);
  });
});

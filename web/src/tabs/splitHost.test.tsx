import { act, useEffect } from 'react';
import { afterEach, describe, expect, it } from 'vitest';
import { cleanup, render } from '../testing/render';
import { SplitHost, usePaneOpenBeside, useRecordShown, useResourceRoute } from './SplitHost';

// A workspace with two listed resources; on mount it may select the first on its own, as a list
// does when its answer arrives.
function Workspace({ autoSelect }: { autoSelect: boolean }) {
  const route = useResourceRoute();
  const openBeside = usePaneOpenBeside();
  const recordShown = useRecordShown();
  useEffect(() => {
    if (autoSelect) recordShown('fn-a');
  }, [autoSelect, recordShown]);
  return (
    <div className="resource-pane">
      {['fn-a', 'fn-b'].map((id) => (
        <div key={id} role="option" data-id={id} {...route(id)} />
      ))}
      <button type="button" data-beside="fn-a" onClick={() => openBeside?.('fn-a', null)} />
      <button type="button" data-beside="fn-b" onClick={() => openBeside?.('fn-b', null)} />
    </div>
  );
}

const click = (host: HTMLElement, selector: string) =>
  act(async () => (host.querySelector(selector) as HTMLElement).dispatchEvent(new MouseEvent('click', { bubbles: true })));

describe('the resource a pane shows', () => {
  afterEach(cleanup);

  it.each<[string, boolean, string | null, string, number]>([
    ['selected on its own, the first resource is not opened again beside it', true, null, 'fn-a', 1],
    ['clicked, a resource is not opened again beside it', false, '[data-id="fn-a"]', 'fn-a', 1],
    ['another resource opens beside', true, null, 'fn-b', 2],
    ['nothing recorded yet, a resource opens beside', false, null, 'fn-a', 2],
  ])('%s', async (_name, autoSelect, clicked, beside, panes) => {
    const host = await render(
      <SplitHost
        render={() => <Workspace autoSelect={autoSelect} />}
        active
        leftCollapsed={false}
        open={null}
        onContextChange={() => {}}
        onAdoptScope={() => {}}
      />,
    );
    if (clicked) await click(host, clicked);
    await click(host, `[data-beside="${beside}"]`);
    expect(host.querySelectorAll('.split-host__pane')).toHaveLength(panes);
  });
});

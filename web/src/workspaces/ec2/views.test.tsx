import { act } from 'react';
import { cleanup, render } from '../../testing/render';
import { afterEach, describe, expect, it } from 'vitest';
import { useTransport } from '../../bridge';
import { RecordingTransport } from '../../bridge/testTransport';
import { DEFAULT_FILTER, type InstanceSummary } from './ec2Model';
import { InstanceList } from './InstanceList';
import { MonitoringTab } from './InstanceTabs';

afterEach(cleanup);

describe('EC2 monitoring tab', () => {
  it.each<[string, unknown]>([
    ['no series at all', { results: [] }],
    ['series without points', { results: [{ id: 'cpu_0', label: 'Average', timestamps: [], values: [] }] }],
  ])('an empty chart says so in the shared words: %s', async (_name, answer) => {
    useTransport(new RecordingTransport((cmd) => (cmd === 'cloudwatch_get_metric_data' ? answer : null)));
    const host = await render(<MonitoringTab profile="p" region="eu-west-1" detail={{ id: 'i-1', monitoring: 'disabled' }} reloadKey={0} />);
    const empties = [...host.querySelectorAll('.chart-panel')].map((p) => p.querySelector('.empty-state')?.textContent ?? null);
    expect(empties).toEqual(Array(4).fill('No data in this range'));
  });
});

describe('EC2 instance list keys', () => {
  const row = (id: string, name: string): InstanceSummary => ({
    id, name, state: 'running', instanceType: 't3.micro', privateIp: null, publicIp: null, availabilityZone: null, launchTime: null,
  });
  const rows = [row('i-1', 'a'), row('i-2', 'b'), row('i-3', 'c')];

  async function mount(selected: string | null) {
    const opened: string[] = [];
    const host = await render(
      <InstanceList
        profile="p" region="r" instances={rows} shown={rows} truncated={false} loading={false} error={null}
        filter={DEFAULT_FILTER} text="" selected={selected}
        onText={() => {}} onFilter={() => {}} onRefresh={() => {}} onSelect={(i) => opened.push(i.id)}
      />,
    );
    const stops = () => [...host.querySelectorAll<HTMLElement>('[role="option"]')].filter((o) => o.tabIndex === 0).map((o) => o.dataset.instance);
    const key = async (k: string) => {
      const el = document.activeElement as HTMLElement;
      await act(async () => void el.dispatchEvent(new KeyboardEvent('keydown', { key: k, bubbles: true })));
    };
    return { host, opened, stops, key };
  }

  it.each<[string | null, string]>([
    [null, 'i-1'],
    ['i-2', 'i-2'],
  ])('one Tab stop: with %s open it is %s', async (selected, stop) => {
    const { stops } = await mount(selected);
    expect(stops()).toEqual([stop]);
  });

  it('arrows move the cursor and the Tab stop; Enter opens the item under it', async () => {
    const { host, opened, stops, key } = await mount(null);
    await act(async () => host.querySelector<HTMLElement>('[data-instance="i-1"]')!.focus());
    await key('ArrowDown');
    await key('ArrowDown');
    await key('ArrowDown');
    expect((document.activeElement as HTMLElement).dataset.instance).toBe('i-3');
    expect(stops()).toEqual(['i-3']);
    await key('ArrowUp');
    await key('Enter');
    expect(opened).toEqual(['i-2']);
    await key('Home');
    expect((document.activeElement as HTMLElement).dataset.instance).toBe('i-1');
  });
});

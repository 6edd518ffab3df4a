import { act } from 'react';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { useTransport } from '../../bridge';
import { RecordingTransport } from '../../bridge/testTransport';
import { pressKey, sizeLists } from '../../testing/listSizes';
import { cleanup, render } from '../../testing/render';
import type { EcsNetworkMap, NetworkPeerPort } from './networkMapModel';
import { ServiceNetworkTab } from './ServiceNetworkTab';

// The Network tab at the bound of its queries, 5,000 rows a direction: a destination's connections
// and the domains resolved draw only the rows in view, each list one Tab stop.

const COUNT = 5_000;
const port = (i: number): NetworkPeerPort => ({ port: 1024 + i, protocol: 'tcp', portName: null, direction: 'out', bytesSent: 1000, bytesReceived: 2000, flows: 3, rejectedFlows: 0 });
const map: EcsNetworkMap = {
  service: 'web',
  taskAddresses: ['10.0.0.5'],
  vpcId: 'vpc-1',
  rangeMinutes: 60,
  flowLog: { id: 'fl-1', logGroup: 'flows' },
  flowLogIssue: null,
  dnsLog: null,
  dnsIssue: null,
  peers: [{ address: '10.0.9.9', kind: 'rds', label: 'orders-db', interfaceId: null, ports: Array.from({ length: COUNT }, (_, i) => port(i)), domains: ['orders.internal'] }],
  domains: Array.from({ length: COUNT }, (_, i) => ({ name: `host-${i}.example.com`, lookups: 2, failures: 0, addresses: ['10.1.0.1'] })),
  bytesScanned: null,
  truncated: true,
};

let unsize = () => {};
beforeEach(() => void (unsize = sizeLists(300, 23)));
afterEach(async () => {
  await cleanup();
  unsize();
});

describe('the Network tab of a service with 5,000 connections and 5,000 domains', () => {
  it.each([
    ['connections of the destination', 'Connections of orders-db', () => '10.0.9.9', (i: number) => `${1024 + i}/tcp`],
    ['domains resolved', `Domains resolved (${COUNT})`, (i: number) => `host-${i}.example.com`, () => '2'],
  ])('the %s draw only the rows in view, one Tab stop, and End draws the last', async (_, label, first, second) => {
    useTransport(new RecordingTransport((cmd) => (cmd === 'get_ecs_network_map' ? map : null)));
    const host = await render(<ServiceNetworkTab profile="p" region="eu-west-1" cluster="c" service="web" />);
    const node = host.querySelector('[role="button"][aria-label^="orders-db"]')!;
    await act(async () => void node.dispatchEvent(new MouseEvent('click', { bubbles: true })));
    const list = host.querySelector<HTMLElement>(`[role="list"][aria-label="${label}"]`)!;
    expect(list, label).toBeTruthy();
    const rows = () => [...list.querySelectorAll<HTMLElement>('[data-index]')];
    const cells = (r: Element) => [...r.children].slice(0, 2).map((c) => c.textContent);
    // Drawing every row took a table row for each of the 5,000, both lists together over 80,000 nodes.
    expect(host.querySelectorAll('*').length).toBeLessThan(2_000);
    expect(rows().length).toBeGreaterThan(5);
    expect(rows().length).toBeLessThanOrEqual(40);
    expect(rows()[0].getAttribute('aria-setsize')).toBe(String(COUNT));
    expect(cells(rows()[0])).toEqual([first(0), second(0)]);
    expect([...list.closest('.virtual-list')!.querySelectorAll('[tabindex="0"], button')]).toEqual([rows()[0]]);
    await act(async () => rows()[0].focus());
    await pressKey('End');
    expect(cells(document.activeElement!)).toEqual([first(COUNT - 1), second(COUNT - 1)]);
    expect(rows().length).toBeLessThanOrEqual(41);
  });
});

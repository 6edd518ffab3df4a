import { act, useState } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { sizeBoxes } from '../../testing/boxSizes';
import { useTransport } from '../../bridge';
import { deliver } from '../../bridge/callbacks';
import { RecordingTransport } from '../../bridge/testTransport';
import type { KafkaMessage } from '../../components/tunnel/kafkaMessages';
import { cleanup, render } from '../../testing/render';
import { typeInto } from '../../testing/typeInto';
import { MessagesView } from './MessagesView';

const preview = (text: string) => ({ encoding: 'utf8' as const, text, size: text.length, truncated: false });
const message = (partition: number, offset: number): KafkaMessage => ({ partition, offset, timestamp: 1_700_000_000_000, key: preview(`k${offset}`), value: preview(`v${offset}`), headers: [], sizeBytes: 10 });

function button(host: HTMLElement, name: string): HTMLButtonElement | undefined {
  return [...host.querySelectorAll('button')].find((b) => b.textContent === name);
}

// The grid and its menus take a while to render the first time when the machine is busy.

let unsize = () => {};
describe('MessagesView', { timeout: 20_000 }, () => {
  let transport: RecordingTransport;
  let reads: { messages: KafkaMessage[]; reachedEnd: boolean }[];
  beforeEach(() => {
    window.localStorage.clear();
    reads = [];
    transport = new RecordingTransport((cmd) => {
      if (cmd === 'kafka_list_topics') return [{ name: 'orders', internal: false, partitions: 8 }];
      if (cmd === 'kafka_key_partition') return { partition: 2, partitions: 8, partitioner: 'murmur2', sampled: 40, matched: 38, reason: null };
      if (cmd === 'kafka_read_messages') {
        const next = reads.shift() ?? { messages: [], reachedEnd: true };
        return { ...next, scanned: next.messages.length, budgetExhausted: false, positions: [{ partition: 2, earliest: 0, latest: 9, nextOffset: 7 }] };
      }
      return null;
    });
    useTransport(transport);
    // The message grid draws only the rows its scroll box has room for: give every box a size.
    unsize = sizeBoxes({ clientHeight: () => 600, clientWidth: () => 1200 });
  });
  afterEach(async () => {
    await cleanup();
    vi.restoreAllMocks();
    unsize();
  });
  const messageRows = (host: HTMLElement) => host.querySelectorAll('[role="grid"][aria-label="Messages"] [data-message]');

  const open = () => render(<MessagesView tunnelId="t-1" active browse={{ topic: 'orders', nonce: 1 }} />, 10);

  it('refuses a backwards range before asking the back end', async () => {
    const host = await open();
    await typeInto(host.querySelector<HTMLInputElement>('input[aria-label="Partitions"]')!, '5-3');
    await act(async () => button(host, 'Read')!.click());
    expect(host.textContent).toContain('The range 5-3 runs backwards.');
    await typeInto(host.querySelector<HTMLInputElement>('input[aria-label="Partitions"]')!, '0-9');
    await act(async () => button(host, 'Read')!.click());
    expect(host.textContent).toContain('This topic has partitions 0-7.');
    expect(transport.calls.some((c) => c.cmd === 'kafka_read_messages')).toBe(false);
  });

  it('routes a key to its partition, pages older and stops at the start', async () => {
    reads = [
      { messages: [message(2, 9), message(2, 8)], reachedEnd: false },
      { messages: [message(2, 7)], reachedEnd: true },
    ];
    const host = await open();
    await typeInto(host.querySelector<HTMLInputElement>('input[aria-label="Key"]')!, 'user-7');
    await act(async () => button(host, 'Read')!.click());
    const first = transport.calls.find((c) => c.cmd === 'kafka_read_messages')!.args as { request: { partitions: number[]; key: string; start: unknown } };
    expect(first.request.partitions).toEqual([2]);
    expect(first.request.start).toEqual({ kind: 'latest' });
    expect(host.textContent).toContain('user-7 → partition 2 · murmur2, matched 38 of 40 sampled');
    expect(messageRows(host)).toHaveLength(2);
    await act(async () => button(host, 'Load older')!.click());
    const second = transport.calls.filter((c) => c.cmd === 'kafka_read_messages')[1].args as { request: { positions: unknown } };
    expect(second.request.positions).toEqual([{ partition: 2, offset: 7 }]);
    expect(messageRows(host)).toHaveLength(3);
    expect(host.textContent).toContain('Reached the start');
    expect(button(host, 'Load older')).toBeUndefined();
    expect(host.textContent).toContain('Showing 3 · scanned 3');
  });
});

describe('MessagesView across tab, topic and tail changes', { timeout: 20_000 }, () => {
  let transport: RecordingTransport;
  let releaseStart: ((id: string) => void) | null;
  let setActive: ((active: boolean) => void) | null;
  let setBrowse: ((browse: { topic: string; nonce: number }) => void) | null;
  beforeEach(() => {
    window.localStorage.clear();
    releaseStart = null;
    transport = new RecordingTransport((cmd) => {
      if (cmd === 'kafka_list_topics') return [{ name: 'orders', internal: false, partitions: 4 }];
      if (cmd === 'plugin:event|listen') return 7;
      if (cmd === 'kafka_tail_start') return new Promise<string>((resolve) => (releaseStart = resolve));
      if (cmd === 'export_text_file') return '/tmp/orders.jsonl';
      if (cmd === 'kafka_read_messages') {
        const cut = { ...message(1, 4), value: { encoding: 'utf8' as const, text: 'v'.repeat(10), size: 50, truncated: true } };
        return { messages: [cut], scanned: 1, budgetExhausted: false, reachedEnd: true, positions: [] };
      }
      if (cmd === 'kafka_read_message') return { ...message(1, 4), value: preview('v'.repeat(50)) };
      return null;
    });
    useTransport(transport);
    unsize = sizeBoxes({ clientHeight: () => 600, clientWidth: () => 1200 });
  });
  afterEach(async () => {
    await cleanup();
    vi.restoreAllMocks();
    unsize();
  });

  function Switchable({ tunnelId = 't-1' }: { tunnelId?: string }) {
    const [active, set] = useState(true);
    const [browse, browseTo] = useState({ topic: 'orders', nonce: 1 });
    setActive = set;
    setBrowse = browseTo;
    return <MessagesView tunnelId={tunnelId} active={active} browse={browse} />;
  }
  const tailEvent = (payload: object) => {
    const listen = transport.calls.find((c) => c.cmd === 'plugin:event|listen')!.args as { handler: number };
    return act(async () => deliver([{ callback: listen.handler, payload: { event: 'kafka-tail', id: 7, payload } }]));
  };

  it('a topic list answered after the tab was left still fills the Topic select', async () => {
    let releaseTopics: ((rows: unknown) => void) | null = null;
    transport = new RecordingTransport((cmd) => (cmd === 'kafka_list_topics' ? new Promise((resolve) => (releaseTopics = resolve)) : null));
    useTransport(transport);
    // A tunnel of its own, so no earlier test's cached list answers.
    const host = await render(<Switchable tunnelId="t-topics" />, 10);
    const partitions = () => host.querySelector('input[aria-label="Partitions"]')!.getAttribute('placeholder');
    expect(partitions()).toBe('All');
    await act(async () => setActive!(false));
    await act(async () => releaseTopics!([{ name: 'orders', internal: false, partitions: 4 }]));
    await act(async () => setActive!(true));
    expect(partitions()).toBe('All (0–3)');
    expect(transport.calls.filter((c) => c.cmd === 'kafka_list_topics')).toHaveLength(1);
  });

  it('the message pane and the export keep the topic that was read after the form names another', async () => {
    const host = await render(<Switchable tunnelId="t-two-topics" />, 10);
    await act(async () => button(host, 'Read')!.click());
    await act(async () => setBrowse!({ topic: 'payments', nonce: 2 }));
    await act(async () => host.querySelector<HTMLElement>('[data-message="1:4"]')!.click());
    expect(host.querySelector('[aria-label="Message"] strong')!.getAttribute('title')).toBe('orders partition 1 offset 4');
    await act(async () => button(host, 'Load full message')!.click());
    expect(transport.calls.find((c) => c.cmd === 'kafka_read_message')!.args).toEqual({ tunnelId: 't-two-topics', topic: 'orders', partition: 1, offset: 4 });
    await act(async () => host.querySelector<HTMLButtonElement>('button[aria-label="Export loaded messages as JSON Lines"]')!.click());
    expect((transport.calls.find((c) => c.cmd === 'export_text_file')!.args as { fileName: string }).fileName).toBe('orders.jsonl');
  });

  it('a tail still starting when the tab is left is stopped once its id is known', async () => {
    const host = await render(<Switchable />, 10);
    await act(async () => button(host, 'Live tail')!.click());
    expect(transport.calls.some((c) => c.cmd === 'kafka_tail_start')).toBe(true);
    await act(async () => setActive!(false));
    await act(async () => releaseStart!('tail-9'));
    expect(transport.calls.filter((c) => c.cmd === 'kafka_tail_stop').map((c) => c.args)).toEqual([{ tailId: 'tail-9' }]);
    expect(transport.calls.some((c) => c.cmd === 'plugin:event|unlisten')).toBe(true);
    expect(button(host, 'Live tail')).toBeDefined();
  });

  it('exports the tail buffer it shows, newest first, as JSON Lines', async () => {
    const host = await render(<Switchable />, 10);
    await act(async () => button(host, 'Live tail')!.click());
    await act(async () => releaseStart!('tail-1'));
    await tailEvent({ tailId: 'tail-1', messages: [message(0, 1), message(0, 2)], dropped: 0, skipped: 0, error: null, ended: false });
    await tailEvent({ tailId: 'other', messages: [message(0, 99)], dropped: 0, skipped: 0, error: null, ended: false });
    expect(host.textContent).toContain('2 in buffer (keeps 1,000)');
    await act(async () => button(host, 'Stop')!.click());
    expect(transport.calls.filter((c) => c.cmd === 'kafka_tail_stop').map((c) => c.args)).toEqual([{ tailId: 'tail-1' }]);
    const exportButton = host.querySelector<HTMLButtonElement>('button[aria-label="Export loaded messages as JSON Lines"]')!;
    await act(async () => exportButton.click());
    const call = transport.calls.find((c) => c.cmd === 'export_text_file')!.args as { fileName: string; contents: string; extension: string };
    expect([call.fileName, call.extension]).toEqual(['orders.jsonl', 'jsonl']);
    expect(call.contents.trimEnd().split('\n').map((l) => JSON.parse(l).offset)).toEqual([2, 1]);
    expect(host.textContent).toContain('Saved 2 messages to /tmp/orders.jsonl.');
  });
});

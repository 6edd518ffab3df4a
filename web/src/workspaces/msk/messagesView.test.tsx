import { act } from 'react';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { useTransport } from '../../bridge';
import { RecordingTransport } from '../../bridge/testTransport';
import type { KafkaMessage } from '../../components/tunnel/kafkaMessages';
import { cleanup, render } from '../../testing/render';
import { MessagesView } from './MessagesView';

const preview = (text: string) => ({ encoding: 'utf8' as const, text, size: text.length, truncated: false });
const message = (partition: number, offset: number): KafkaMessage => ({ partition, offset, timestamp: 1_700_000_000_000, key: preview(`k${offset}`), value: preview(`v${offset}`), headers: [], sizeBytes: 10 });

function button(host: HTMLElement, name: string): HTMLButtonElement | undefined {
  return [...host.querySelectorAll('button')].find((b) => b.textContent === name);
}

async function type(input: HTMLInputElement, value: string) {
  await act(async () => {
    const setter = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value')!.set!;
    setter.call(input, value);
    input.dispatchEvent(new Event('input', { bubbles: true }));
  });
}

describe('MessagesView', () => {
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
  });
  afterEach(cleanup);

  const open = () => render(<MessagesView tunnelId="t-1" active browse={{ topic: 'orders', nonce: 1 }} />, 10);

  it('refuses a backwards range before asking the back end', async () => {
    const host = await open();
    await type(host.querySelector<HTMLInputElement>('input[aria-label="Partitions"]')!, '5-3');
    await act(async () => button(host, 'Read')!.click());
    expect(host.textContent).toContain('The range 5-3 runs backwards.');
    await type(host.querySelector<HTMLInputElement>('input[aria-label="Partitions"]')!, '0-9');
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
    await type(host.querySelector<HTMLInputElement>('input[aria-label="Key"]')!, 'user-7');
    await act(async () => button(host, 'Read')!.click());
    const first = transport.calls.find((c) => c.cmd === 'kafka_read_messages')!.args as { request: { partitions: number[]; key: string; start: unknown } };
    expect(first.request.partitions).toEqual([2]);
    expect(first.request.start).toEqual({ kind: 'latest' });
    expect(host.textContent).toContain('user-7 → partition 2 · murmur2, matched 38 of 40 sampled');
    expect(host.querySelectorAll('tbody tr')).toHaveLength(2);
    await act(async () => button(host, 'Load older')!.click());
    const second = transport.calls.filter((c) => c.cmd === 'kafka_read_messages')[1].args as { request: { positions: unknown } };
    expect(second.request.positions).toEqual([{ partition: 2, offset: 7 }]);
    expect(host.querySelectorAll('tbody tr')).toHaveLength(3);
    expect(host.textContent).toContain('Reached the start');
    expect(button(host, 'Load older')).toBeUndefined();
    expect(host.textContent).toContain('Showing 3 · scanned 3');
  });
});

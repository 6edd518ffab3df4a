import { describe, expect, it } from 'vitest';
import { bodyKind, bodyPreview, deadLetterTargetName, isDeadLetterQueue, isFifoQueue, mergeFetched, receiveAllowed, secondsInWords, type SqsMessage } from './sqsModel';

const msg = (id: string): SqsMessage => ({ id, body: '', attributes: {}, systemAttributes: {} });

describe('sqs model', () => {
  it('names dead-letter queues by a whole dlq token or dead-letter', () => {
    const cases: [string, boolean][] = [
      ['orders-dlq', true], ['orders_DLQ.fifo', true], ['DLQ', true], ['dlq-orders', true], ['sdlqueue', false],
      ['orders-dlqx', false], ['payments-dead-letter', true], ['DeadLetterQueue', true], ['orders', false],
    ];
    for (const [name, dlq] of cases) expect([name, isDeadLetterQueue(name)]).toEqual([name, dlq]);
    expect(isFifoQueue('jobs.fifo')).toBe(true);
    expect(isFifoQueue('jobs-fifo')).toBe(false);
  });

  it('words seconds by the largest unit that divides them', () => {
    const cases: [number, string][] = [[90, '90s'], [3600, '1h'], [120, '2m'], [86400, '1d'], [172800, '2d'], [0, '0s'], [5, '5s'], [5400, '90m']];
    for (const [s, words] of cases) expect(secondsInWords(s)).toBe(words);
  });

  it('allows a peek by Max alone and a receive by all three', () => {
    expect(receiveAllowed({ max: 11, visibility: 5, wait: 0 })).toEqual({ peek: false, receive: false });
    expect(receiveAllowed({ max: 10, visibility: 5, wait: 21 })).toEqual({ peek: true, receive: false });
    expect(receiveAllowed({ max: 1, visibility: 43200, wait: 20 })).toEqual({ peek: true, receive: true });
    expect(receiveAllowed({ max: 0, visibility: 0, wait: 0 })).toEqual({ peek: false, receive: false });
    expect(receiveAllowed({ max: 5, visibility: 43201, wait: 0 }).receive).toBe(false);
  });

  it('keeps the newest hundred fetched messages first', () => {
    const kept = Array.from({ length: 99 }, (_, i) => msg(`old-${i}`));
    const merged = mergeFetched(kept, [msg('a'), msg('b')]);
    expect(merged.length).toBe(100);
    expect(merged.slice(0, 3).map((x) => x.id)).toEqual(['a', 'b', 'old-0']);
    expect(merged[99].id).toBe('old-97');
  });

  it('tells JSON bodies from text and previews them flat', () => {
    expect(bodyKind('{"a":1}')).toBe('JSON');
    expect(bodyKind('[1,')).toBe('TEXT');
    expect(bodyKind('plain')).toBe('TEXT');
    expect(bodyPreview('  a\n\n b  ')).toBe('a b');
    expect(bodyPreview('')).toBe('(empty body)');
    expect(bodyPreview('x'.repeat(300)).length).toBe(240);
    expect(deadLetterTargetName('arn:aws:sqs:eu-west-1:123456789012:orders-dlq')).toBe('orders-dlq');
    expect(deadLetterTargetName(null)).toBe('None');
  });
});

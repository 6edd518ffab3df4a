import { describe, expect, it } from 'vitest';
import { groupByInvocation, requestIdOf } from './invocations';

const A = '11111111-aaaa-4bbb-8ccc-000000000001';
const B = '11111111-aaaa-4bbb-8ccc-000000000002';

describe('grouping by invocation', () => {
  it.each([
    [`START RequestId: ${A} Version: $LATEST`, A],
    [`2026-01-01T10:00:00.000Z\t${A}\tINFO\thello`, A],
    [`{"level":"info","requestId":" ${A} "}`, A],
    [`{"record":{"requestId":"${B}"}}`, B],
    [`handled request_id="${B}" ok`, B],
    ['no id here', null],
  ])('%s belongs to %s', (message, id) => {
    expect(requestIdOf(message)).toBe(id);
  });

  it('groups, counts and orders newest first with other lines last', () => {
    const groups = groupByInvocation([
      { eventId: '1', timestamp: 10, message: `START RequestId: ${A} Version: $LATEST` },
      { eventId: '2', timestamp: 11, message: `2026-01-01T10:00:00.000Z\t${A}\tERROR\tboom` },
      { eventId: '2', timestamp: 11, message: `2026-01-01T10:00:00.000Z\t${A}\tERROR\tboom` },
      { eventId: '3', timestamp: 12, message: `REPORT RequestId: ${A}\tDuration: 12.34 ms\tBilled Duration: 13 ms\tMemory Size: 128 MB\tMax Memory Used: 70 MB\tInit Duration: 150.5 ms` },
      { eventId: '4', timestamp: 5, message: 'a stray line' },
      { eventId: '5', timestamp: 20, message: `START RequestId: ${B} Version: $LATEST` },
      { eventId: '6', timestamp: 21, message: `2026-01-01T10:00:03.000Z ${B} Task timed out after 3.00 seconds` },
    ]);
    expect(groups.map((g) => g.id)).toEqual([B, A, 'other']);
    const a = groups[1];
    expect(a.events).toHaveLength(3);
    expect(a.errors).toBe(1);
    expect(a.durationMs).toBe(12.34);
    expect(a.initMs).toBe(150.5);
    expect(a.coldStart).toBe(true);
    expect(a.memorySizeMb).toBe(128);
    expect(groups[0].timedOut).toBe(true);
  });
});

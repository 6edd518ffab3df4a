import { describe, expect, it } from 'vitest';
import { emptyText, offersAllLines, searchEnd, searchStatus, searchTexts } from './searchTexts';

const A = '11111111-aaaa-4bbb-8ccc-000000000001';
const none = { filterPattern: '', requestId: '' };
const byPattern = { filterPattern: '"Task timed out"', requestId: '' };
const byId = { filterPattern: '', requestId: A };

describe('Lambda log search texts', () => {
  it.each([
    [12, [{ id: A }, { id: 'b' }, { id: 'other' }], none, '12 events · 2 invocations'],
    [1, [{ id: A }], none, '1 event · 1 invocation'],
    [0, [], byPattern, '0 events · 0 invocations · filtered'],
    [4, [{ id: A }], byId, '4 events · 1 invocation · filtered'],
    [10000, [{ id: 'other' }], { filterPattern: '  ', requestId: ' ' }, '10,000 events · 0 invocations'],
    [3, [{ id: A }], null, '3 events · 1 invocation'],
  ])('%d events in %j searched for %j: %s', (events, groups, q, text) => {
    expect(searchStatus(events, groups, q)).toBe(text);
  });

  it.each([
    [none, searchTexts.noEvents],
    [null, searchTexts.noEvents],
    [byPattern, searchTexts.noMatch],
    [byId, searchTexts.noMatch],
  ])('empty after %j', (q, text) => {
    expect(emptyText(q)).toEqual(text);
  });

  it.each([
    ['tok', 10, 'more'],
    ['tok', 10000, 'more'],
    [null, 10000, '10,000-event limit'],
    [null, 9999, 'End of results'],
    [null, 0, 'End of results'],
  ])('token %s with %d events ends with %s', (token, events, end) => {
    expect(searchEnd(token, events)).toBe(end);
  });

  it.each([
    [A, none, true],
    [A, byPattern, true],
    [A, byId, false],
    [A, { filterPattern: '', requestId: ` ${A} ` }, false],
    ['other', none, false],
    [A, null, true],
  ])('group %s searched for %j offers all lines: %s', (id, q, offered) => {
    expect(offersAllLines({ id }, q)).toBe(offered);
  });
});

import { describe, expect, it } from 'vitest';
import { prettyJson } from '../components/log/logText';
import { bodyDocument } from '../workspaces/sqs/sqsModel';
import { eventForDisplay } from '../workspaces/sfn/ExecutionTabs';
import { DEEP_NOTE, jsonDepth, tooDeep, viewJson, VIEW_DEPTH_LIMIT } from './jsonDepth';

const nested = (depth: number) => '['.repeat(depth) + ']'.repeat(depth);
const deep = nested(20_000);

describe('JSON depth', () => {
  it.each([
    ['', 0],
    ['42', 0],
    ['{}', 1],
    ['{"a":[1,{"b":[]}]}', 4],
    ['["[[[[", "}}}"]', 1],
    ['["a\\"[[[", 1]', 1],
    [nested(129), 129],
  ])('%s nests %i deep', (text, depth) => {
    expect(jsonDepth(text)).toBe(depth);
  });

  it('draws the line at the view limit', () => {
    expect(tooDeep(nested(VIEW_DEPTH_LIMIT))).toBe(false);
    expect(tooDeep(nested(VIEW_DEPTH_LIMIT + 1))).toBe(true);
  });

  it('shows a document within the limit pretty, one past it raw with the note, other text as it came', () => {
    expect(viewJson('{"a":[1]}')).toEqual({ text: '{\n  "a": [\n    1\n  ]\n}', note: null });
    expect(viewJson(deep)).toEqual({ text: deep, note: DEEP_NOTE });
    expect(viewJson('not json')).toEqual({ text: 'not json', note: null });
  });
});

// Each view of outside JSON text gives back the raw text of a 20,000-deep document instead of
// recursing into it or laying it out.
describe('views of deeply nested outside data', () => {
  it('an SQS body', () => {
    expect(bodyDocument(deep)).toEqual({ text: deep, name: 'message.txt', note: DEEP_NOTE });
    expect(bodyDocument('{"id":1}')).toEqual({ text: '{\n  "id": 1\n}', name: 'message.json', note: null });
  });

  it('a log line or Lambda answer', () => {
    expect(prettyJson(deep)).toBeNull();
    expect(prettyJson(nested(3))).toBe('[\n  [\n    []\n  ]\n]');
  });

  it('a Step Functions event with JSON texts inside', () => {
    expect(eventForDisplay({ details: { input: deep } })).toEqual({ details: { input: deep } });
    expect(eventForDisplay({ details: { input: '{"a":1}' } })).toEqual({ details: { input: { a: 1 } } });
  });
});

import { describe, expect, it } from 'vitest';
import { buildReadRequest, conditionsFor, defaultForm, favouriteSummary, formIdentity, itemColumns, readFavourites, tableSizeText, valueText, type TableDetail } from './dynamodbModel';

const orders: TableDetail = {
  name: 'orders', status: 'ACTIVE', arn: null, itemCount: 0, sizeBytes: 0,
  partitionKey: { name: 'pk', kind: 'S' }, sortKey: { name: 'sk', kind: 'N' },
  indexes: [
    { name: 'byStatus', kind: 'global', partitionKey: { name: 'status', kind: 'S' }, sortKey: { name: 'createdAt', kind: 'N' } },
    { name: 'byTotal', kind: 'local', partitionKey: { name: 'pk', kind: 'S' }, sortKey: { name: 'total', kind: 'N' } },
  ],
};

describe('dynamodb request building', () => {
  it('refuses in order before any request', () => {
    const cases: [Partial<typeof defaultForm>, string][] = [
      [{ operation: 'query', indexName: 'gone' }, 'Index “gone” no longer exists on orders.'],
      [{ limit: 0 }, 'Page limit must be 1–1000.'],
      [{ limit: 1.5 }, 'Page limit must be 1–1000.'],
      [{ operation: 'query' }, 'Enter a value for partition key “pk”, or use Browse.'],
      [{ operation: 'get', partitionValue: 'c1' }, 'Enter sk.'],
      [{ operation: 'query', partitionValue: 'c1', sortCondition: 'gt' }, 'Enter sk.'],
      [{ operation: 'query', partitionValue: 'c1', sortCondition: 'between', sortValue: '1' }, 'Enter the second sort key value.'],
      [{ namesJson: '[1]' }, 'Expression names must be a JSON object.'],
      [{ valuesJson: '{' }, 'Expression values must be a JSON object.'],
    ];
    for (const [form, error] of cases) expect(buildReadRequest(orders, { ...defaultForm, ...form })).toEqual({ error });
  });

  it('builds a GSI query without consistency and a get with names only under a projection', () => {
    const gsi = buildReadRequest(orders, { ...defaultForm, operation: 'query', indexName: 'byStatus', partitionValue: 'open', sortCondition: 'gte', sortValue: '5', consistentRead: true });
    expect(gsi).toEqual({ request: { table: 'orders', operation: 'query', index: 'byStatus', key: { status: { S: 'open' } }, sortCondition: 'gte', sortValue: { N: '5' }, limit: 50, scanForward: true } });
    const get = buildReadRequest(orders, { ...defaultForm, operation: 'get', indexName: 'byStatus', partitionValue: 'c1', sortValue: '2', namesJson: '{"#n":"note"}', valuesJson: '{":v":{"S":"x"}}', filterExpression: 'x' });
    expect(get).toEqual({ request: { table: 'orders', operation: 'get', key: { pk: { S: 'c1' }, sk: { N: '2' } }, consistentRead: false } });
    const projected = buildReadRequest(orders, { ...defaultForm, operation: 'get', partitionValue: 'c1', sortValue: '2', namesJson: '{"#n":"note"}', projectionExpression: ' #n ' });
    expect(projected).toMatchObject({ request: { projectionExpression: '#n', expressionNames: { '#n': 'note' } } });
  });

  it('offers no begins-with on a number sort key', () => {
    expect(conditionsFor({ name: 'sk', kind: 'N' })).not.toContain('begins_with');
    expect(conditionsFor({ name: 'sk', kind: 'S' })).toContain('begins_with');
  });
});

describe('dynamodb favourites', () => {
  it('identifies a read by what it reads, not by fields that do not apply', () => {
    const a = { ...defaultForm, operation: 'get' as const, partitionValue: 'c1', sortValue: '1', limit: 10, filterExpression: 'x' };
    const b = { ...a, limit: 99, filterExpression: 'y', indexName: 'byStatus' };
    expect(formIdentity(a)).toBe(formIdentity(b));
    expect(formIdentity({ ...defaultForm, filterExpression: ' a ' })).toBe(formIdentity({ ...defaultForm, filterExpression: 'a' }));
    expect(formIdentity({ ...defaultForm, partitionValue: 'x' })).toBe(formIdentity(defaultForm));
    expect(formIdentity({ ...defaultForm, operation: 'query', partitionValue: 'x' })).not.toBe(formIdentity({ ...defaultForm, operation: 'query', partitionValue: 'y' }));
  });

  it('reads stored favourites leniently and summarises them', () => {
    const raw = JSON.stringify([
      { id: '1', profile: 'p', region: 'r', table: 't', form: { operation: 'query', partitionValue: 'c1', sortCondition: 'between', sortValue: '1', sortEnd: '9', limit: 'x', filterExpression: '#s = :s' } },
      { id: '2', profile: 'p', region: 'r', table: 't', form: { operation: 'delete' } },
      { id: '3', profile: 'p', table: 't', form: { operation: 'scan' } },
    ]);
    const favs = readFavourites(raw);
    expect(favs.map((f) => f.id)).toEqual(['1']);
    expect(favs[0].form.limit).toBe(50);
    expect(favouriteSummary('t', favs[0].form)).toBe('t · Query “c1” · between 1 and 9 · #s = :s');
    expect(favouriteSummary('t', { ...defaultForm, indexName: 'g' })).toBe('t · Scan on g');
    expect(favouriteSummary('t', { ...defaultForm, operation: 'get', partitionValue: 'a', sortValue: 'b' })).toBe('t · Get “a” / “b”');
    expect(readFavourites('{')).toEqual([]);
  });
});

describe('dynamodb display', () => {
  it('shows typed values, sizes and key columns first', () => {
    expect(valueText({ M: { a: { L: [{ N: '1' }, { B: 'aGk=' }, { NULL: true }] }, b: { SS: ['x', 'y'] } } })).toBe('{a: [1, base64: aGk=, null], b: x, y}');
    expect(valueText(undefined)).toBe('—');
    expect([tableSizeText(null), tableSizeText(1023), tableSizeText(1536), tableSizeText(5 * 1024 * 1024), tableSizeText(3 * 1024 ** 3)]).toEqual(['Unknown size', '1023 B', '1.5 KB', '5.0 MB', '3.00 GB']);
    expect(itemColumns([{ note: { S: 'x' }, sk: { N: '1' }, pk: { S: 'a' } }, { extra: { S: 'y' } }], [{ name: 'pk', kind: 'S' }, { name: 'sk', kind: 'N' }])).toEqual(['pk', 'sk', 'note', 'extra']);
  });
});

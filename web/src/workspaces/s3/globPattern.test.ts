import { describe, expect, it } from 'vitest';
import { globLiteralPrefix, globMatches } from './globPattern';

describe('glob patterns', () => {
  it.each([
    ['logs/*.gz', 'logs/a.gz', true],
    ['logs/*.gz', 'logs/x/a.gz', false],
    ['a/**/m.json', 'a/m.json', true],
    ['a/**/m.json', 'a/x/y/m.json', true],
    ['a/**', 'a/x/y', true],
    ['?.txt', 'a.txt', true],
    ['?.txt', '/.txt', false],
    ['x/[!a]', 'x//', false],
    ['x/[!a]', 'x/b', true],
    ['x/[ab]', 'x/b', true],
    ['x/[ab', 'x/[ab', true],
    ['{a,{b,c}}', 'c', true],
    ['{a,{b,c}}', 'd', false],
    ['a{b', 'a{b', true],
    ['logs/{2023,2024}/', 'logs/2024/', true],
    ['\\*.txt', '*.txt', true],
    ['\\*.txt', 'a.txt', false],
    ['a.b', 'axb', false],
  ])('%s vs %s', (pattern, key, want) => expect(globMatches(pattern, key)).toBe(want));

  it.each([['logs/*.gz', 'logs/'], ['a/b', 'a/b'], ['x\\*', 'x'], ['{a,b}', '']])('literal prefix of %s', (p, want) => expect(globLiteralPrefix(p)).toBe(want));
});

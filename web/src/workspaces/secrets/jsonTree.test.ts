import { describe, expect, it } from 'vitest';
import { compactJsonTree, parseJsonTree, printJsonTree, tryParseJsonTree } from './jsonTree';

describe('strict JSON tree', () => {
  it('keeps key order and the exact text of numbers', () => {
    const text = '\ufeff{"b": 1.50, "a": [1e3, -0, 12345678901234567890], "c": {"x": "\\u00e9\\ud83d\\ude00", "y": null, "z": true}}';
    const tree = parseJsonTree(text);
    expect(compactJsonTree(tree)).toBe('{"b":1.50,"a":[1e3,-0,12345678901234567890],"c":{"x":"é😀","y":null,"z":true}}');
    expect(printJsonTree(parseJsonTree('{"a": {}, "b": [], "c": [1, {"d": "e"}]}'))).toBe(
      '{\n  "a": {},\n  "b": [],\n  "c": [\n    1,\n    {\n      "d": "e"\n    }\n  ]\n}',
    );
  });

  it('says where and what is wrong', () => {
    const cases: [string, string][] = [
      ['{"a": "x', 'Line 1, column 9: unterminated string'],
      ['{"a": "\u0001"}', 'Line 1, column 8: control character in string'],
      ['{"a": "\\x"}', 'Line 1, column 8: bad escape'],
      ['{"a": "\\u12G4"}', 'Line 1, column 10: bad \\u escape'],
      ['{"a": "\\ud800x"}', 'Line 1, column 14: unpaired surrogate'],
      ['{"a": "\\udc00"}', 'Line 1, column 14: unpaired surrogate'],
      ['[1,\n {a: 1}]', 'Line 2, column 3: expected a quoted key'],
      ['{"k": 1,\n  "k": 2}', 'Line 2, column 3: duplicate key "k"'],
      ['{"a" 1}', "Line 1, column 6: expected ':'"],
      ['{"a": 1 "b"}', "Line 1, column 9: expected ',' or '}'"],
      ['[1 2]', "Line 1, column 4: expected ',' or ']'"],
      ['{"a": ', 'Line 1, column 7: unexpected end of input'],
      ['{"a": tru}', 'Line 1, column 7: unexpected character'],
      ['{"a": 01}', "Line 1, column 8: expected ',' or '}'"],
      ['{} x', 'Line 1, column 4: unexpected content after the document'],
      ['['.repeat(65) + ']'.repeat(65), 'Line 1, column 65: nesting is too deep'],
      [`{"${'k'.repeat(100)}": 1, "${'k'.repeat(100)}": 2}`, `Line 1, column 109: duplicate key "${'k'.repeat(80)}"`],
    ];
    for (const [text, error] of cases) expect([text.slice(0, 20), tryParseJsonTree(text)]).toEqual([text.slice(0, 20), { ok: false, error }]);
    expect(tryParseJsonTree('['.repeat(64) + ']'.repeat(64)).ok).toBe(true);
  });

  it('refuses numbers longer than it examines', () => {
    expect(tryParseJsonTree('1' + '0'.repeat(399)).ok).toBe(true);
    expect(tryParseJsonTree('1' + '0'.repeat(400)).ok).toBe(false);
  });
});

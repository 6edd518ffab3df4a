import { describe, expect, it } from 'vitest';
import { visibleLines, visibleSegment, visibleText } from './visibleText';

describe('text from outside as shown', () => {
  it.each<[string, string, string]>([
    ['plain text', 'orders/2026-01.csv', 'orders/2026-01.csv'],
    ['a right-to-left override', 'invoice\u202Efdp.exe', 'invoice⟨RLO⟩fdp.exe'],
    ['every embedding and override', '\u202A\u202B\u202C\u202D\u202E', '⟨LRE⟩⟨RLE⟩⟨PDF⟩⟨LRO⟩⟨RLO⟩'],
    ['every isolate', 'a\u2066b\u2067c\u2068d\u2069', 'a⟨LRI⟩b⟨RLI⟩c⟨FSI⟩d⟨PDI⟩'],
    ['the bidi marks', '\u200E\u200F\u061C', '⟨LRM⟩⟨RLM⟩⟨ALM⟩'],
    ['C0 controls and DEL', 'a\u0000b\u0007c\td\u007f', 'a␀b␇c␉d␡'],
    ['an ANSI colour sequence', '\u001b[31mred\u001b[0m', '␛[31mred␛[0m'],
    ['C1 controls, the 8-bit CSI among them', 'x\u009B31m\u0085', 'x⟨U+009B⟩31m⟨U+0085⟩'],
    ['HTML stays its characters', '<img src=x onerror=alert(1)>', '<img src=x onerror=alert(1)>'],
    ['right-to-left letters are not controls', 'שלום مرحبا', 'שלום مرحبا'],
    ['a line break in a name', 'a\nb', 'a␊b'],
  ])('%s', (_, text, shown) => expect(visibleText(text)).toBe(shown));

  it.each<[string, string, string]>([
    ['keeps lines and tabs', 'one\n\ttwo\r\nthree', 'one\n\ttwo\r\nthree'],
    ['shows escapes in a log event', '\u001b[1;33mWARN\u001b[0m disk at 91%', '␛[1;33mWARN␛[0m disk at 91%'],
    ['shows bidi controls in a description', 'Raised when \u2067cpu\u2069 is high', 'Raised when ⟨RLI⟩cpu⟨PDI⟩ is high'],
    ['a form feed, a backspace and a lone CR still show', 'a\u000cb\u0008c\rd', 'a␌b␈c␍d'],
  ])('lines: %s', (_, text, shown) => expect(visibleLines(text)).toBe(shown));

  it.each<[string, string]>([
    ['..', '“..”'],
    ['.', '“.”'],
    ['', '“”'],
    ['...', '“...”'],
    ['.env', '.env'],
    ['a\u202Eb', 'a⟨RLO⟩b'],
  ])('segment %j shows as %s', (name, shown) => expect(visibleSegment(name)).toBe(shown));
});

import { existsSync, readdirSync, readFileSync } from 'node:fs';
import { join, relative } from 'node:path';
import { describe, expect, it } from 'vitest';
import { themes } from './themes';

// Contrast is a property of the theme tokens: components take their colours only from them, so
// every text token read against every background it can be laid on, in every theme, decides
// whether a page is readable. The style sheets are read as written (the test run loads no CSS)
// and each theme's tokens are worked out the way the browser cascades them: the default
// theme's block, then the theme's seeds, the rules shared by the seeded themes (colour mixing
// included) and the theme's own overrides, in the order the sheets give them.

const SRC = [join(process.cwd(), 'src'), join(process.cwd(), 'web', 'src')].find((dir) => existsSync(join(dir, 'styles', 'tokens.css')))!;
const sheets = ['tokens.css', 'themes.css'].map((name) => readFileSync(join(SRC, 'styles', name), 'utf8'));

type Rgba = [number, number, number, number];

/** Every rule of the sheets as [selectors, declarations], in order, comments left out. */
function rules(css: string): [string[], [string, string][]][] {
  const plain = css.replace(/\/\*[\s\S]*?\*\//g, '');
  return [...plain.matchAll(/([^{}]+)\{([^{}]*)\}/g)].map((m) => [
    m[1].split(',').map((s) => s.trim()),
    m[2]
      .split(';')
      .map((d) => d.trim())
      .filter((d) => d.startsWith('--'))
      .map((d) => {
        const at = d.indexOf(':');
        return [d.slice(0, at).trim(), d.slice(at + 1).trim()] as [string, string];
      }),
  ]);
}

/** The custom properties a theme ends with, unresolved. */
function declarations(theme: string): Map<string, string> {
  const out = new Map<string, string>();
  for (const css of sheets) {
    for (const [selectors, decls] of rules(css)) {
      if (!selectors.some((s) => s === ':root' || s === `[data-theme="${theme}"]`)) continue;
      for (const [name, value] of decls) out.set(name, value);
    }
  }
  return out;
}

function hex(text: string): Rgba {
  let h = text.slice(1);
  if (h.length <= 4) h = [...h].map((c) => c + c).join('');
  const n = (i: number) => parseInt(h.slice(i, i + 2), 16);
  return [n(0), n(2), n(4), h.length === 8 ? n(6) / 255 : 1];
}

/** Splits a function's arguments at the commas outside parentheses. */
function args(text: string): string[] {
  const out: string[] = [];
  let depth = 0;
  let start = 0;
  for (let i = 0; i < text.length; i++) {
    if (text[i] === '(') depth++;
    else if (text[i] === ')') depth--;
    else if (text[i] === ',' && depth === 0) {
      out.push(text.slice(start, i).trim());
      start = i + 1;
    }
  }
  out.push(text.slice(start).trim());
  return out;
}

/** A colour value of the sheets: hex, `transparent`, var() and color-mix() in srgb. */
function colour(value: string, vars: Map<string, string>, seen: string[] = []): Rgba {
  const v = value.trim();
  if (v.startsWith('#')) return hex(v);
  if (v === 'transparent') return [0, 0, 0, 0];
  const ref = /^var\((--[\w-]+)\)$/.exec(v);
  if (ref) {
    if (seen.includes(ref[1])) throw new Error(`a cycle through ${ref[1]}`);
    const next = vars.get(ref[1]);
    if (next === undefined) throw new Error(`no token ${ref[1]}`);
    return colour(next, vars, [...seen, ref[1]]);
  }
  const mix = /^color-mix\(in srgb,(.*)\)$/.exec(v);
  if (mix) {
    const parts = args(mix[1]).map((p) => {
      const m = /^(.*?)\s+([\d.]+)%$/.exec(p);
      return m ? { c: colour(m[1], vars, seen), p: Number(m[2]) / 100 } : { c: colour(p, vars, seen), p: null as number | null };
    });
    const [a, b] = parts;
    const pb = b.p ?? (a.p === null ? 0.5 : 1 - a.p);
    const pa = a.p ?? 1 - pb;
    // Premultiplied, as CSS mixes colours with alpha.
    const alpha = a.c[3] * pa + b.c[3] * pb;
    const channel = (i: number) => (alpha === 0 ? 0 : (a.c[i] * a.c[3] * pa + b.c[i] * b.c[3] * pb) / alpha);
    return [channel(0), channel(1), channel(2), alpha];
  }
  throw new Error(`not a colour the test reads: ${v}`);
}

function over(top: Rgba, under: Rgba): Rgba {
  const a = top[3];
  return [top[0] * a + under[0] * (1 - a), top[1] * a + under[1] * (1 - a), top[2] * a + under[2] * (1 - a), 1];
}

function luminance([r, g, b]: Rgba): number {
  const lin = (v: number) => {
    const c = v / 255;
    return c <= 0.04045 ? c / 12.92 : ((c + 0.055) / 1.055) ** 2.4;
  };
  return 0.2126 * lin(r) + 0.7152 * lin(g) + 0.0722 * lin(b);
}

/** The WCAG 2 contrast ratio of two opaque colours. */
function contrastRatio(a: Rgba, b: Rgba): number {
  const [hi, lo] = [luminance(a), luminance(b)].sort((x, y) => y - x);
  return (hi + 0.05) / (lo + 0.05);
}

// The neutral backgrounds a line of text or an icon can sit on: panes, rows (the selected one
// too), raised controls, menus and inputs.
const SURFACES = [
  '--bg-primary',
  '--bg-secondary',
  '--bg-tertiary',
  '--bg-quaternary',
  '--bg-subtle',
  '--bg-selected',
  '--bg-overlay',
  '--accent-blue-subtle',
  '--shell-canvas',
  '--shell-topbar',
  '--shell-surface',
  '--shell-raised',
  '--shell-active',
  '--input-bg',
];
const TEXTS = ['--text-primary', '--text-secondary', '--text-tertiary', '--accent-text', '--text-danger', '--text-success', '--text-warning-heading', '--text-warning-body'];
// Icons, state marks and the selection's outline (WCAG 1.4.11: 3:1).
const MARKS = ['--icon-color', '--icon-color-accent', '--status-success', '--status-warning', '--status-info', '--text-danger', '--border-selected'];

// [foreground, background, least ratio]: every text on every surface, marks at 3:1, then the
// tinted chips, strips and buttons with their own text, and text on the filled buttons.
const PAIRS: [string, string, number][] = [
  ...TEXTS.flatMap((t) => SURFACES.map((s): [string, string, number] => [t, s, 4.5])),
  ...MARKS.flatMap((t) => SURFACES.map((s): [string, string, number] => [t, s, 3])),
  ['--text-danger', '--bg-danger-subtle', 4.5],
  ['--text-danger', '--bg-danger-hover', 4.5],
  ['--text-success', '--bg-success-subtle', 4.5],
  ['--text-warning-body', '--bg-warning-subtle', 4.5],
  ['--text-warning-heading', '--bg-warning-subtle', 4.5],
  ['--text-primary', '--bg-danger-subtle', 4.5],
  ['--text-primary', '--bg-warning-subtle', 4.5],
  ['--text-on-accent', '--accent-blue', 4.5],
  ['--text-on-accent', '--accent-blue-hover', 4.5],
  ['--text-on-danger', '--text-danger', 4.5],
];

/** Each pair below its least ratio in a theme, as "fg on bg 3.21:1 (< 4.5)". */
function failures(theme: string): string[] {
  const vars = declarations(theme);
  const base = colour('var(--bg-primary)', vars);
  const out: string[] = [];
  for (const [fg, bg, least] of PAIRS) {
    const back = over(colour(`var(${bg})`, vars), base);
    const fore = over(colour(`var(${fg})`, vars), back);
    const ratio = contrastRatio(fore, back);
    if (ratio < least) out.push(`${fg} on ${bg} ${ratio.toFixed(2)}:1 (< ${least})`);
  }
  return out;
}

// Every other style sheet below web/src, by its path from there.
const componentSheets = readdirSync(SRC, { recursive: true, withFileTypes: true })
  .filter((e) => e.isFile() && e.name.endsWith('.css') && !['tokens.css', 'themes.css'].includes(e.name))
  .map((e) => [relative(SRC, join(e.parentPath, e.name)), readFileSync(join(e.parentPath, e.name), 'utf8')] as const);

describe('component style sheets', () => {
  // The pairs above hold only while components colour their text with theme tokens: a custom
  // property no theme defines falls back to a fixed colour that no theme was checked with.
  it('colour text only with tokens every theme defines', () => {
    const defined = declarations('graphite');
    const strays: string[] = [];
    for (const [path, css] of componentSheets) {
      const plain = css.replace(/\/\*[\s\S]*?\*\//g, '');
      for (const m of plain.matchAll(/(?<![\w-])color:\s*([^;}]+)/g)) {
        const value = m[1].trim();
        const token = /^var\((--[\w-]+)\)$/.exec(value)?.[1];
        if (['inherit', 'currentColor', 'transparent'].includes(value)) continue;
        if (!token || !defined.has(token)) strays.push(`${path}: color: ${value}`);
      }
    }
    expect(strays).toEqual([]);
  });
});

describe('theme tokens', () => {
  it('reads the sheets the way the browser does', () => {
    // The default theme's plain hex values and a seeded theme's mixed ones.
    expect(colour('var(--text-primary)', declarations('graphite'))).toEqual([0xe6, 0xe8, 0xeb, 1]);
    expect(colour('color-mix(in srgb, #000000, #ffffff 25%)', new Map()).map(Math.round)).toEqual([64, 64, 64, 1]);
    expect(colour('color-mix(in srgb, #ffffff 40%, transparent)', new Map())).toEqual([255, 255, 255, 0.4]);
    expect(contrastRatio([0, 0, 0, 1], [255, 255, 255, 1])).toBeCloseTo(21, 5);
    expect(contrastRatio([0x77, 0x77, 0x77, 1], [255, 255, 255, 1])).toBeCloseTo(4.48, 2);
  });

  it.each(themes.map((t) => [t.id]))('meet WCAG AA contrast in the %s theme', (theme) => {
    expect(failures(theme)).toEqual([]);
  });
});

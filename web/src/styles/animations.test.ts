import { existsSync, readdirSync, readFileSync } from 'node:fs';
import { join, relative } from 'node:path';
import { afterEach, describe, expect, it } from 'vitest';
import { followWindowActivity, windowState } from '../lib/windowActivity';

// What may move on an idle page: every animation of the style sheets and the views either runs a
// few times and stops, or belongs to a mark that is only drawn while a load runs. The window
// follows its own focus and visibility, and the style sheet stops everything in the background.

// The run starts in web/ or in the repository (as CTest starts it).
const SRC = [join(process.cwd(), 'src'), join(process.cwd(), 'web', 'src')].find((dir) => existsSync(join(dir, 'styles', 'base.css')))!;

/** Every file below web/src whose name passes `keep`, by its path from there, with its text. */
function sources(keep: (name: string) => boolean): Record<string, string> {
  const found: Record<string, string> = {};
  for (const entry of readdirSync(SRC, { recursive: true, withFileTypes: true })) {
    if (!entry.isFile() || !keep(entry.name)) continue;
    const path = join(entry.parentPath, entry.name);
    found[relative(SRC, path)] = readFileSync(path, 'utf8');
  }
  return found;
}

// Style sheets as written (the test run does not load CSS), and the views with their inline styles.
const styles = sources((name) => name.endsWith('.css'));
const views = sources((name) => name.endsWith('.tsx') && !name.endsWith('.test.tsx'));

/** Each CSS rule as [selector, body], comments left out. */
function rules(css: string): [string, string][] {
  const plain = css.replace(/\/\*[\s\S]*?\*\//g, '');
  return [...plain.matchAll(/([^{}]+)\{([^{}]*)\}/g)].map((m) => [m[1].trim(), m[2]]);
}

/** A sheet of this folder by its file name. */
function sheet(name: string): string {
  const found = styles[`styles/${name}`];
  if (found === undefined) throw new Error(`no style sheet ${name}`);
  return found;
}

/** The spinner and the loading shimmer: drawn only while a load runs, gone when it ends or fails. */
const WHILE_LOADING = new Set(['.spin', '.shimmer']);

describe('animations', () => {
  it('only the loading marks repeat without end', () => {
    expect(Object.keys(styles).length).toBeGreaterThan(5);
    const endless: string[] = [];
    for (const [file, css] of Object.entries(styles))
      for (const [selector, body] of rules(css))
        if (/animation[^;]*\binfinite\b/.test(body) && !WHILE_LOADING.has(selector)) endless.push(`${file}: ${selector}`);
    for (const [file, text] of Object.entries(views)) if (/animation\s*:[^}]*\binfinite\b/.test(text)) endless.push(`${file}: inline style`);
    expect(endless).toEqual([]);
  });

  it('the listening mark of the rail pulses a few times, then stands still', () => {
    const body = rules(sheet('frame.css')).find(([selector]) => selector === '.rail__live')![1];
    const count = /animation\s*:[^;]*?\s(\d+)\s*(?:;|$)/.exec(body.trim());
    expect(count, body).not.toBeNull();
    expect(Number(count![1])).toBeLessThanOrEqual(5);
  });

  it('the style sheet pauses every animation of a window in the background', () => {
    const pause = rules(sheet('base.css')).find(([selector]) => selector.includes(":root[data-window='background'] *"));
    expect(pause?.[1]).toMatch(/animation-play-state:\s*paused\s*!important/);
  });
});

describe('window activity', () => {
  let stop: (() => void) | null = null;
  afterEach(() => {
    stop?.();
    stop = null;
  });

  function setFocus(focused: boolean) {
    Object.defineProperty(document, 'hasFocus', { configurable: true, value: () => focused });
  }
  function setHidden(hidden: boolean) {
    Object.defineProperty(document, 'visibilityState', { configurable: true, get: () => (hidden ? 'hidden' : 'visible') });
  }

  it.each<[boolean, boolean, string]>([
    [true, false, 'front'],
    [false, false, 'background'],
    [true, true, 'background'],
    [false, true, 'background'],
  ])('focused %s, hidden %s: %s', (focused, hidden, state) => {
    setFocus(focused);
    setHidden(hidden);
    expect(windowState()).toBe(state);
  });

  it('follows focus and visibility on the root element', () => {
    setFocus(true);
    setHidden(false);
    stop = followWindowActivity();
    const root = document.documentElement;
    expect(root.dataset.window).toBe('front');
    setFocus(false);
    window.dispatchEvent(new Event('blur'));
    expect(root.dataset.window).toBe('background');
    setFocus(true);
    window.dispatchEvent(new Event('focus'));
    expect(root.dataset.window).toBe('front');
    setHidden(true);
    document.dispatchEvent(new Event('visibilitychange'));
    expect(root.dataset.window).toBe('background');
    stop();
    stop = null;
    expect(root.dataset.window).toBeUndefined();
  });
});

import { describe, expect, it } from 'vitest';
import { commandShortcut, isApplePlatform } from './shortcuts';

describe('shortcut texts', () => {
  it.each<[{ platform?: string; userAgent?: string }, boolean, string]>([
    [{ platform: 'Linux x86_64' }, false, 'Ctrl+C'],
    [{ platform: 'Win32' }, false, 'Ctrl+C'],
    [{ platform: 'MacIntel' }, true, '⌘C'],
    [{ platform: '', userAgent: 'Mozilla/5.0 (iPad; CPU OS 17_0 like Mac OS X)' }, true, '⌘C'],
  ])('%j', (nav, apple, text) => {
    expect(isApplePlatform(nav)).toBe(apple);
    expect(commandShortcut('C', isApplePlatform(nav))).toBe(text);
  });
});

describe('shortcuts named in the pages', () => {
  // Every text the pages show comes from their messages modules: none may name a key of another
  // system's keyboard, such as "⌘/Ctrl+Enter" on Linux.
  const modules = import.meta.glob('../**/messages.ts', { eager: true, import: 'm' });
  const texts = (v: unknown): string[] =>
    typeof v === 'string' || typeof v === 'function' ? [String(v)] : v && typeof v === 'object' ? Object.values(v).flatMap(texts) : [];
  it.each(Object.keys(modules))('%s', (path) => {
    expect(texts(modules[path]).filter((t) => t.includes('⌘'))).toEqual([]);
  });
});

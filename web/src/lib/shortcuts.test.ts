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

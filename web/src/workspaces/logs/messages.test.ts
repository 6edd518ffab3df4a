import { describe, expect, it } from 'vitest';
import { commandShortcut } from '../../lib/shortcuts';
import { m } from './messages';

describe('Logs texts', () => {
  it.each<[boolean, string]>([
    [false, 'Run (Ctrl+Enter). Billed per GB scanned.'],
    [true, 'Run (⌘Enter). Billed per GB scanned.'],
  ])('the Insights Run tooltip names the key of the system (Apple %s)', (apple, text) => {
    expect(m.insights.runTip(commandShortcut('Enter', apple))).toBe(text);
  });
});

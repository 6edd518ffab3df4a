import { act } from 'react';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { cleanup, render } from '../testing/render';
import { useTransport } from '../bridge';
import { RecordingTransport } from '../bridge/testTransport';
import { LIMIT_KEY } from '../network/networkModel';
import { QUERY_TIMEOUT_KEY } from '../commands/queryTimeout';
import { NetworkLogSection, QueriesSection } from './SettingsSections';
import { AboutSection } from './SystemSections';
import { parseTimeLimit, profileChips, readAppIcon, updateAgo } from './settingsModel';

beforeEach(() => localStorage.clear());
afterEach(async () => {
  await cleanup();
});

describe('settings rules', () => {
  it.each([
    ['0', 0],
    ['86400', 86400],
    [' 30 ', 30],
    ['86401', null],
    ['90000', null],
    ['1.5', null],
    ['-1', null],
    ['', null],
  ])('time limit %j reads as %j', (text, value) => {
    expect(parseTimeLimit(text)).toBe(value);
  });

  it('reads the app icon and words the last update check', () => {
    expect([null, 'light', 'vermilion', 'neon'].map(readAppIcon)).toEqual(['dark', 'light', 'vermilion', 'dark']);
    expect([20_000, 5 * 60_000, 90 * 60_000].map(updateAgo)).toEqual(['just now', '5 min ago', '2 h ago']);
  });

  it('shows eight profiles and counts the rest', () => {
    const names = Array.from({ length: 11 }, (_, i) => `p${i}`);
    expect(profileChips(names)).toEqual({ shown: names.slice(0, 8), more: 3 });
    expect(profileChips(['a'])).toEqual({ shown: ['a'], more: 0 });
  });
});

describe('the database time limit field', () => {
  const type = async (field: HTMLInputElement, text: string) => {
    await act(async () => {
      const setter = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value')!.set!;
      setter.call(field, text);
      field.dispatchEvent(new Event('input', { bubbles: true }));
    });
  };

  it('refuses 90000 and keeps the stored limit; stores 0 with the no-limit hint', async () => {
    const host = await render(<QueriesSection />);
    const field = host.querySelector<HTMLInputElement>('input[aria-label="Time limit"]')!;
    const hint = () => host.querySelector('[data-testid="time-limit-hint"]')!;
    expect(field.value).toBe('60');
    await type(field, '90000');
    expect(hint().textContent).toBe('Enter whole seconds from 0 to 86400.');
    expect(hint().classList.contains('settings-row__hint--error')).toBe(true);
    expect(field.getAttribute('aria-invalid')).toBe('true');
    expect(localStorage.getItem(QUERY_TIMEOUT_KEY)).toBeNull();
    await type(field, '0');
    expect(localStorage.getItem(QUERY_TIMEOUT_KEY)).toBe('0');
    expect(hint().textContent).toBe('No limit: queries run until they finish or you cancel them.');
  });
});

describe('the network log limit', () => {
  const MIB = 1024 * 1024;
  const pressed = (host: HTMLElement) =>
    [...host.querySelectorAll('[aria-label="Network log memory limit"] button[aria-pressed="true"]')].map((b) => b.textContent);
  const hint = (host: HTMLElement) => host.querySelector('[data-testid="network-limit-hint"]')!.textContent;
  const click = async (host: HTMLElement, label: string) => {
    const button = [...host.querySelectorAll<HTMLButtonElement>('[aria-label="Network log memory limit"] button')].find((b) => b.textContent === label)!;
    await act(async () => button.click());
  };

  it.each([
    [null, ['5 MB'], 'Request and response bodies are kept up to 64 KB each.'],
    ['0', ['Off'], 'Off: requests are not recorded and the panel stays empty.'],
    [String(1024 * MIB), ['1 GB'], 'Request and response bodies are kept up to 64 KB each.'],
    ['12345', [], 'Request and response bodies are kept up to 64 KB each.'],
  ])('stored %j shows %j', async (stored, segments, text) => {
    if (stored !== null) localStorage.setItem(LIMIT_KEY, stored);
    const host = await render(<NetworkLogSection />);
    expect(pressed(host)).toEqual(segments);
    expect(hint(host)).toBe(text);
  });

  it('stores a choice and sends it to the back end', async () => {
    const transport = new RecordingTransport();
    useTransport(transport);
    const host = await render(<NetworkLogSection />);
    await click(host, '25 MB');
    expect(localStorage.getItem(LIMIT_KEY)).toBe(String(25 * MIB));
    expect(transport.calls).toEqual([{ cmd: 'network_log_set_limit', args: { bytes: 25 * MIB } }]);
    await click(host, 'Off');
    expect(pressed(host)).toEqual(['Off']);
    expect(hint(host)).toBe('Off: requests are not recorded and the panel stays empty.');
    expect(transport.calls.at(-1)).toEqual({ cmd: 'network_log_set_limit', args: { bytes: 0 } });
  });

  it('keeps the choice when the back end refuses it', async () => {
    useTransport(new RecordingTransport(() => Promise.reject(new Error('no back end'))));
    const host = await render(<NetworkLogSection />);
    await click(host, '100 MB');
    expect(localStorage.getItem(LIMIT_KEY)).toBe(String(100 * MIB));
    expect(pressed(host)).toEqual(['100 MB']);
  });
});

describe('About: Report a problem', () => {
  const button = (host: HTMLElement) => [...host.querySelectorAll('button')].find((b) => b.textContent === 'Report a problem') as HTMLElement;

  it('shows the failure sentence of the back end', async () => {
    const sentence = 'Could not open your mail app. Write to support@example.invalid instead.';
    useTransport(new RecordingTransport((cmd) => (cmd === 'report_problem' ? Promise.reject(sentence) : '1.0.0')));
    const host = await render(<AboutSection />);
    await act(async () => button(host).click());
    expect(host.querySelector('[role="alert"]')?.textContent).toBe(sentence);
  });

  it('says nothing when the mail app opened', async () => {
    const transport = new RecordingTransport((cmd) => (cmd === 'report_problem' ? null : '1.0.0'));
    useTransport(transport);
    const host = await render(<AboutSection />);
    await act(async () => button(host).click());
    expect(transport.calls.some((c) => c.cmd === 'report_problem')).toBe(true);
    expect(host.querySelector('[role="alert"]')).toBeNull();
  });
});

import { act } from 'react';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { cleanup, render } from '../testing/render';
import { useTransport } from '../bridge';
import { RecordingTransport } from '../bridge/testTransport';
import { LIMIT_KEY } from '../network/networkModel';
import { QUERY_TIMEOUT_KEY } from '../commands/queryTimeout';
import { DataSection, NetworkLogSection, QueriesSection } from './SettingsSections';
import { AboutSection, StartupSection } from './SystemSections';
import { isQuitShortcut } from './quit';
import { resetUpdateStore } from '../updater/updateStore';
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

const settle = () => act(async () => new Promise((r) => setTimeout(r, 0)));
const buttonNamed = (host: HTMLElement, name: string) => [...host.querySelectorAll('button')].find((b) => b.textContent === name) as HTMLElement | undefined;

// After an upgrade replaced the program under the window, the About line says a restart is due,
// naming both versions, in place of the update sentence; Restart now and Quit are offered.
describe('About after an upgrade', () => {
  it.each<[string, unknown, string, boolean]>([
    ['a newer version installed', { running: '1.0.6', installed: '1.0.7', replaced: true },
      'Calderix 1.0.7 is installed; this window still runs 1.0.6. Restart Calderix to use the new version.', true],
    ['a file that prints no version', { running: '1.0.6', installed: null, replaced: true },
      'Calderix was replaced on disk; this window still runs 1.0.6. Restart Calderix to use the installed version.', true],
    ['nothing replaced', { running: '1.0.6', installed: null, replaced: false }, 'Calderix is updated by your package manager.', false],
  ])('%s', async (_name, program, line, restart) => {
    const transport = new RecordingTransport((cmd) =>
      cmd === 'installed_program' ? program : cmd === 'update_channel' ? 'packageManager' : cmd === 'plugin:app|version' ? '1.0.6' : null);
    useTransport(transport);
    resetUpdateStore({ channel: async () => 'packageManager', check: async () => null, downloadAndInstall: async () => {}, relaunch: async () => {} });
    const host = await render(<AboutSection />);
    await settle();
    expect(host.querySelector('.settings-row__hint')?.textContent).toBe(line);
    expect(buttonNamed(host, 'Restart now') !== undefined).toBe(restart);
    if (restart) {
      await act(async () => buttonNamed(host, 'Restart now')!.click());
      expect(transport.calls.some((c) => c.cmd === 'plugin:process|restart')).toBe(true);
    }
    await act(async () => buttonNamed(host, 'Quit Calderix')!.click());
    expect(transport.calls.at(-1)?.cmd).toBe('quit_app');
    await act(async () => resetUpdateStore());
  });

  it.each<[string, Partial<KeyboardEvent>, boolean]>([
    ['Ctrl+Q', { key: 'q', ctrlKey: true }, true],
    ['Ctrl+Shift+Q', { key: 'Q', ctrlKey: true, shiftKey: true }, false],
    ['Cmd+Q', { key: 'q', metaKey: true }, true],
    ['Q alone', { key: 'q' }, false],
    ['Ctrl+Alt+Q', { key: 'q', ctrlKey: true, altKey: true }, false],
  ])('%s quits: %s', (_name, e, quits) => {
    expect(isQuitShortcut({ key: '', ctrlKey: false, metaKey: false, altKey: false, shiftKey: false, ...e } as KeyboardEvent)).toBe(quits);
  });
});

describe('Startup: the menu-bar item the desktop could not show', () => {
  it.each<[string, boolean, string | null, string | null]>([
    ['asked for and not shown', true, 'the desktop has no place for a menu-bar item',
      'The menu-bar item could not be shown (the desktop has no place for a menu-bar item), so Calderix runs without it. Reopen the window from the taskbar or the application menu; quit with Ctrl+Q or Settings › About › Quit Calderix.'],
    ['asked for and shown', true, null, null],
    ['switched off', false, null, null],
  ])('%s', async (_name, setting, problem, notice) => {
    useTransport(new RecordingTransport((cmd) => (cmd === 'menu_bar_status' ? setting : cmd === 'menu_bar_problem' ? problem : cmd === 'login_item_status' ? 'enabled' : null)));
    const host = await render(<StartupSection />);
    await settle();
    const box = host.querySelector('input[type="checkbox"]') as HTMLInputElement;
    expect(box.checked).toBe(setting);
    expect(host.querySelector('[role="status"]')?.textContent ?? null).toBe(notice);
  });
});

describe('Data: Show in file manager', () => {
  it('says so when no program opened the folder', async () => {
    const sentence = 'Could not open the data folder (xdg-open ended at once with a failure). It is /home/u/.config/dev.calderix.Calderix.';
    useTransport(new RecordingTransport((cmd) => (cmd === 'reveal_data_folder' ? Promise.reject(sentence) : '/home/u/.config/dev.calderix.Calderix')));
    const host = await render(<DataSection />);
    await settle();
    await act(async () => buttonNamed(host, 'Show in file manager')!.click());
    await settle();
    expect(host.querySelector('[role="alert"]')?.textContent).toBe(sentence);
  });
});

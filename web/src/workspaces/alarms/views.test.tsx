import { act, useLayoutEffect, useState } from 'react';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { useTransport } from '../../bridge';
import { RecordingTransport } from '../../bridge/testTransport';
import { cleanup, render } from '../../testing/render';
import { AlarmHistory } from './AlarmSections';
import AlarmsWorkspace from './AlarmsWorkspace';
import type { AlarmSummary } from './alarmsModel';

afterEach(cleanup);
beforeEach(() => window.localStorage.clear());

const alarm = (name: string, state: string, over: Partial<AlarmSummary> = {}): AlarmSummary => ({
  name, state, composite: false, reason: '', actionsEnabled: false, alarmActions: [], dimensions: [], metricMath: true,
  comparison: 'GreaterThanThreshold', threshold: 5, ...over,
});

function transport(alarms: AlarmSummary[]) {
  return new RecordingTransport((cmd) => {
    if (cmd === 'cloudwatch_list_alarms') return { region: 'eu-west-1', alarms };
    if (cmd === 'cloudwatch_alarm_history') return [{ timestampMs: null, summary: 'Alarm updated from OK to ALARM' }];
    if (cmd === 'alarm_watch_status') return [];
    return null;
  });
}

// Each test uses its own profile: the alarm list goes through the result cache.
async function mount(t: RecordingTransport, profile: string) {
  useTransport(t);
  return render(<AlarmsWorkspace id="alarms" profile={profile} region="" leftCollapsed={false} onContextChange={() => {}} open={null} profiles={[profile]} />);
}

const click = (el: Element | null | undefined) => act(async () => (el as HTMLElement).click());

describe('Alarms workspace', () => {
  it('lists firing alarms first and says when a region has none', async () => {
    let host = await mount(transport([alarm('zeta', 'OK'), alarm('beta', 'ALARM'), alarm('alpha', 'INSUFFICIENT_DATA')]), 'list');
    expect([...host.querySelectorAll('[data-alarm]')].map((e) => e.getAttribute('data-alarm'))).toEqual(['beta', 'alpha', 'zeta']);
    await cleanup();
    host = await mount(transport([]), 'empty');
    expect(host.textContent).toContain('No CloudWatch alarms in this region.');
  });

  it('muting the open alarm pushes the watch with the name excluded', async () => {
    const t = transport([alarm('beta', 'ALARM')]);
    const host = await mount(t, 'p');
    const pushes = () => t.calls.filter((c) => c.cmd === 'alarm_watch_configure').map((c) => c.args);
    expect(pushes()).toEqual([{ config: { targets: [{ profile: 'p', region: '' }], intervalSeconds: 60 } }]);
    await click(host.querySelector('[data-alarm="beta"]'));
    expect(host.textContent).toContain('Metric math > 5');
    expect(host.textContent).toContain('Alarm updated from OK to ALARM');
    await click([...host.querySelectorAll('button')].find((b) => b.textContent?.includes('Notifying')));
    expect(pushes().at(-1)).toEqual({ config: { targets: [{ profile: 'p', region: '', excludedNames: ['beta'] }], intervalSeconds: 60 } });
    expect([...host.querySelectorAll('button')].some((b) => b.textContent?.includes('Muted'))).toBe(true);
  });

  it('shows hostile names, descriptions and reasons as text with their hidden characters marked', async () => {
    const hostile = alarm('cpu\u202Eesrever', 'ALARM', {
      description: '<img src=x onerror="window.__hostile=1"> \u001b[31mred\u001b[0m\nsecond line',
      reason: 'Threshold \u2067crossed\u2069 <b>now</b>',
    });
    const host = await mount(transport([hostile]), 'hostile');
    const row = host.querySelector('[data-alarm="cpu\u202Eesrever"]');
    expect(row?.textContent).toContain('cpu⟨RLO⟩esrever');
    await click(row);
    const detail = host.querySelector('[data-detail]') as HTMLElement;
    expect(detail.querySelectorAll('img, b').length).toBe(0);
    expect(detail.textContent).toContain('<img src=x onerror="window.__hostile=1"> ESC[31mredESC[0m\nsecond line');
    expect(detail.textContent).toContain('Threshold ⟨RLI⟩crossed⟨PDI⟩ <b>now</b>');
    expect(detail.querySelectorAll('.text-mark').length).toBeGreaterThanOrEqual(4);
    expect(/[\u202A-\u202E\u2066-\u2069\u001b]/.test(host.textContent ?? '')).toBe(false);
    expect((window as { __hostile?: number }).__hostile).toBeUndefined();
  });

  it.each<[string, string, string]>([
    ['an alarm the region holds opens', 'beta', 'Metric math > 5'],
    ['an alarm it does not hold says so', 'gone', 'There is no alarm “gone” in links · eu-west-1. It may have been deleted or renamed.'],
  ])('a link to %s', async (_, name, text) => {
    useTransport(transport([alarm('beta', 'ALARM')]));
    const focus = { profile: 'links', region: 'eu-west-1', name, nonce: 1 };
    const host = await render(<AlarmsWorkspace id="alarms" profile="links" region="eu-west-1" leftCollapsed={false} onContextChange={() => {}} open={null} focus={focus} profiles={['links']} />);
    expect(host.textContent).toContain(text);
  });
});

describe('Alarm history', () => {
  it("shows nothing of the last alarm's history while the next one's is read", async () => {
    let release: () => void = () => {};
    useTransport(
      new RecordingTransport((cmd, args) => {
        if (cmd !== 'cloudwatch_alarm_history') return null;
        const entries = [{ timestampMs: null, summary: `changes of ${args.name}` }];
        return args.name === 'first' ? entries : new Promise((resolve) => (release = () => resolve(entries)));
      }),
    );
    // What every commit of a change of alarm puts on screen, read after the history in the same commit.
    const screens: string[] = [];
    function Screen() {
      useLayoutEffect(() => {
        screens.push(document.querySelector('section[aria-label="State history"]')?.textContent ?? '');
      });
      return null;
    }
    let choose: (name: string) => void = () => {};
    function Chooser() {
      const [name, setName] = useState('first');
      choose = setName;
      return (
        <>
          <AlarmHistory profile="history" region="eu-west-1" name={name} refresh={0} />
          <Screen />
        </>
      );
    }
    const host = await render(<Chooser />, 10);
    expect(host.textContent).toContain('changes of first');
    screens.length = 0;

    await act(async () => choose('second'));
    expect(screens.length).toBeGreaterThan(0);
    for (const screen of screens) expect(screen).not.toContain('changes of first');
    expect(host.textContent).toContain('Loading history…');

    await act(async () => release());
    expect(host.textContent).toContain('changes of second');
  });
});

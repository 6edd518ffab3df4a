import { act } from 'react';
import { afterEach, describe, expect, it } from 'vitest';
import { useTransport } from '../bridge';
import { RecordingTransport } from '../bridge/testTransport';
import { cleanup, render } from '../testing/render';
import { readAlarmWatch, writeAlarmWatch } from './alarmWatch';
import { AlarmWatchSettings } from './AlarmWatchSettings';

afterEach(async () => {
  await cleanup();
});

describe('the test notification', () => {
  const press = async (answer: (cmd: string) => unknown) => {
    writeAlarmWatch({ ...readAlarmWatch(), enabled: true });
    const transport = new RecordingTransport(answer);
    useTransport(transport);
    const host = await render(<AlarmWatchSettings profiles={['dev']} />);
    const button = host.querySelector<HTMLButtonElement>('.watch__test')!;
    await act(async () => button.click());
    return { host, transport };
  };

  it('shows why the desktop could not show it', async () => {
    const sentence = 'The test notification could not be shown: no notification server is running.';
    const { host } = await press((cmd) => (cmd === 'alarm_watch_test_notification' ? Promise.reject(sentence) : null));
    expect(host.querySelector('[role="alert"]')?.textContent).toBe(sentence);
  });

  it('says nothing once it was shown', async () => {
    const { host, transport } = await press(() => null);
    expect(transport.calls.some((c) => c.cmd === 'alarm_watch_test_notification')).toBe(true);
    expect(host.querySelector('[role="alert"]')).toBeNull();
  });
});

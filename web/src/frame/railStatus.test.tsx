import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { cleanup, render } from '../testing/render';
import { ALARM_WATCH_KEY } from '../background/alarmWatch';
import { useRailStatus } from '../workspaces/registry';

beforeEach(() => localStorage.clear());
afterEach(cleanup);

function Probe({ profiles }: { profiles: string[] }) {
  const s = useRailStatus(profiles);
  return <span data-live={String(s.live.alarms)} data-badge={String(s.badges.alarms)} />;
}

describe('the sidebar marks of background work', () => {
  it.each([
    ['no profiles to watch', null, [], 'false'],
    ['the default watch over every profile', null, ['test'], 'true'],
    ['the watch switched off', { enabled: false }, ['test'], 'false'],
    ['picked alarms of a known profile', { mode: 'picked', picked: [{ profile: 'test', region: 'eu-west-1', name: 'cpu' }] }, ['test'], 'true'],
  ])('%s', async (_, settings, profiles, live) => {
    if (settings) localStorage.setItem(ALARM_WATCH_KEY, JSON.stringify({ enabled: true, mode: 'all', picked: [], muted: [], profiles: 'all', regions: [], intervalSeconds: 60, ...settings }));
    const host = await render(<Probe profiles={profiles} />);
    const probe = host.querySelector('span')!;
    expect(probe.dataset.live).toBe(live);
    expect(probe.dataset.badge).toBe('0');
  });
});

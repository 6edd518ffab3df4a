import { beforeEach, describe, expect, it } from 'vitest';
import { readAutoRefresh, intervalText } from './autoRefresh';
import { copyTitleTooltip } from './CopyTitle';
import { cutText, fitView, zoomAbout } from './graphMath';

describe('shared controls', () => {
  beforeEach(() => localStorage.clear());

  it.each<[string | null, number]>([
    [null, 0],
    ['15', 0],
    ['30', 30],
    ['garbage', 0],
  ])('auto-refresh stored %j reads %d', (stored, seconds) => {
    if (stored !== null) localStorage.setItem('calderix.autoRefresh.alarms', stored);
    expect(readAutoRefresh('alarms')).toBe(seconds);
  });

  it('interval texts', () => expect([10, 60, 300].map(intervalText)).toEqual(['10s', '1m', '5m']));

  it.each<[string, number, number, string]>([
    ['short', 100, 6.4, 'short'],
    ['a-very-long-service-name', 64, 6.4, 'a-very-lo…'],
    ['x', 1, 6.4, 'x…'],
  ])('cutText(%s)', (text, width, cw, out) => expect(cutText(text, width, cw)).toBe(out));

  it('fits and zooms about a point', () => {
    const fit = fitView(824, 424, 400, 200);
    expect(fit.k).toBe(1.1);
    expect(fit.x).toBeCloseTo(192);
    expect(fit.y).toBeCloseTo(102);
    expect(fitView(124, 1000, 1000, 100)).toMatchObject({ k: 0.25 });
    const z = zoomAbout({ k: 1, x: 0, y: 0 }, 2, 100, 100);
    expect(z).toEqual({ k: 2, x: -100, y: -100 });
    expect(zoomAbout({ k: 2.4, x: 0, y: 0 }, 2, 0, 0).k).toBe(2.5);
  });

  it('copy title tooltip names the extra copies', () => {
    expect(copyTitleTooltip('svc', [])).toBe('svc\nClick to copy the name');
    expect(copyTitleTooltip('svc', [{ label: 'ARN', value: 'a' }, { label: 'URL', value: 'u' }])).toBe('svc\nClick to copy the name · right-click to copy ARN, URL');
  });
});

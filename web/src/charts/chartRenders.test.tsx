import { act, useState } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { useTransport } from '../bridge';
import { RecordingTransport } from '../bridge/testTransport';
import { WorkspaceActiveProvider } from '../frame/workspaceContext';
import { cleanup, render } from '../testing/render';
import { sizeBoxes } from '../testing/boxSizes';
import AlarmsWorkspace from '../workspaces/alarms/AlarmsWorkspace';
import type { AlarmSummary } from '../workspaces/alarms/alarmsModel';
import { DEFAULT_TIME_RANGE } from '../controls/timeRange';
import { InsightsPanel } from '../workspaces/lambda/InsightsPanel';
import { dataExtent, MetricChart, niceTicks, sameChart, valueAxis, type ValueAxis } from './MetricChart';

// The metric chart draws once per change of what it shows, and not at all while it has no room.
// Layout is not computed here: a chart box measures `boxSize`, which a test sets to 0 x 0 to hide
// the workspace, and the resize observers are told as a browser would tell them.

let boxSize = { width: 600, height: 200 };
const observers = new Set<FakeResizeObserver>();

class FakeResizeObserver {
  private readonly targets = new Set<Element>();
  constructor(private readonly callback: ResizeObserverCallback) {
    observers.add(this);
  }
  observe(target: Element) {
    this.targets.add(target);
  }
  unobserve(target: Element) {
    this.targets.delete(target);
  }
  disconnect() {
    this.targets.clear();
    observers.delete(this);
  }
  tell() {
    const entries = [...this.targets].map((target) => ({ target, contentRect: { ...boxSize, x: 0, y: 0, top: 0, left: 0, right: boxSize.width, bottom: boxSize.height } }) as unknown as ResizeObserverEntry);
    if (entries.length) this.callback(entries, this as unknown as ResizeObserver);
  }
}

async function resize(size: { width: number; height: number }) {
  boxSize = size;
  await act(async () => {
    for (const o of [...observers]) o.tell();
  });
}

/** A chart's box (ours, or the chart library's responsive container) measures `boxSize`; anything else nothing. */
function sizeOf(el: HTMLElement) {
  const box = el.classList.contains('metric-chart') || el.classList.contains('recharts-responsive-container') ||
    el.parentElement?.classList.contains('lambda__chart');
  return box ? boxSize : { width: 0, height: 0 };
}
const LAYOUT_SIZES: [string, 'width' | 'height'][] = [['clientWidth', 'width'], ['clientHeight', 'height'], ['offsetWidth', 'width'], ['offsetHeight', 'height']];

let unsize = () => {};
let warnings: string[] = [];
let errors: string[] = [];

beforeEach(() => {
  boxSize = { width: 600, height: 200 };
  warnings = [];
  errors = [];
  vi.stubGlobal('ResizeObserver', FakeResizeObserver);
  vi.spyOn(HTMLElement.prototype, 'getBoundingClientRect').mockImplementation(function (this: HTMLElement) {
    const { width, height } = sizeOf(this);
    return { width, height, x: 0, y: 0, top: 0, left: 0, right: width, bottom: height, toJSON: () => ({}) } as DOMRect;
  });
  unsize = sizeBoxes(Object.fromEntries(LAYOUT_SIZES.map(([name, side]) => [name, (el: HTMLElement) => sizeOf(el)[side]])));
  vi.spyOn(console, 'warn').mockImplementation((...a: unknown[]) => void warnings.push(a.map(String).join(' ')));
  vi.spyOn(console, 'error').mockImplementation((...a: unknown[]) => void errors.push(a.map(String).join(' ')));
});

afterEach(async () => {
  await cleanup();
  unsize();
  vi.unstubAllGlobals();
  observers.clear();
});

const sizeWarnings = () => warnings.filter((w) => /width\(0\) and height\(0\)/.test(w));

describe('metric chart', () => {
  it.each<[string, [number, number] | null, number | undefined, number | undefined, number[], ValueAxis]>([
    ['no bounds, no thresholds: the library picks from the data', [3, 97], undefined, undefined, [], { domain: ['auto', 'auto'] }],
    ['a threshold above the data', [10, 69], undefined, undefined, [80], { domain: [0, 80], ticks: [0, 20, 40, 60, 80] }],
    ['a threshold below the data', [40, 90], undefined, undefined, [25], { domain: [20, 100], ticks: [20, 40, 60, 80, 100] }],
    ['thresholds on both sides', [50, 60], undefined, undefined, [20, 80], { domain: [20, 80], ticks: [20, 40, 60, 80] }],
    ['given bounds win', [10, 69], 0, 100, [80], { domain: [0, 100], ticks: [0, 25, 50, 75, 100] }],
    ['a lower bound only', [1, 7.3], 0, undefined, [], { domain: [0, 8], ticks: [0, 2, 4, 6, 8] }],
    ['small fractions', [0.013, 0.048], undefined, undefined, [0.05], { domain: [0.01, 0.05], ticks: [0.01, 0.02, 0.03, 0.04, 0.05] }],
    ['flat data on its threshold', [80, 80], undefined, undefined, [80], { domain: [80, 90], ticks: [80, 90] }],
    ['no data, a threshold', null, undefined, undefined, [5], { domain: [5, 6], ticks: [5, 6] }],
  ])('value axis: %s', (_, extent, yMin, yMax, lines, axis) => {
    expect(valueAxis(extent, yMin, yMax, lines)).toEqual(axis);
  });

  it.each<[number, number]>([[0, 69], [3, 1234], [-40, 15], [0.2, 0.7], [99, 101], [0, 80]])('ticks from %d to %d are round and evenly spaced', (low, high) => {
    const ticks = niceTicks(low, high);
    const step = ticks[1] - ticks[0];
    expect(ticks[0]).toBeLessThanOrEqual(low);
    expect(ticks[ticks.length - 1]).toBeGreaterThanOrEqual(high);
    expect(ticks.length).toBeGreaterThanOrEqual(2);
    expect(ticks.length).toBeLessThanOrEqual(6);
    ticks.forEach((t, i) => expect(t).toBeCloseTo(ticks[0] + i * step, 9));
    expect([1, 2, 2.5, 5]).toContain(Number((step / 10 ** Math.floor(Math.log10(step))).toFixed(6)));
  });

  it('stacked series reach their totals', () => {
    expect(dataExtent([{ t: 1, s0: 5, s1: 7 }, { t: 2, s0: 3 }], 2, true)).toEqual([0, 12]);
    expect(dataExtent([{ t: 1, s0: 5, s1: 7 }, { t: 2, s0: 3 }], 2, false)).toEqual([3, 7]);
  });

  it('draws a threshold chart with round, evenly spaced value ticks and the threshold as its own line', async () => {
    const points = Array.from({ length: 12 }, (_, i) => ({ t: 1_000 * i, v: 10 + i * 5.4 }));
    const host = await render(<MetricChart series={[{ id: 'm0', label: 'CPU', points }]} start={0} end={12_000} annotations={[{ value: 80, label: 'threshold 80' }]} />);
    // The value axis's tick marks, bottom to top, sit at equal distances; its labels are round.
    const marks = [...host.querySelectorAll('.recharts-yAxis .recharts-cartesian-axis-tick-line')].map((e) => Number(e.getAttribute('y1')));
    expect(marks).toHaveLength(5);
    marks.slice(1).forEach((y, i) => expect(marks[i] - y).toBeCloseTo(marks[0] - marks[1], 6));
    const labels = [...host.querySelectorAll('.recharts-cartesian-axis-tick-value')].map((e) => e.textContent);
    expect(labels).toEqual(expect.arrayContaining(['0', '20', '40', '60', '80']));
    expect(host.querySelector('.recharts-reference-line line')).not.toBeNull();
    expect(host.textContent).toContain('threshold 80');
  });

  const points = [{ t: 1_000, v: 10 }, { t: 2_000, v: 90 }];
  const base = { series: [{ id: 'm0', label: 'CPU', points }], start: 0, end: 3_000, annotations: [{ value: 80, label: 'threshold 80' }] };
  it.each<[string, Record<string, unknown>, boolean]>([
    // What a parent's render builds afresh, with the same contents: the same chart.
    ['fresh lists, same contents', { series: [{ id: 'm0', label: 'CPU', points }], annotations: [{ value: 80, label: 'threshold 80' }] }, true],
    ['no threshold', { annotations: undefined }, false],
    ['new points', { series: [{ id: 'm0', label: 'CPU', points: [...points] }] }, false],
    ['another threshold', { annotations: [{ value: 90, label: 'threshold 80' }] }, false],
    ['another range', { end: 4_000 }, false],
    ['stacked', { stacked: true }, false],
    ['another colour', { colors: ['red'] }, false],
  ])('same chart: %s', (_, change, same) => {
    expect(sameChart(base, { ...base, ...change })).toBe(same);
  });

  it('same chart: no annotations given is an empty list', () => {
    expect(sameChart({ ...base, annotations: undefined }, { ...base, annotations: [] })).toBe(true);
  });

  it('a parent rendering again with the same data does not draw the chart again', async () => {
    let tick: () => void = () => {};
    function Parent() {
      const [n, setN] = useState(0);
      tick = () => setN((x) => x + 1);
      // Fresh lists on every render, as the workspaces build them.
      return (
        <div data-tick={n}>
          <MetricChart series={[{ id: 'm0', label: 'CPUUtilization', points }]} start={0} end={3_000} annotations={[{ value: 80, label: 'threshold 80' }]} />
        </div>
      );
    }
    const host = await render(<Parent />);
    const wrapper = host.querySelector('.recharts-wrapper');
    expect(wrapper).not.toBeNull();
    const changes: MutationRecord[] = [];
    const watch = new MutationObserver((records) => changes.push(...records));
    watch.observe(wrapper!, { subtree: true, childList: true, attributes: true, characterData: true });
    for (let i = 0; i < 20; i++) await act(async () => tick());
    watch.disconnect();
    expect(host.querySelector('.recharts-wrapper')).toBe(wrapper);
    expect(changes.length).toBe(0);
    expect(errors).toEqual([]);
  });

  it('draws nothing and warns of nothing while it has no room, and draws again when shown', async () => {
    const points = [{ t: 1_000, v: 10 }];
    const host = await render(<MetricChart series={[{ id: 'm0', label: 'm', points }]} start={0} end={3_000} annotations={[{ value: 5 }]} />);
    expect(host.querySelector('.recharts-wrapper')).not.toBeNull();
    await resize({ width: 0, height: 0 });
    expect(host.querySelector('.recharts-wrapper')).toBeNull();
    await resize({ width: 500, height: 180 });
    expect(host.querySelector('.recharts-wrapper')).not.toBeNull();
    expect(sizeWarnings()).toEqual([]);
  });
});

describe('the Alarms chart', () => {
  const cpu: AlarmSummary = {
    name: 'A-cpu', state: 'ALARM', composite: false, reason: '', actionsEnabled: false, alarmActions: [], dimensions: [], metricMath: false,
    namespace: 'AWS/EC2', metricName: 'CPUUtilization', statistic: 'Average', period: 300, comparison: 'GreaterThanThreshold', threshold: 80,
  };

  function transport() {
    const now = Date.now();
    return new RecordingTransport((cmd) => {
      if (cmd === 'cloudwatch_list_alarms') return { region: 'eu-west-1', alarms: [cpu] };
      if (cmd === 'cloudwatch_alarm_history') return [];
      if (cmd === 'cloudwatch_get_metric_data') return { series: [{ points: Array.from({ length: 12 }, (_, i) => ({ t: now - (12 - i) * 300_000, v: 60 + i * 3 })) }] };
      if (cmd === 'alarm_watch_status') return [];
      return null;
    });
  }

  it('opened, hidden, shown and reopened from a notification: drawn each time it is seen, no error, no size warning', async () => {
    useTransport(transport());
    let setActive: (a: boolean) => void = () => {};
    let setFocus: (f: { profile: string; region: string; name: string; nonce: number }) => void = () => {};
    function Host() {
      const [active, set] = useState(true);
      const [focus, setF] = useState<{ profile: string; region: string; name: string; nonce: number } | null>(null);
      setActive = set;
      setFocus = setF;
      return (
        <WorkspaceActiveProvider value={active}>
          <div hidden={!active}>
            <AlarmsWorkspace id="alarms" profile="charts" region="" leftCollapsed={false} onContextChange={() => {}} open={null} profiles={['charts']} focus={focus} />
          </div>
        </WorkspaceActiveProvider>
      );
    }
    const host = await render(<Host />, 10);
    await act(async () => (host.querySelector('[data-alarm="A-cpu"]') as HTMLElement).click());
    await act(async () => new Promise((r) => setTimeout(r, 10)));
    const chart = () => host.querySelector('[data-chart="alarm-metric"]');
    expect(chart()?.querySelector('.recharts-line-curve')).not.toBeNull();
    expect(chart()?.textContent).toContain('threshold 80');

    // Away: the host is hidden and the chart box measures nothing.
    await act(async () => setActive(false));
    await resize({ width: 0, height: 0 });
    expect(chart()?.querySelector('.recharts-wrapper')).toBeNull();
    // Back, then opened again from a notification.
    await act(async () => setActive(true));
    await resize({ width: 640, height: 220 });
    expect(chart()?.querySelector('.recharts-line-curve')).not.toBeNull();
    await act(async () => setFocus({ profile: 'charts', region: 'eu-west-1', name: 'A-cpu', nonce: Date.now() }));
    await act(async () => new Promise((r) => setTimeout(r, 10)));
    expect(chart()?.querySelector('.recharts-line-curve')).not.toBeNull();
    expect(errors).toEqual([]);
    expect(sizeWarnings()).toEqual([]);
  });
});

describe('the Lambda Insights charts', () => {
  function transport() {
    const now = Date.now();
    return new RecordingTransport((cmd) => {
      if (cmd === 'get_lambda_metrics') {
        const points = Array.from({ length: 12 }, (_, i) => ({
          timestamp: now - (12 - i) * 300_000, invocations: 10 + i, errors: i % 3, throttles: 0,
          durationP50: 20, durationP95: 40 + i, durationP99: 90, concurrency: 2,
        }));
        return {
          periodSeconds: 300, points,
          totals: { invocations: 200, errors: 8, throttles: 0, errorRate: 0.04, durationAvg: 25, durationP50: 20, durationP95: 45, durationP99: 90, maxConcurrency: 3 },
        };
      }
      if (cmd === 'get_lambda_cold_starts') {
        return { status: 'complete', coldStarts: 2, coldStartRate: 0.01, avgInitDurationMs: 300, maxInitDurationMs: 400, recordsScanned: 200, bytesScanned: 9000, points: [{ timestamp: now - 600_000, coldStarts: 2 }] };
      }
      return null;
    });
  }

  it('refreshed, hidden and shown again while the page renders on: drawn when seen, no update loop, no size warning', async () => {
    useTransport(transport());
    let setActive: (a: boolean) => void = () => {};
    let tick: () => void = () => {};
    function Host() {
      const [active, set] = useState(true);
      const [n, setN] = useState(0);
      setActive = set;
      tick = () => setN((x) => x + 1);
      return (
        <WorkspaceActiveProvider value={active}>
          <div hidden={!active} data-tick={n}>
            <InsightsPanel profile="charts" region="eu-west-1" functionName="orders" logGroup="/aws/lambda/orders" range={DEFAULT_TIME_RANGE}
              onRange={() => {}} refreshTick={n} />
          </div>
        </WorkspaceActiveProvider>
      );
    }
    const host = await render(<Host />, 10);
    const drawn = () => host.querySelectorAll('.lambda__chart .recharts-wrapper').length;
    expect(drawn()).toBe(6);
    for (let round = 0; round < 2; round++) {
      for (let i = 0; i < 3; i++) await act(async () => tick());
      await act(async () => setActive(false));
      await resize({ width: 0, height: 0 });
      expect(drawn()).toBe(0);
      await act(async () => setActive(true));
      await resize({ width: 180, height: 40 });
      expect(drawn()).toBe(6);
    }
    expect(errors).toEqual([]);
    expect(sizeWarnings()).toEqual([]);
  });
});

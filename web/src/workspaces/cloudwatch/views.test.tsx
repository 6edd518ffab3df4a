import { act, useState } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { useTransport } from '../../bridge';
import { RecordingTransport } from '../../bridge/testTransport';
import { heldAnswers } from '../../testing/heldAnswers';
import { cleanup, render } from '../../testing/render';
import CloudWatchWorkspace from './CloudWatchWorkspace';
import { LOCAL_DASHBOARDS_KEY, readLocalDashboards, type LocalDashboard } from './cloudwatchModel';
import { readWidgetPins, removePin, writeWidgetPins, type WidgetPin } from '../../background/widgetPins';

// A chart shows the series it was handed, as text.
vi.mock('../../charts/MetricChart', async (actual) => ({
  ...(await actual<typeof import('../../charts/MetricChart')>()),
  MetricChart: ({ series }: { series: { label: string; points: { v: number }[] }[] }) => <>{series.map((s) => `${s.label}${s.points.at(-1)?.v}`)}</>,
}));

afterEach(cleanup);
beforeEach(() => window.localStorage.clear());

const text = (markdown: string) => ({ type: 'text', x: 0, y: 0, width: 6, height: 2, properties: { markdown } });

function stored(edited: boolean): LocalDashboard {
  return {
    id: 'local-1', name: 'prod', body: JSON.stringify({ widgets: [text('old')] }), updatedMs: 1, profile: 'p', region: 'eu-west-1',
    source: { id: 's1', fileName: 'prod.json', syncedMs: 1, edited },
  };
}

async function mount(profile: string, file: { fileName: string; contents: string } | null) {
  const t = new RecordingTransport((cmd) => {
    if (cmd === 'cloudwatch_list_dashboards') return { region: 'eu-west-1', dashboards: [] };
    if (cmd === 'reread_import_source') return file;
    return null;
  });
  useTransport(t);
  const host = await render(<CloudWatchWorkspace id="cloudwatch" profile={profile} region="" leftCollapsed={false} onContextChange={() => {}} open={null} profiles={[profile]} />);
  await act(async () => (host.querySelector('[data-local="prod"]') as HTMLElement).click());
  const resync = host.querySelector<HTMLElement>('[aria-label^="Resync from prod.json"]');
  await act(async () => resync!.click());
  await act(async () => new Promise((r) => setTimeout(r, 0)));
  return host;
}

const newer = { fileName: 'prod.json', contents: JSON.stringify({ widgets: [text('one'), text('two')] }) };

describe('resyncing an imported dashboard', () => {
  it.each<[string, { fileName: string; contents: string } | null, string, number]>([
    ['replaces an unedited one at once', newer, 'Synced from prod.json.', 2],
    ['keeps it when the file is gone', null, 'prod.json is no longer where it was imported from', 1],
    ['keeps it when the file has no widgets now', { fileName: 'prod.json', contents: '{"widgets":[]}' }, 'prod.json has no widgets now, so the dashboard was kept as it is.', 1],
    ['keeps it when the file is not a dashboard', { fileName: 'prod.json', contents: '[1]' }, 'prod.json could not be read as a dashboard, so nothing was changed: This file is not a dashboard', 1],
  ])('%s', async (_name, file, banner, widgets) => {
    window.localStorage.setItem(LOCAL_DASHBOARDS_KEY, JSON.stringify([stored(false)]));
    await mount('p', file);
    expect(document.body.textContent).toContain(banner);
    expect(JSON.parse(readLocalDashboards()[0].body).widgets).toHaveLength(widgets);
  });

  it('asks before replacing changes made here', async () => {
    window.localStorage.setItem(LOCAL_DASHBOARDS_KEY, JSON.stringify([stored(true)]));
    await mount('p', newer);
    expect(document.body.textContent).toContain('Replace your changes?');
    expect(JSON.parse(readLocalDashboards()[0].body).widgets).toHaveLength(1);
    const replace = [...document.querySelectorAll('button')].find((b) => b.textContent === 'Replace with file');
    await act(async () => replace!.click());
    const after = readLocalDashboards()[0];
    expect(JSON.parse(after.body).widgets).toHaveLength(2);
    expect(after.source?.edited).toBeUndefined();
  });
});

describe('a pinned metric opened from a widget', () => {
  it('says it is no longer pinned once the pin is removed', async () => {
    const pin: WidgetPin = { id: 'pin-1', kind: 'metric', profile: 'pins', region: 'eu-west-1', namespace: 'AWS/EC2', metricName: 'CPUUtilization', stat: 'Average', period: 300, dimensions: [] };
    writeWidgetPins({ pins: [pin], intervalSeconds: 900 });
    useTransport(new RecordingTransport((cmd) => (cmd === 'cloudwatch_list_dashboards' ? { region: 'eu-west-1', dashboards: [] } : null)));
    const host = await render(<CloudWatchWorkspace id="cloudwatch" profile="pins" region="" leftCollapsed={false} onContextChange={() => {}} open={null} profiles={['pins']} pinFocus={{ pin: 'pin-1', nonce: 1 }} />);
    expect(host.querySelector('[data-open-dashboard="CPUUtilization"]')).not.toBeNull();
    expect(host.textContent).not.toContain('No longer pinned');
    await act(async () => writeWidgetPins(removePin(readWidgetPins(), 'pin-1')));
    expect(host.textContent).toContain('No longer pinned');
    expect(host.textContent).toContain('This metric was removed from the widgets in Settings → Widgets.');
  });
});

describe('a dashboard opened after another', () => {
  // A single-value widget on its own metric.
  const metricWidget = (metric: string) => ({ type: 'metric', x: 0, y: 0, width: 6, height: 4, properties: { view: 'singleValue', region: 'eu-west-1', title: `${metric} now`, metrics: [['AWS/EC2', metric]] } });
  const dashboard = (id: string, name: string, metric: string): LocalDashboard => ({
    id, name, updatedMs: 1, profile: 'p', region: 'eu-west-1', body: JSON.stringify({ widgets: [metricWidget(metric)] }),
  });
  const pin = (id: string, metricName: string): WidgetPin => ({ id, kind: 'metric', profile: 'p', region: 'eu-west-1', namespace: 'AWS/EC2', metricName, stat: 'Average', period: 300, dimensions: [] });
  // Every widget is in view.
  beforeEach(() =>
    vi.stubGlobal('IntersectionObserver', class {
      constructor(private readonly seen: (entries: { isIntersecting: boolean }[]) => void) {}
      observe() { this.seen([{ isIntersecting: true }]); }
      disconnect() {}
    }),
  );
  afterEach(() => vi.unstubAllGlobals());

  let focusPin: (id: string) => void = () => {};
  function Workspace() {
    const [pinFocus, setPinFocus] = useState<{ pin: string; nonce: number } | undefined>(undefined);
    focusPin = (id) => setPinFocus((f) => ({ pin: id, nonce: (f?.nonce ?? 0) + 1 }));
    return <CloudWatchWorkspace id="cloudwatch" profile="p" region="" leftCollapsed={false} onContextChange={() => {}} open={null} profiles={['p']} pinFocus={pinFocus} />;
  }
  const click = (selector: string) => (document.querySelector(selector) as HTMLElement).click();

  it.each<[string, () => void, () => void]>([
    ['a local dashboard after another', () => click('[data-local="prod"]'), () => click('[data-local="stage"]')],
    ['a pinned metric after another', () => focusPin('pin-1'), () => focusPin('pin-2')],
  ])('%s shows none of the last one\'s values while its own are read', async (_name, first, second) => {
    window.localStorage.setItem(LOCAL_DASHBOARDS_KEY, JSON.stringify([dashboard('local-1', 'prod', 'CPUUtilization'), dashboard('local-2', 'stage', 'NetworkIn')]));
    writeWidgetPins({ pins: [pin('pin-1', 'CPUUtilization'), pin('pin-2', 'NetworkIn')], intervalSeconds: 900 });
    const held = heldAnswers();
    useTransport(
      new RecordingTransport((cmd, args) => {
        if (cmd === 'cloudwatch_list_dashboards') return { region: 'eu-west-1', dashboards: [] };
        if (cmd !== 'cloudwatch_get_metric_data') return null;
        const metric = (args.request as { queries: { metricName?: string }[] }).queries[0]?.metricName;
        const series = { series: [{ id: 'm0', label: `${metric} series`, points: [{ t: 1, v: metric === 'NetworkIn' ? 2 : 97 }] }] };
        return metric === 'NetworkIn' ? held.hold('NetworkIn', series) : series;
      }),
    );
    const host = await render(<Workspace />);
    await act(async () => first());
    await act(async () => new Promise((r) => setTimeout(r, 0)));
    const grid = () => host.querySelector('.cw-grid')?.textContent ?? '';
    expect(grid()).toContain('CPUUtilization series97');

    await act(async () => second());
    expect(host.querySelector('[data-open-dashboard]')?.textContent).toContain('NetworkIn');
    expect(grid()).not.toContain('CPUUtilization');
    expect(grid()).toContain('Loading metrics…');

    await held.release('NetworkIn');
    expect(grid()).toContain('NetworkIn series2');
  });

  it('keeps a dashboard\'s values while a new time range is read', async () => {
    window.localStorage.setItem(LOCAL_DASHBOARDS_KEY, JSON.stringify([dashboard('local-1', 'prod', 'CPUUtilization')]));
    const held = heldAnswers();
    let reads = 0;
    useTransport(
      new RecordingTransport((cmd) => {
        if (cmd === 'cloudwatch_list_dashboards') return { region: 'eu-west-1', dashboards: [] };
        if (cmd !== 'cloudwatch_get_metric_data') return null;
        reads += 1;
        const series = { series: [{ id: 'm0', label: 'CPUUtilization series', points: [{ t: 1, v: reads === 1 ? 97 : 12 }] }] };
        return reads === 1 ? series : held.hold('later', series);
      }),
    );
    const host = await render(<Workspace />);
    await act(async () => click('[data-local="prod"]'));
    await act(async () => new Promise((r) => setTimeout(r, 0)));
    const grid = () => host.querySelector('.cw-grid')?.textContent ?? '';
    expect(grid()).toContain('CPUUtilization series97');
    const hour = [...host.querySelectorAll<HTMLElement>('[aria-label="Time range"] button, [aria-label="Time range"] [role="radio"]')].find((b) => b.textContent === '1h');
    await act(async () => hour!.click());
    expect(reads).toBe(2);
    expect(grid()).toContain('CPUUtilization series97');
    await held.release('later');
    expect(grid()).toContain('CPUUtilization series12');
  });
});

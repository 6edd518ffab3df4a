import { useEffect, useState } from 'react';
import { MetricChart } from '../../charts/MetricChart';
import { errorText } from '../../commands/errorText';
import { ChartPanel, ListHint, LoadingLine, SegmentedControl } from '../../kit';
import { formatMetricNumber } from '../../lib/format';
import { useLatestRequest } from '../../lib/useLatestRequest';
import { visibleLines } from '../../lib/visibleText';
import { cloudwatch } from '../cloudwatch/commands';
import { alarms as commands } from './commands';
import { historyTime, metricQuery, type AlarmHistoryEntry, type AlarmSummary } from './alarmsModel';
import { m } from './messages';
import { useStateFor } from '../../lib/useStateFor';

// Two sections of the chosen alarm, each reading on its own: the metric it watches over a chosen
// range with its threshold drawn in, and the alarm's recent history.

type Range = '3h' | '1d' | '1w';
const RANGE_MS: Record<Range, number> = { '3h': 3 * 3_600_000, '1d': 86_400_000, '1w': 7 * 86_400_000 };

export function AlarmMetric({ profile, region, alarm, refresh }: { profile: string; region: string; alarm: AlarmSummary; refresh: number }) {
  const [range, setRange] = useState<Range>('1d');
  const [answer, setAnswer] = useState<{ start: number; end: number; points: { t: number; v: number }[] } | null>(null);
  const [error, setError] = useState<string | null>(null);
  const requests = useLatestRequest();
  useEffect(() => {
    const latest = requests.begin();
    const end = Date.now();
    const start = end - RANGE_MS[range];
    setAnswer(null);
    setError(null);
    cloudwatch
      .getMetricData(profile, region, start, end, [metricQuery(alarm)])
      .then((r) => {
        if (!latest()) return;
        const series = (r as { series: { points: { t: number; v: number }[] }[] }).series ?? [];
        setAnswer({ start, end, points: series[0]?.points ?? [] });
      })
      .catch((e) => latest() && setError(errorText(e, m.metricFailed)));
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [profile, region, alarm.name, range, refresh]);
  const threshold = alarm.threshold;
  return (
    <div title={`${alarm.namespace} · ${alarm.metricName}`}>
      <ChartPanel
        title={m.metric}
        loading={!answer && !error}
        error={error}
        actions={<SegmentedControl label={m.chartRange} value={range} options={(['3h', '1d', '1w'] as const).map((v) => ({ value: v, label: v }))} onChange={setRange} />}
      >
        {answer && (
          <div className="alarms__chart" data-chart="alarm-metric">
            <MetricChart
              series={[{ id: 'm0', label: alarm.metricName ?? 'metric', points: answer.points }]}
              start={answer.start}
              end={answer.end}
              annotations={threshold == null ? [] : [{ value: threshold, label: m.threshold(formatMetricNumber(threshold)) }]}
            />
          </div>
        )}
      </ChartPanel>
    </div>
  );
}

export function AlarmHistory({ profile, region, name, refresh }: { profile: string; region: string; name: string; refresh: number }) {
  const [entries, setEntries] = useStateFor<AlarmHistoryEntry[]>(`${profile}\n${region}\n${name}`);
  const requests = useLatestRequest();
  useEffect(() => {
    const latest = requests.begin();
    setEntries(null);
    commands
      .alarmHistory(profile, region, name)
      .then((r) => latest() && setEntries(Array.isArray(r) ? (r as AlarmHistoryEntry[]) : []))
      .catch(() => latest() && setEntries([]));
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [profile, region, name, refresh]);
  return (
    <section className="alarms__section" aria-label={m.history}>
      <h3>{m.history}</h3>
      {entries === null ? (
        <LoadingLine label={m.loadingHistory} />
      ) : entries.length === 0 ? (
        <ListHint>{m.noHistory}</ListHint>
      ) : (
        <ol className="alarms__history">
          {entries.map((e, i) => (
            <li key={i}>
              <span className="alarms__history-time">{historyTime(e.timestampMs)}</span>
              <span>{visibleLines(e.summary)}</span>
            </li>
          ))}
        </ol>
      )}
    </section>
  );
}

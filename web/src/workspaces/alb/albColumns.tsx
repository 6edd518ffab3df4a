import { type Column } from '../../components/table';
import { StatusChip } from '../../kit';
import { formatBytes, formatCount, formatDateTimeSeconds } from '../../lib/format';
import { errorCellText, errorRatio, formatLatency, formatPercent, httpStatusTone, statusText, type GroupName, type GroupRow, type RequestRow } from './albModel';
import { m } from './messages';

// The columns of the result tables: a breakdown's (its key, counts, error shares, latencies and
// bytes) and a request's (the slowest, and the recent errors with their reason and classification).

export const dash = (v: string | null | undefined) => (v === null || v === undefined || v === '' ? '—' : v);

function StatusCell({ status }: { status: number | string | null }) {
  const text = statusText(status);
  const n = typeof status === 'number' ? status : Number(status);
  return <StatusChip tone={httpStatusTone(Number.isFinite(n) ? n : null)}>{text}</StatusChip>;
}

export function groupColumns(name: GroupName): Column<GroupRow>[] {
  const latency = (id: 'p50' | 'p95' | 'p99' | 'max' | 'avg', label: string): Column<GroupRow> => ({
    id,
    label,
    value: (r) => r.latency[id],
    render: (v) => formatLatency(v as number | null),
    width: 80,
  });
  return [
    {
      id: 'key',
      label: m.keyColumn[name],
      value: (r) => r.key,
      render: name === 'statusCodes' ? (v) => <StatusCell status={v as string} /> : undefined,
      grow: true,
      width: 260,
    },
    { id: 'requests', label: m.requests, value: (r) => r.requests, render: (v) => formatCount(v as number), width: 110 },
    { id: 'share', label: m.share, value: (r) => r.share, render: (v) => formatPercent(v as number, 1), width: 90 },
    { id: 'status5xx', label: m.col5xx, value: (r) => r.status5xx, sortValue: (r) => errorRatio(r.status5xx, r.requests), render: (_v, r) => errorCellText(r.status5xx, r.requests), width: 100 },
    { id: 'status4xx', label: m.col4xx, value: (r) => r.status4xx, sortValue: (r) => errorRatio(r.status4xx, r.requests), render: (_v, r) => errorCellText(r.status4xx, r.requests), width: 100 },
    latency('p50', 'p50'),
    latency('p95', 'p95'),
    latency('p99', 'p99'),
    latency('max', m.max),
    latency('avg', m.avg),
    { id: 'bytesIn', label: m.dataIn, value: (r) => r.bytesIn, render: (v) => formatBytes(v as number), width: 90 },
    { id: 'bytesOut', label: m.dataOut, value: (r) => r.bytesOut, render: (v) => formatBytes(v as number), width: 90 },
  ];
}

export function requestColumns(errors: boolean): Column<RequestRow>[] {
  const ms = (id: keyof RequestRow, label: string): Column<RequestRow> => ({ id, label, value: (r) => r[id], render: (v) => formatLatency(v as number | null), width: 90 });
  const text = (id: keyof RequestRow, label: string, width = 140): Column<RequestRow> => ({ id, label, value: (r) => r[id], render: (v) => dash(v as string | null), width });
  const cols: Column<RequestRow>[] = [
    { id: 'time', label: m.time, value: (r) => r.time, render: (v) => formatDateTimeSeconds(v as number), width: 150 },
  ];
  if (!errors) cols.push(ms('totalMs', m.total));
  cols.push(
    { id: 'elbStatus', label: m.elbStatus, value: (r) => r.elbStatus, render: (v) => <StatusCell status={v as number | null} />, width: 110 },
    { id: 'targetStatus', label: m.targetStatus, value: (r) => r.targetStatus, render: (v) => <StatusCell status={v as string | null} />, width: 120 },
  );
  if (errors) cols.push(text('errorReason', m.errorReason, 180), text('classification', m.classification));
  cols.push(
    text('method', m.method, 100),
    { ...text('url', m.url, 320), grow: true },
    text('client', m.client),
    text('target', m.target),
    ms('targetMs', m.targetTime),
    ms('requestMs', m.requestTime),
    ms('responseMs', m.responseTime),
  );
  if (errors) cols.push(ms('totalMs', m.total));
  cols.push(text('userAgent', m.userAgent, 220), text('traceId', m.traceId, 220));
  return cols;
}
import { useMemo, useState } from 'react';
import { errorText } from '../../commands/errorText';
import { DataTable, type Column } from '../../components/table';
import { Button, LoadingLine, Notice } from '../../kit';
import { formatBytes, formatCount, formatDateTimeSeconds } from '../../lib/format';
import type { Classifier, NetworkInterface } from './flowModel';
import { runFlowQuery, unstoppedQuery } from './flowPoller';
import { m } from './messages';
import { checkRecordFilters, recordRows, type RecordRow } from './records';
import { abortName, rangeText, type FlowLog, type Results } from './vpcModel';

// The records tab: single flow records of the range, filtered by action, port and address.

function recordColumns(): Column<RecordRow>[] {
  const addressCell = (address: string, label: string) => (
    <span className="vpc__cell">
      {address}
      {label && <span className="vpc__muted"> {label}</span>}
    </span>
  );
  return [
    { id: 'time', label: m.time, value: (r) => r.time, render: (v) => formatDateTimeSeconds(v as number | null), fullValue: (v) => (v === null ? '' : new Date(v as number).toISOString()), width: 160 },
    { id: 'action', label: m.action, value: (r) => r.action, render: (v) => <span className={v === 'REJECT' ? 'tone-danger' : undefined}>{String(v)}</span>, width: 100 },
    { id: 'source', label: m.source, value: (r) => r.src, render: (_v, r) => addressCell(r.src, r.srcLabel), width: 190 },
    { id: 'destination', label: m.destination, value: (r) => r.dst, render: (_v, r) => addressCell(r.dst, r.dstLabel), width: 190 },
    { id: 'srcPort', label: m.srcPort, value: (r) => r.srcPort, sortValue: (r) => Number(r.srcPort), width: 120 },
    {
      id: 'dstPort',
      label: m.dstPort,
      value: (r) => r.dstPort,
      sortValue: (r) => Number(r.dstPort),
      render: (_v, r) => (
        <span className="vpc__cell">
          {r.dstPort}
          {r.dstService && <span className="vpc__muted"> {r.dstService}</span>}
        </span>
      ),
      width: 136,
    },
    { id: 'protocol', label: m.protocol, value: (r) => r.protocol, width: 120 },
    { id: 'bytes', label: m.bytes, value: (r) => r.bytes, render: (v) => formatBytes(v as number), width: 100 },
    { id: 'packets', label: m.packets, value: (r) => r.packets, render: (v) => formatCount(v as number), width: 120 },
    { id: 'interface', label: m.interfaceColumn, value: (r) => r.interfaceId, render: (_v, r) => addressCell(r.interfaceId, r.interfaceLabel), width: 240, grow: true },
  ];
}

export function Records({ profile, region, flowLog, range, abortRef, interfaces, classify }: {
  profile: string;
  region: string;
  flowLog: FlowLog;
  range: number;
  abortRef: React.MutableRefObject<AbortController | null>;
  interfaces: NetworkInterface[];
  classify: Classifier;
}) {
  const [action, setAction] = useState('');
  const [port, setPort] = useState('');
  const [address, setAddress] = useState('');
  const [rows, setRows] = useState<Record<string, string>[] | null>(null);
  const [loading, setLoading] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const check = checkRecordFilters({ action, port, address });
  const shown = useMemo(() => (rows ? recordRows(rows, classify, interfaces) : []), [rows, classify, interfaces]);
  const columns = useMemo(() => recordColumns(), []);
  const load = async () => {
    if (!check.filters) return;
    abortRef.current?.abort();
    const controller = new AbortController();
    abortRef.current = controller;
    setLoading(true);
    setError(null);
    try {
      const done = (await runFlowQuery(profile, region, { flowLogId: flowLog.id, kind: 'records', rangeMinutes: range, filters: check.filters, limit: 1000 }, { signal: controller.signal })) as unknown as { results: Results };
      if (abortRef.current === controller) setRows(done.results.rows);
    } catch (e) {
      if (abortRef.current !== controller) return;
      const unstopped = unstoppedQuery(e);
      setError(unstopped ? m.recordsCancelledNotStopped(unstopped.queryId, unstopped.reason) : abortName(e) ? m.recordsCancelled : errorText(e, m.recordsFailed));
    } finally {
      if (abortRef.current === controller) setLoading(false);
    }
  };
  return (
    <section className="vpc__section vpc__records" aria-label={m.recordsTitle}>
      <div className="vpc__filters">
        <label className="vpc__field">
          {m.action}
          <select className="input vpc__select" aria-label={m.action} value={action} onChange={(e) => setAction(e.target.value)}>
            <option value="">{m.anyAction}</option>
            <option value="ACCEPT">ACCEPT</option>
            <option value="REJECT">REJECT</option>
          </select>
        </label>
        <label className="vpc__field">
          {m.portFilter}
          <input aria-label={m.portFilter} aria-invalid={!!check.portIssue} value={port} placeholder={m.portPlaceholder} onChange={(e) => setPort(e.target.value.trim())} inputMode="numeric" size={7} />
        </label>
        <label className="vpc__field">
          {m.addressFilter}
          <input aria-label={m.addressFilter} aria-invalid={!!check.addressIssue} value={address} placeholder={m.addressPlaceholder} onChange={(e) => setAddress(e.target.value.trim())} size={18} />
        </label>
        {loading ? (
          <Button onClick={() => abortRef.current?.abort()}>{m.cancel}</Button>
        ) : (
          <Button variant="primary" disabled={!check.filters} onClick={() => void load()}>
            {rows ? m.reloadRecords : m.loadRecords}
          </Button>
        )}
        <span className="vpc__muted">{m.recordsHint(rangeText(range))}</span>
      </div>
      {check.portIssue && <Notice tone="warning">{check.portIssue}</Notice>}
      {check.addressIssue && <Notice tone="warning">{check.addressIssue}</Notice>}
      {loading && <LoadingLine label={m.queryingRecords} />}
      {error && <Notice>{error}</Notice>}
      {!rows && !loading && !error && (
        <div className="vpc__page">
          <h3>{m.recordsTitle}</h3>
          <p className="vpc__muted">{m.recordsHelp}</p>
        </div>
      )}
      {rows && (
        <div className="vpc__records-table">
          <DataTable label={m.recordsTable} rows={shown} columns={columns} rowKey={(r) => r.key} resetKey={rows} exportName="vpc-flow-records" />
        </div>
      )}
    </section>
  );
}

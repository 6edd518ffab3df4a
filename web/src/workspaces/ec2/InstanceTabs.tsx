import { RefreshCw } from 'lucide-react';
import { useCallback, useEffect, useState } from 'react';
import { MetricChart, MetricLegend, type ChartSeries } from '../../charts/MetricChart';
import { errorText } from '../../commands/errorText';
import { DataTable, type Column } from '../../components/table';
import { formatDateTimeSeconds, relativeTime } from '../../lib/format';
import { Button, ChartPanel, DetailGrid, DetailSection, EmptyState, LoadingLine, Notice, SegmentedControl, StatusChip, type DetailItem } from '../../kit';
import { ec2 } from './commands';
import { ec2MetricCharts } from './metricCharts';
import { checkTone, METRIC_RANGES, metricSeries, stateWord } from './ec2Model';
import { m } from './messages';
import { useLatestRequest } from '../../lib/useLatestRequest';
import { visibleLines, visibleText } from '../../lib/visibleText';

export type Detail = Record<string, any>; // eslint-disable-line @typescript-eslint/no-explicit-any

const dash = (v: unknown) => (v === null || v === undefined || v === '' ? '—' : String(v));
const yesNo = (v: unknown) => (v === true ? m.overview.yes : v === false ? m.overview.no : '—');
const when = (ms: unknown) => (typeof ms === 'number' ? `${formatDateTimeSeconds(ms)} (${relativeTime(ms)})` : '—');

export function OverviewTab({ detail }: { detail: Detail }) {
  const d = detail;
  const cores = typeof d.cpuCores === 'number' ? d.cpuCores : null;
  const threads = typeof d.threadsPerCore === 'number' ? d.threadsPerCore : 1;
  const items: DetailItem[] = [
    { label: 'Instance ID', value: d.id, mono: true },
    { label: 'ARN', value: dash(d.arn), mono: true },
    { label: 'State', value: stateWord(d.state) },
    ...(d.stateReason ? [{ label: 'State reason', value: d.stateReason }] : []),
    { label: 'Instance type', value: dash(d.instanceType) },
    { label: 'vCPU', value: cores === null ? '—' : `${cores * threads} (${cores} cores × ${threads} threads)` },
    { label: 'Availability zone', value: dash(d.availabilityZone) },
    { label: 'Tenancy', value: dash(d.tenancy) },
    { label: 'Private IP', value: dash(d.privateIp), mono: true },
    { label: 'Private DNS', value: dash(d.privateDns), mono: true },
    { label: 'Public IP', value: dash(d.publicIp), mono: true },
    { label: 'Public DNS', value: dash(d.publicDns), mono: true },
    ...(d.ipv6Address ? [{ label: 'IPv6', value: d.ipv6Address, mono: true }] : []),
    { label: 'VPC', value: dash(d.vpcId), mono: true },
    { label: 'Subnet', value: dash(d.subnetId), mono: true },
    { label: 'Launched', value: when(d.launchTime) },
    { label: 'Platform', value: dash(d.platform) },
    { label: 'Architecture', value: dash(d.architecture) },
    { label: 'AMI', value: dash(d.imageId), mono: true },
    { label: 'Key pair', value: dash(d.keyName) },
    { label: 'IAM instance profile', value: dash(d.iamInstanceProfile), mono: true },
    { label: 'Lifecycle', value: d.lifecycle ? stateWord(d.lifecycle) : m.overview.onDemand },
    { label: 'Detailed monitoring', value: d.monitoring === 'enabled' ? m.overview.monitoringDetailed : m.overview.monitoringBasic(stateWord(d.monitoring)) },
    {
      label: 'IMDS',
      value: d.imdsTokens === 'required' ? m.overview.imdsRequired : d.imdsTokens === 'optional' ? m.overview.imdsOptional : dash(d.imdsTokens),
      title: typeof d.imdsHopLimit === 'number' ? m.overview.hopLimit(d.imdsHopLimit) : undefined,
    },
    { label: 'Root device', value: `${dash(d.rootDeviceName)} · ${dash(d.rootDeviceType)}` },
    { label: 'EBS optimized', value: yesNo(d.ebsOptimized) },
    { label: 'ENA support', value: yesNo(d.enaSupport) },
    { label: 'Source/dest check', value: yesNo(d.sourceDestCheck) },
    { label: 'Virtualization', value: dash(d.virtualizationType) },
    { label: 'Boot mode', value: dash(d.bootMode) },
    { label: 'Owner account', value: dash(d.ownerId), mono: true },
  ];
  const tags = (d.tags ?? []) as { key: string; value: string }[];
  return (
    <div className="ec2__panel">
      {(d.issues ?? []).length > 0 && <Notice tone="warning">{(d.issues as string[]).join(' ')}</Notice>}
      <DetailSection title={m.overview.instance}>
        <DetailGrid items={items} columns={2} />
      </DetailSection>
      <DetailSection title={tags.length ? m.overview.tags(tags.length) : m.overview.tags(0)}>
        {tags.length ? <DetailGrid items={tags.map((t) => ({ label: visibleText(t.key), value: visibleLines(t.value) }))} columns={2} /> : <p>{m.overview.noTags}</p>}
      </DetailSection>
    </div>
  );
}

interface RuleRow {
  direction: string;
  group: string;
  protocol: string;
  ports: string;
  peer: string;
  description: string | null;
}

export function NetworkingTab({ detail }: { detail: Detail }) {
  const [view, setView] = useState<'rules' | 'interfaces'>('rules');
  const groups = (detail.securityGroups ?? []) as Detail[];
  const rules: RuleRow[] = groups.flatMap((g) =>
    ((g.rules ?? []) as Detail[]).map((r) => ({ direction: r.direction, group: `${g.name ?? g.id} (${g.id})`, protocol: r.protocol, ports: r.ports, peer: r.peer, description: r.description })),
  );
  const nics = (detail.networkInterfaces ?? []) as Detail[];
  const ruleColumns: Column<RuleRow>[] = [
    { id: 'direction', label: 'Direction', value: (r) => r.direction },
    { id: 'group', label: 'Security group', value: (r) => r.group },
    { id: 'protocol', label: 'Protocol', value: (r) => r.protocol },
    { id: 'ports', label: 'Ports', value: (r) => r.ports },
    { id: 'peer', label: 'Source / destination', value: (r) => r.peer },
    { id: 'description', label: 'Description', value: (r) => r.description },
  ];
  const list = (v: unknown) => (Array.isArray(v) && v.length ? v.join(', ') : '—');
  const nicColumns: Column<Detail>[] = [
    { id: 'id', label: 'Interface', value: (n) => n.id },
    { id: 'device', label: 'Device', value: (n) => n.deviceIndex },
    { id: 'privateIp', label: 'Private IP', value: (n) => n.privateIp },
    { id: 'secondary', label: 'Secondary IPs', value: (n) => list(n.secondaryPrivateIps) },
    { id: 'publicIp', label: 'Public IP', value: (n) => n.publicIp },
    { id: 'ipv6', label: 'IPv6', value: (n) => list(n.ipv6Addresses) },
    { id: 'subnet', label: 'Subnet', value: (n) => n.subnetId },
    { id: 'groups', label: 'Security groups', value: (n) => list(((n.securityGroups ?? []) as Detail[]).map((g) => g.name ?? g.id)) },
    { id: 'privateDns', label: 'Private DNS', value: (n) => n.privateDns },
    { id: 'publicDns', label: 'Public DNS', value: (n) => n.publicDns },
    { id: 'mac', label: 'MAC', value: (n) => n.macAddress },
    { id: 'type', label: 'Type', value: (n) => n.interfaceType },
    { id: 'status', label: 'Status', value: (n) => n.status },
    { id: 'check', label: 'Src/dest check', value: (n) => yesNo(n.sourceDestCheck) },
    { id: 'description', label: 'Description', value: (n) => n.description },
  ];
  return (
    <div className="ec2__panel">
      <SegmentedControl
        label={m.networking.view}
        value={view}
        onChange={setView}
        options={[
          { value: 'rules', label: m.networking.rules(rules.length), title: groups.map((g) => g.name ?? g.id).join(', ') },
          { value: 'interfaces', label: m.networking.interfaces(nics.length) },
        ]}
      />
      {view === 'rules' ? (
        rules.length === 0 ? (
          <EmptyState title={m.networking.noRules} description={groups.length ? m.networking.noRulesBody : m.networking.noGroups} />
        ) : (
          <div className="ec2__table">
            <DataTable label={m.networking.rules(rules.length)} rows={rules} columns={ruleColumns} exportName={`${detail.id}-security-group-rules`} />
          </div>
        )
      ) : nics.length === 0 ? (
        <EmptyState title={m.networking.noInterfaces} description={m.networking.noInterfacesBody} />
      ) : (
        <div className="ec2__table">
          <DataTable label={m.networking.interfaces(nics.length)} rows={nics} columns={nicColumns} exportName={`${detail.id}-network-interfaces`} />
        </div>
      )}
    </div>
  );
}

export function StorageTab({ detail }: { detail: Detail }) {
  const volumes = (detail.volumes ?? []) as Detail[];
  if (volumes.length === 0) {
    return (
      <div className="ec2__panel">
        <EmptyState title={m.storage.noVolumes} description={detail.rootDeviceType === 'instance-store' ? m.storage.instanceStore : m.storage.noneAttached} />
      </div>
    );
  }
  const columns: Column<Detail>[] = [
    { id: 'id', label: 'Volume', value: (v) => v.id },
    { id: 'device', label: 'Device', value: (v) => `${dash(v.device)}${v.root ? ' · root' : ''}` },
    { id: 'size', label: 'Size', value: (v) => (typeof v.sizeGib === 'number' ? `${v.sizeGib} GiB` : null) },
    { id: 'type', label: 'Type', value: (v) => v.volumeType },
    { id: 'iops', label: 'IOPS', value: (v) => v.iops },
    { id: 'throughput', label: 'Throughput', value: (v) => (typeof v.throughput === 'number' ? `${v.throughput} MiB/s` : null) },
    { id: 'encrypted', label: 'Encrypted', value: (v) => yesNo(v.encrypted) },
    { id: 'state', label: 'State', value: (v) => v.state },
    { id: 'attachment', label: 'Attachment', value: (v) => v.attachmentState },
    { id: 'dot', label: 'Delete on termination', value: (v) => yesNo(v.deleteOnTermination) },
    { id: 'attached', label: 'Attached', value: (v) => (typeof v.attachTime === 'number' ? formatDateTimeSeconds(v.attachTime) : null) },
    { id: 'snapshot', label: 'Snapshot', value: (v) => v.snapshotId },
    { id: 'kms', label: 'KMS key', value: (v) => v.kmsKeyId },
  ];
  return (
    <div className="ec2__panel">
      <div className="ec2__table">
        <DataTable label={m.tabs.storage} rows={volumes} columns={columns} exportName={`${detail.id}-volumes`} />
      </div>
    </div>
  );
}

function CheckBlock({ title, body, status, details }: { title: string; body: string; status: string | null; details: Detail[] }) {
  return (
    <DetailSection title={title} actions={<StatusChip tone={checkTone(status)}>{stateWord(status)}</StatusChip>}>
      <p>{body}</p>
      {details.length === 0 ? (
        <p>{m.status.noDetails}</p>
      ) : (
        <ul>
          {details.map((x, i) => (
            <li key={i}>
              {`${x.name}: ${x.status}`}
              {typeof x.impairedSince === 'number' ? ` · since ${formatDateTimeSeconds(x.impairedSince)}` : ''}
            </li>
          ))}
        </ul>
      )}
    </DetailSection>
  );
}

export function StatusTab({ detail }: { detail: Detail }) {
  const s = detail.status as Detail | null;
  if (!s) {
    return (
      <div className="ec2__panel">
        <EmptyState title={m.status.none} description={detail.state === 'running' ? m.status.noneRunning : m.status.noneStopped} />
      </div>
    );
  }
  const events = (s.events ?? []) as Detail[];
  return (
    <div className="ec2__panel">
      <CheckBlock title={m.status.system} body={m.status.systemBody} status={s.systemStatus} details={s.systemDetails ?? []} />
      <CheckBlock title={m.status.instance} body={m.status.instanceBody} status={s.instanceStatus} details={s.instanceDetails ?? []} />
      {s.ebsStatus && <CheckBlock title={m.status.ebs} body="" status={s.ebsStatus} details={s.ebsDetails ?? []} />}
      <DetailSection title={m.status.events(events.length)}>
        {events.length === 0 ? (
          <p>{m.status.noEvents}</p>
        ) : (
          <ul>
            {events.map((e, i) => (
              <li key={i}>
                {e.code}
                {e.id ? ` · ${e.id}` : ''}
                {e.description ? ` ${e.description}` : ''}
                {typeof e.notBefore === 'number' ? ` From ${formatDateTimeSeconds(e.notBefore)}` : ''}
                {typeof e.notAfter === 'number' ? ` until ${formatDateTimeSeconds(e.notAfter)}` : ''}
              </li>
            ))}
          </ul>
        )}
      </DetailSection>
    </div>
  );
}

export function ConsoleTab({ profile, region, instance, reloadKey }: { profile: string; region: string; instance: string; reloadKey: number }) {
  const [state, setState] = useState<{ kind: 'idle' | 'loading' | 'done' | 'failed'; value?: Detail; error?: string }>({ kind: 'idle' });
  const requests = useLatestRequest();
  const load = useCallback(async () => {
    const latest = requests.begin();
    setState((s) => ({ kind: 'loading', value: s.value }));
    try {
      const value = (await ec2.getConsoleOutput(profile, region, instance)) as Detail;
      if (latest()) setState({ kind: 'done', value });
    } catch (error) {
      if (latest()) setState({ kind: 'failed', error: errorText(error, m.console.failed) });
    }
  }, [profile, region, instance]);
  useEffect(() => {
    void load();
  }, [load, reloadKey]);
  const v = state.value;
  const heading = v ? `${v.latest ? m.console.latest : m.console.buffered}${typeof v.timestamp === 'number' ? m.console.captured(formatDateTimeSeconds(v.timestamp)) : ''}` : m.console.before;
  return (
    <div className="ec2__panel">
      <div className="ec2__head" style={{ padding: 0 }}>
        <span>{heading}</span>
        <Button onClick={() => void load()} isLoading={state.kind === 'loading'}>
          <RefreshCw size={13} aria-hidden /> {m.console.reload}
        </Button>
      </div>
      {state.kind === 'failed' && <Notice>{state.error}</Notice>}
      {state.kind === 'loading' && !v && <LoadingLine label={m.console.loading} />}
      {v && (v.output ? <pre className="ec2__console" aria-label={m.tabs.console}>{v.output}</pre> : <EmptyState title={m.console.empty} description={m.console.emptyBody} />)}
    </div>
  );
}

export function MonitoringTab({ profile, region, detail, reloadKey }: { profile: string; region: string; detail: Detail; reloadKey: number }) {
  const [range, setRange] = useState<string>('3h');
  const [state, setState] = useState<{ kind: 'loading' | 'done' | 'failed'; series?: Map<string, { id: string; label: string; points: { t: number; v: number }[] }>; error?: string; start: number; end: number }>(
    { kind: 'loading', start: 0, end: 0 },
  );
  const requests = useLatestRequest();
  const load = useCallback(async () => {
    const hours = METRIC_RANGES.find((r) => r.id === range)?.hours ?? 3;
    const end = Date.now();
    const start = end - hours * 3600 * 1000;
    const latest = requests.begin();
    setState({ kind: 'loading', start, end });
    try {
      const answer = await ec2.getMetrics(profile, region, detail.id, start, end);
      if (latest()) setState({ kind: 'done', series: metricSeries(answer), start, end });
    } catch (error) {
      if (latest()) setState({ kind: 'failed', error: errorText(error, m.monitoring.failed), start, end });
    }
  }, [profile, region, detail.id, range]);
  useEffect(() => {
    void load();
  }, [load, reloadKey]);
  return (
    <div className="ec2__panel">
      <div className="ec2__head" style={{ padding: 0 }}>
        <SegmentedControl label={m.monitoring.range} value={range} onChange={setRange} options={METRIC_RANGES.map((r) => ({ value: r.id, label: r.label }))} />
        <span>{detail.monitoring === 'enabled' ? m.monitoring.detailed : m.monitoring.basic}</span>
        <Button onClick={() => void load()} isLoading={state.kind === 'loading'}>
          {m.monitoring.refresh}
        </Button>
      </div>
      {state.kind === 'failed' && <Notice tone="warning">{state.error}</Notice>}
      <div className="ec2__charts">
        {ec2MetricCharts.map((chart) => {
          const series: ChartSeries[] = chart.metrics.map((metric, i) => {
            const s = state.series?.get(`${chart.id}_${i}`);
            return { id: `${chart.id}_${i}`, label: metric.label, points: s?.points ?? [] };
          });
          return (
            <ChartPanel key={chart.id} title={chart.title} loading={state.kind === 'loading'} error={state.kind === 'failed' ? m.monitoring.failed : null}>
              <MetricChart series={series} start={state.start} end={state.end} yMin={0} yMax={chart.yMax} />
              <MetricLegend series={series} />
            </ChartPanel>
          );
        })}
      </div>
    </div>
  );
}

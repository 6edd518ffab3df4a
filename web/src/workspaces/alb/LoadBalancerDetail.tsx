import CopyTitle from '../../controls/CopyTitle';
import { Banner, Button, EmptyState, LoadingLine, Notice, SegmentedControl, StatusBar, StatusChip } from '../../kit';
import { formatDateTime, formatTimeOfDay } from '../../lib/format';
import { failedFilesText, logLocation, notAnalysable, progressText, RANGES, stateTone, statusBarText, truncatedText, typeChip, type Insights, type LoadBalancer, type Progress, type RangeValue, type ResultTab } from './albModel';
import { dash } from './albColumns';
import { Results } from './AlbResults';
import { m } from './messages';

// The load balancer shown: its header and settings, then why its logs cannot be read, or the
// window's toolbar, the read's progress and notices, and the results.

interface LoadBalancerDetailProps {
  lb: LoadBalancer;
  range: RangeValue;
  onRange: (r: RangeValue) => void;
  result: { at: number; answer: Insights } | null;
  loading: boolean;
  progress: Progress | null;
  error: string | null;
  tab: ResultTab;
  onTab: (t: ResultTab) => void;
  /** Reads the window again, past the cache. */
  onReload: () => void;
}

export function LoadBalancerDetail({ lb, range, onRange, result, loading, progress, error, tab, onTab, onReload }: LoadBalancerDetailProps) {
  const location = logLocation(lb.accessLogs);
  const why = notAnalysable(lb);
  const insights = result?.answer ?? null;
  const meta = insights?.meta;
  const truncated = meta ? truncatedText(meta, formatDateTime) : null;
  const failed = meta ? failedFilesText(meta.filesFailed) : null;
  return (
    <div className="alb__lb">
      <div className="alb__head">
        <CopyTitle value={lb.name} copies={[{ label: m.arnCopy, value: lb.arn }, { label: m.dnsCopy, value: lb.dnsName ?? '' }]} />
        <StatusChip tone="neutral" title={m.typeTooltip(lb.type)}>{typeChip(lb.type)}</StatusChip>
        {lb.state && lb.state !== 'active' && <StatusChip tone={stateTone(lb.state)}>{lb.state}</StatusChip>}
      </div>
      <div className="alb__arn mono">{lb.arn}</div>
      <dl className="alb__strip">
        <div><dt>{m.dnsName}</dt><dd className="mono">{dash(lb.dnsName)}</dd></div>
        <div><dt>{m.scheme}</dt><dd>{dash(lb.scheme)}</dd></div>
        <div><dt>{m.vpc}</dt><dd className="mono">{dash(lb.vpcId)}</dd></div>
        <div><dt>{m.accessLogs}</dt><dd className="mono">{lb.accessLogs.enabled && lb.accessLogs.bucket ? location : m.off}</dd></div>
      </dl>
      {why === 'gateway' && <EmptyState title={m.gatewayTitle} description={m.gatewayBody} />}
      {why === 'unreadable' && <EmptyState title={m.unreadableTitle} description={lb.accessLogsError} />}
      {why === 'network' && <EmptyState title={m.networkTitle} description={m.networkBody(location)} />}
      {why === 'off' && <EmptyState title={m.offTitle} description={m.offBody} />}
      {!why && (
        <>
          <div className="alb__toolbar">
            <SegmentedControl label={m.range} value={range} options={RANGES.map((r) => ({ value: r.value, label: r.label }))} onChange={onRange} />
            <span className="spacer" />
            {result && <span className="alb__loaded">{m.loaded(formatTimeOfDay(result.at))}</span>}
            <Button variant={result ? 'secondary' : 'primary'} isLoading={loading} onClick={onReload}>
              {result ? m.refresh : m.load}
            </Button>
          </div>
          {loading && insights && <Banner busy>{progressText(progress, lb.accessLogs.bucket ?? '')}</Banner>}
          {error && <Notice>{error}</Notice>}
          {truncated && <Notice tone="warning">{truncated}</Notice>}
          {failed && <Notice>{failed}</Notice>}
          {loading && !insights && <LoadingLine label={progressText(progress, lb.accessLogs.bucket ?? '')} />}
          {!loading && !insights && !error && <EmptyState title={m.beforeLoadTitle} description={m.beforeLoadBody} />}
          {insights && meta && meta.filesMatched === 0 && <EmptyState title={m.noFilesTitle} description={m.noFilesBody} />}
          {insights && meta && (
            <StatusBar>
              <span>{statusBarText(meta)}</span>
              <span className="spacer" />
              <span className="mono">{location}</span>
            </StatusBar>
          )}
          {insights && meta && meta.filesMatched > 0 && <Results insights={insights} tab={tab} onTab={onTab} />}
        </>
      )}
    </div>
  );
}

import { formatBytes } from '../../lib/format';
import { m } from './messages';
import { rangeText, type FlowLog } from './vpcModel';

// The pages the main pane shows before there is an analysis to show: no flow log, one that
// cannot be queried, and the introduction to a run.

export function NoFlowLogs({ vpc }: { vpc: string }) {
  return (
    <section className="vpc__page" aria-label={m.offTitle}>
      <h2>{m.offTitle}</h2>
      <p>{m.off(vpc)}</p>
      <h3>{m.whatTitle}</h3>
      <p>{m.what}</p>
      <h3>{m.enablingTitle}</h3>
      <ul>
        {m.enabling.map(([head, text]) => (
          <li key={head}>
            <strong>{head}</strong> {text}
          </li>
        ))}
      </ul>
      <p className="vpc__muted">{m.readOnly}</p>
    </section>
  );
}

export function NotQueryable({ log, several }: { log: FlowLog; several: boolean }) {
  const s3 = log.destinationType === 's3';
  return (
    <section className="vpc__page" aria-label={s3 ? m.s3Title : m.cannotTitle}>
      <h2>{s3 ? m.s3Title : m.cannotTitle}</h2>
      <p>{log.queryIssue}</p>
      {s3 && (
        <>
          <p>{m.s3Explained}</p>
          <p>
            <span className="vpc__muted">{m.s3Location}</span> <code>{log.destination}</code>
          </p>
        </>
      )}
      {several && <p className="vpc__muted">{m.another}</p>}
    </section>
  );
}

export function Intro({ vpc, log, range }: { vpc: string; log: FlowLog; range: number }) {
  return (
    <section className="vpc__page" aria-label={m.introTitle(vpc)}>
      <h2>{m.introTitle(vpc)}</h2>
      <p>{m.intro(rangeText(range))}</p>
      <div className="vpc__tiles">
        {m.tiles.map(([title, text]) => (
          <div key={title} className="vpc__tile">
            <strong>{title}</strong>
            <span className="vpc__muted">{text}</span>
          </div>
        ))}
      </div>
      <h3>{m.queryPlan}</h3>
      <dl className="vpc__facts">
        <dt>{m.logGroup}</dt>
        <dd>{log.logGroupName}</dd>
        <dt>{m.timeRange}</dt>
        <dd>{m.lastRange(rangeText(range))}</dd>
        <dt>{m.queries}</dt>
        <dd>{m.threeQueries}</dd>
        <dt>{m.groupSize}</dt>
        <dd>{log.storedBytes !== null ? m.storedSize(formatBytes(log.storedBytes), log.retentionDays) : m.unknown}</dd>
      </dl>
      <p className="vpc__muted">{m.billing}</p>
    </section>
  );
}

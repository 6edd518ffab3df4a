import { X } from 'lucide-react';
import { useCallback, useEffect, useState } from 'react';
import { useRowKeys } from '../../components/table/useRowKeys';
import { Area, AreaChart, ResponsiveContainer, XAxis, YAxis } from 'recharts';
import { errorText } from '../../commands/errorText';
import { Button, EmptyState, IconButton, LoadingLine, Notice, SegmentedControl, Select } from '../../kit';
import { useLatestRequest } from '../../lib/useLatestRequest';
import { useStateFor } from '../../lib/useStateFor';
import { rds } from './commands';
import { m } from './messages';
import { formatValue, RANGES, timeTick, windowFor, type InstanceDetails } from './metricsModel';
import {
  aas,
  barWidths,
  cacheHitRatio,
  collapse,
  count,
  defaultSource,
  duration,
  piInstances,
  rowsPerCall,
  shareText,
  statementNote,
  type PiStatement,
  type PiTopSql,
  type SqlSource,
  type TopStatement,
  type TopStatements,
} from './topSqlModel';

export interface ConsoleSession {
  sessionId: string;
  database: string;
}

function Bar({ width }: { width: number }) {
  return (
    <span className="rds-topsql__track" aria-hidden>
      <span className="rds-topsql__bar" style={{ width: `${width}%` }} />
    </span>
  );
}

/** Performance Insights' statements by load: one Tab stop; Enter, Space or a click opens a statement. */
function PiTable({ statements, label, loadWidths, selected, onSelect }: { statements: PiTopSql['statements']; label: string; loadWidths: number[]; selected: string | null; onSelect: (id: string) => void }) {
  const keys = useRowKeys({ count: statements.length, label, selected: statements.findIndex((s) => s.id === selected), onOpen: (i) => onSelect(statements[i].id) });
  return (
    <table className="rds-topsql__table" {...keys.tableProps}>
      <caption>{label}</caption>
      <thead><tr><th>{m.loadColumn}</th><th>{m.sqlColumn}</th><th>{m.topWaitColumn}</th></tr></thead>
      <tbody>
        {statements.map((s, i) => (
          <tr key={s.id} aria-selected={s.id === selected} {...keys.rowProps(i)}>
            <td><Bar width={loadWidths[i]} /> {aas(s.load)}</td>
            <td className="mono" title={s.statement}>{collapse(s.statement)}</td>
            <td>{s.waits[0]?.name ?? '—'}</td>
          </tr>
        ))}
      </tbody>
    </table>
  );
}

/** pg_stat_statements' statements: one Tab stop; Enter, Space or a click opens a statement. */
function PgTable({ statements, widths, selected, onSelect }: { statements: TopStatement[]; widths: number[]; selected: number | null; onSelect: (i: number) => void }) {
  const keys = useRowKeys({ count: statements.length, label: m.sourcePg, selected: selected ?? -1, onOpen: onSelect });
  return (
    <table className="rds-topsql__table" {...keys.tableProps}>
      <thead><tr><th>{m.columns.total}</th><th>{m.columns.query}</th><th>{m.columns.calls}</th><th>{m.columns.mean}</th><th>{m.columns.rows}</th><th>{m.columns.sharedRead}</th></tr></thead>
      <tbody>
        {statements.map((s, i) => (
          <tr key={`${s.queryId ?? ''}-${i}`} aria-selected={i === selected} {...keys.rowProps(i)}>
            <td><Bar width={widths[i]} /> {duration(s.totalMs)}</td>
            <td className="mono" title={s.query}>{collapse(s.query)}</td>
            <td>{count(s.calls)}</td>
            <td>{duration(s.meanMs)}</td>
            <td>{count(s.rows)}</td>
            <td>{count(s.sharedBlksRead)}</td>
          </tr>
        ))}
      </tbody>
    </table>
  );
}

function PiDetail({ statement, all, group, instance, profile, region, resourceId, onOpen, onClose }: {
  statement: PiStatement;
  all: PiStatement[];
  group: string;
  instance: string;
  profile: string;
  region: string;
  resourceId: string;
  onOpen: (sql: string) => void;
  onClose: () => void;
}) {
  const [full, setFull] = useState<{ id: string; text: string | null; done: boolean } | null>(null);
  useEffect(() => {
    if (group !== 'db.sql') return;
    let live = true;
    setFull({ id: statement.id, text: null, done: false });
    rds
      .piStatementText(profile, region, resourceId, statement.id)
      .then((a) => {
        const answer = a as { text: string | null; status: string };
        if (live) setFull({ id: statement.id, text: answer.text, done: true });
      })
      .catch(() => live && setFull({ id: statement.id, text: null, done: true }));
    return () => {
      live = false;
    };
  }, [group, profile, region, resourceId, statement.id]);
  const text = group === 'db.sql' && full?.id === statement.id && full.text ? full.text : statement.statement;
  const widths = barWidths(statement.waits.map((w) => w.load));
  return (
    <aside className="rds-topsql__detail" aria-label={group === 'db.sql' ? m.statement : m.digest}>
      <header>
        <h3>{group === 'db.sql' ? m.statement : m.digest}</h3>
        <IconButton label={m.closeDetail} icon={<X size={14} />} onClick={onClose} />
      </header>
      <pre className="rds-topsql__sql mono">{text}</pre>
      <Button variant="secondary" title={m.openInConsoleTooltip} onClick={() => onOpen(text)}>{m.openInConsole}</Button>
      {group === 'db.sql_tokenized' && <p className="rds-topsql__note">{m.digestNote}</p>}
      {group === 'db.sql' && full && !full.done && <p className="rds-topsql__note">{m.loadingFullText}</p>}
      {group === 'db.sql' && full?.done && !full.text && <p className="rds-topsql__note">{m.fullTextMissing}</p>}
      <h4>{m.loadSection}</h4>
      <dl className="rds-topsql__stats">
        <div><dt>{m.aas}</dt><dd>{statement.load.toFixed(3)}</dd></div>
        <div><dt>{m.shareOfTop}</dt><dd>{shareText(statement.load, all)}</dd></div>
        <div><dt>{m.instance}</dt><dd>{instance}</dd></div>
        <div><dt>{m.id}</dt><dd className="mono">{statement.id}</dd></div>
      </dl>
      <h4>{m.waitTypes}</h4>
      {statement.waits.length === 0 ? (
        <p className="rds-topsql__note">{m.noWaitBreakdown}</p>
      ) : (
        <ul className="rds-topsql__waits">
          {statement.waits.map((w, i) => (
            <li key={w.name}><span>{w.name}</span><Bar width={widths[i]} /><span>{aas(w.load)}</span></li>
          ))}
        </ul>
      )}
    </aside>
  );
}

function PgDetail({ s, onOpen, onClose }: { s: TopStatement; onOpen: (sql: string) => void; onClose: () => void }) {
  const rows: [string, string][] = [
    [m.stats.calls, count(s.calls)],
    [m.stats.total, duration(s.totalMs)],
    [m.stats.mean, duration(s.meanMs)],
    [m.stats.max, duration(s.maxMs)],
    [m.stats.stddev, duration(s.stddevMs)],
    [m.stats.rows, count(s.rows)],
    [m.stats.rowsPerCall, rowsPerCall(s)],
    [m.stats.hitRatio, cacheHitRatio(s)],
    [m.stats.sharedRead, count(s.sharedBlksRead)],
    [m.stats.tempWritten, count(s.tempBlksWritten)],
    [m.stats.user, s.user ?? '—'],
    [m.stats.queryId, s.queryId ?? '—'],
  ];
  return (
    <aside className="rds-topsql__detail" aria-label={m.statement}>
      <header>
        <h3>{m.statement}</h3>
        <IconButton label={m.closeDetail} icon={<X size={14} />} onClick={onClose} />
      </header>
      <pre className="rds-topsql__sql mono">{s.query}</pre>
      <Button variant="secondary" title={m.openInConsoleTooltip} onClick={() => onOpen(s.query)}>{m.openInConsole}</Button>
      <h4>{m.statistics}</h4>
      <dl className="rds-topsql__stats">
        {rows.map(([k, v]) => (
          <div key={k}><dt>{k}</dt><dd>{v}</dd></div>
        ))}
      </dl>
      <p className="rds-topsql__note">{statementNote(s.query)}</p>
    </aside>
  );
}

export default function TopSqlView({ profile, region, details, detailsError, session, active, onOpenStatement, onGoToQuery }: {
  profile: string;
  region: string;
  details: InstanceDetails | null;
  detailsError: string | null;
  session: ConsoleSession | null;
  active: boolean;
  onOpenStatement: (sql: string) => void;
  onGoToQuery: () => void;
}) {
  const [chosen, setChosen] = useState<SqlSource | null>(null);
  const source = chosen ?? defaultSource(details);
  const enabled = piInstances(details);
  const [instance, setInstance] = useState('');
  const [group, setGroup] = useState('db.sql_tokenized');
  const [range, setRange] = useState('1h');
  const current = enabled.find((i) => i.identifier === instance) ?? enabled[0] ?? null;
  const resourceId = current?.resourceId ?? '';
  // What was read is shown only for the instance and grouping (Performance Insights) or the session's
  // database (pg_stat_statements) it was read for; another time range or order keeps the last
  // answer until the new one comes.
  const piFor = JSON.stringify([profile, region, resourceId, group]);
  const pgFor = session?.sessionId ?? '';
  const [pi, setPi] = useStateFor<PiTopSql>(piFor);
  const [piError, setPiError] = useState<string | null>(null);
  const [piLoading, setPiLoading] = useState(false);
  const [selectedPi, setSelectedPi] = useStateFor<string>(piFor);
  const [sort, setSort] = useState('totalTime');
  const [pg, setPg] = useStateFor<TopStatements>(pgFor);
  const [pgError, setPgError] = useState<string | null>(null);
  const [pgLoading, setPgLoading] = useState(false);
  const [selectedPg, setSelectedPg] = useStateFor<number>(pgFor);
  const piRequests = useLatestRequest();
  const pgRequests = useLatestRequest();

  const loadPi = useCallback(async () => {
    if (!resourceId) return;
    const latest = piRequests.begin();
    setPiLoading(true);
    setPiError(null);
    const { startMs, endMs } = windowFor(range, Date.now());
    try {
      const answer = (await rds.piTopSql(profile, region, resourceId, group, startMs, endMs)) as PiTopSql;
      if (!latest()) return;
      setPi(answer);
      setSelectedPi(answer.statements[0]?.id ?? null);
    } catch (e) {
      if (latest()) setPiError(errorText(e, m.loadingPi));
    } finally {
      if (latest()) setPiLoading(false);
    }
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [profile, region, resourceId, group, range]);

  const loadPg = useCallback(async () => {
    if (!session) return;
    const latest = pgRequests.begin();
    setPgLoading(true);
    setPgError(null);
    try {
      const answer = (await rds.topStatements(session.sessionId, sort)) as TopStatements;
      if (!latest()) return;
      setPg(answer);
      setSelectedPg(answer.statements.length > 0 ? 0 : null);
    } catch (e) {
      if (latest()) setPgError(errorText(e, m.readingPg));
    } finally {
      if (latest()) setPgLoading(false);
    }
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [session?.sessionId, sort]);

  useEffect(() => {
    if (active && source === 'pi') void loadPi();
  }, [active, source, loadPi]);
  useEffect(() => {
    if (active && source === 'pg') void loadPg();
  }, [active, source, loadPg]);

  const sourceControl = (
    <SegmentedControl
      label={m.statementSource}
      value={source}
      options={[{ value: 'pi', label: m.sourcePi }, { value: 'pg', label: m.sourcePg }]}
      onChange={(v) => setChosen(v as SqlSource)}
    />
  );

  let body;
  if (source === 'pi') {
    const controls = (
      <div className="rds-topsql__toolbar">
        {sourceControl}
        {enabled.length > 1 && (
          <Select label={m.instance} value={current?.identifier ?? ''} options={enabled.map((i) => ({ value: i.identifier, label: i.identifier, detail: i.role }))} onChange={setInstance} />
        )}
        <Select
          label={m.groupBy}
          value={group}
          options={[{ value: 'db.sql_tokenized', label: m.digest, detail: m.digestDetail }, { value: 'db.sql', label: m.statement, detail: m.statementDetail }]}
          onChange={setGroup}
        />
        <Select label={m.timeRange} value={range} options={RANGES.map((r) => ({ value: r.value, label: r.label }))} onChange={setRange} />
        <Button variant="secondary" disabled={!resourceId || piLoading} onClick={() => void loadPi()}>{m.refreshTopSql}</Button>
      </div>
    );
    let content;
    if (!details && !detailsError) content = <LoadingLine label={m.checkingPi} />;
    else if (!resourceId)
      content = (
        <EmptyState
          title={m.piOffTitle}
          description={detailsError ? m.detailsFailed(detailsError) : m.piOffBody}
          action={<Button variant="primary" onClick={() => setChosen('pg')}>{m.usePg}</Button>}
        />
      );
    else if (piError) content = <Notice>{piError}</Notice>;
    else if (!pi) content = <LoadingLine label={m.loadingPi} />;
    else {
      const waitWidths = barWidths(pi.waits.slice(0, 6).map((w) => w.load));
      const loadWidths = barWidths(pi.statements.map((s) => s.load));
      const selected = pi.statements.find((s) => s.id === selectedPi) ?? null;
      content = (
        <div className="rds-topsql__split">
          <div className="rds-topsql__main">
            <section className="rds-metrics__card" aria-label={m.dbLoad}>
              <header><span className="rds-metrics__label">{m.dbLoad}</span></header>
              <div className="rds-metrics__chart">
                <ResponsiveContainer width="100%" height="100%">
                  <AreaChart data={pi.load} margin={{ top: 4, right: 4, bottom: 0, left: 0 }}>
                    <XAxis dataKey="t" type="number" scale="time" domain={[pi.startMs, pi.endMs]} tickFormatter={(t: number) => timeTick(t, pi.endMs - pi.startMs)} fontSize={10} />
                    <YAxis tickFormatter={(v: number) => formatValue('sessions', v)} fontSize={10} width={64} />
                    <Area dataKey="v" type="monotone" stroke="var(--accent-text, #3b82f6)" fill="var(--accent-bg, #3b82f633)" isAnimationActive={false} />
                  </AreaChart>
                </ResponsiveContainer>
              </div>
            </section>
            <section aria-label={m.topWaits}>
              <h3 className="rds-topsql__heading">{m.topWaits}</h3>
              {pi.waits.length === 0 ? (
                <p className="rds-topsql__note">{m.noLoad}</p>
              ) : (
                <ul className="rds-topsql__waits">
                  {pi.waits.slice(0, 6).map((w, i) => (
                    <li key={w.name}><span>{w.name}</span><Bar width={waitWidths[i]} /><span>{aas(w.load)}</span></li>
                  ))}
                </ul>
              )}
            </section>
            {pi.statements.length === 0 ? (
              <EmptyState title={m.noSqlTitle} description={m.noSqlBody} />
            ) : (
              <PiTable statements={pi.statements} label={pi.group === 'db.sql' ? m.topSqlStatements : m.topSqlDigests} loadWidths={loadWidths} selected={selectedPi} onSelect={setSelectedPi} />
            )}
          </div>
          {selected && (
            <PiDetail statement={selected} all={pi.statements} group={pi.group} instance={current?.identifier ?? ''} profile={profile} region={region} resourceId={resourceId} onOpen={onOpenStatement} onClose={() => setSelectedPi(null)} />
          )}
        </div>
      );
    }
    body = <>{controls}{content}</>;
  } else {
    const controls = (
      <div className="rds-topsql__toolbar">
        {sourceControl}
        <Select label={m.sortBy} value={sort} options={Object.entries(m.sorts).map(([value, label]) => ({ value, label }))} onChange={setSort} />
        {session && <span className="rds-topsql__db">{session.database}</span>}
        <Button variant="secondary" disabled={!session || pgLoading} onClick={() => void loadPg()}>{m.refreshPg}</Button>
      </div>
    );
    let content;
    if (!session) content = <EmptyState title={m.connectForPgTitle} description={m.connectForPgBody} action={<Button variant="primary" onClick={onGoToQuery}>{m.goToQuery}</Button>} />;
    else if (pgError) content = <Notice>{pgError}</Notice>;
    else if (!pg) content = <LoadingLine label={m.readingPg} />;
    else if (pg.status === 'missingExtension')
      content = (
        <Notice tone="info">
          <strong>{m.missingExtension(session.database)}</strong>
          <p>{m.missingExtensionBody}</p>
          <ol><li>{m.missingStep1}</li><li>{m.missingStep2}</li></ol>
          <p>{m.readOnlyNote}</p>
        </Notice>
      );
    else if (pg.status === 'notPreloaded')
      content = (
        <Notice tone="info"><strong>{m.notPreloaded}</strong><p>{m.notPreloadedBody}</p></Notice>
      );
    else if (pg.status !== 'ok') content = <Notice tone="info">{m.unknownLayout}</Notice>;
    else if (pg.statements.length === 0) content = <EmptyState title={m.noStatementsTitle} description={m.noStatementsBody} />;
    else {
      const widths = barWidths(pg.statements.map((s) => s.totalMs));
      const selected = selectedPg !== null ? pg.statements[selectedPg] ?? null : null;
      content = (
        <div className="rds-topsql__split">
          <div className="rds-topsql__main">
            <p className="rds-topsql__line">{m.pgLine(pg.statements.length, session.database, pg.schema ?? 'public') + (pg.legacyColumns ? m.legacyColumns : '')}</p>
            <PgTable statements={pg.statements} widths={widths} selected={selectedPg} onSelect={setSelectedPg} />
          </div>
          {selected && <PgDetail s={selected} onOpen={onOpenStatement} onClose={() => setSelectedPg(null)} />}
        </div>
      );
    }
    body = <>{controls}{content}</>;
  }
  return <div className="rds-topsql" data-view="top-sql">{body}</div>;
}

import { Button, Notice } from '../../../kit';
import { DataTable, type Column } from '../../../components/table';
import { m } from './messages';
import { BROWSE_PAGE, elapsedLine, nextSort, planOf, resultSets, type BrowseState, type Cell, type DbObject, type QueryAnswer, type ResultSet } from './model';
import { PlanView } from './PlanView';

// The console's results: an object's definition, a plan, a table's page of rows, or the result
// sets of the last run.

export interface Definition { object: DbObject; text: string | null; error: string | null }

// A result set among several gets the height of its rows (toolbar, header and rows), up to 12 rows.
function setHeight(rows: number): number {
  return 36 + 26 * (Math.min(rows, 12) + 1) + 8;
}

function setColumns(set: ResultSet, onSort?: (column: string) => void, sort?: BrowseState['sort']): Column<Cell[]>[] {
  return set.columns.map((c, i) => ({
    id: `${i}:${c.name}`,
    label: c.name,
    dataType: c.dataType,
    value: (row: Cell[]) => row[i],
    sortable: !!onSort,
    sortDirection: sort && sort.column === c.name ? sort.direction : null,
  }));
}

export function ResultsArea(props: {
  answer: QueryAnswer | null;
  busy: boolean;
  browse: BrowseState | null;
  whereText: string;
  setWhereText: (v: string) => void;
  definition: Definition | null;
  database: string;
  onBrowse: (b: BrowseState) => void;
  onCloseDefinition: () => void;
  onAppend: (sql: string) => void;
}) {
  const { answer, busy, browse, definition } = props;
  if (definition) {
    const o = definition.object;
    const title = o.kind === 'schema' || o.kind === 'cron job' ? o.name : `${o.schema}.${o.name}`;
    return (
      <section className="pg-console__results" aria-label="Definition">
        <div className="pg-console__results-head">
          <strong>{o.kind}</strong> <span>{title}</span>
          {definition.text !== null && (
            <>
              <Button onClick={() => void navigator.clipboard?.writeText(definition.text ?? '')}>{m.copy}</Button>
              <Button onClick={() => props.onAppend(definition.text ?? '')}>{m.addToConsole}</Button>
            </>
          )}
          <Button variant="ghost" onClick={props.onCloseDefinition}>{m.close}</Button>
        </div>
        {definition.error ? <Notice tone="error">{definition.error}</Notice> : definition.text === null ? <p>{m.readingDefinition}</p> : <pre className="pg-console__source" data-testid="definition">{definition.text}</pre>}
      </section>
    );
  }
  const plan = answer ? planOf(answer, browse !== null) : null;
  const heading = browse ? `${browse.schema}.${browse.table}` : plan ? m.plan : m.results;
  let body;
  if (busy && !answer) body = <p className="pg-console__note">{browse ? m.loadingRows : m.running}</p>;
  else if (!answer) body = <p className="pg-console__note">{m.beforeRun()}</p>;
  else if (plan) body = <PlanView key={answer.elapsedMs + JSON.stringify(answer.rows[0])} plan={plan} />;
  else if (browse) {
    const set = resultSets(answer)[0];
    const shown = set.rows.slice(0, BROWSE_PAGE);
    const onSort = (column: string) => props.onBrowse({ ...browse, offset: 0, sort: nextSort(browse.sort, column) });
    body = (
      <>
        <form
          className="pg-console__browse"
          onSubmit={(e) => {
            e.preventDefault();
            props.onBrowse({ ...browse, offset: 0, where: props.whereText });
          }}
        >
          <label>
            {m.where} <input value={props.whereText} placeholder={m.wherePlaceholder} onChange={(e) => props.setWhereText(e.target.value)} />
          </label>
          <Button disabled={browse.offset === 0 || busy} onClick={() => props.onBrowse({ ...browse, offset: Math.max(0, browse.offset - BROWSE_PAGE) })}>{m.previousPage}</Button>
          <Button disabled={set.rows.length <= BROWSE_PAGE || busy} onClick={() => props.onBrowse({ ...browse, offset: browse.offset + BROWSE_PAGE })}>{m.nextPage}</Button>
          <span data-testid="rows-range">{m.rowsRange(browse.offset + 1, browse.offset + shown.length)}</span>
        </form>
        <div className="pg-console__table pg-console__table--fill">
          <DataTable
            rows={shown}
            columns={setColumns(set, onSort, browse.sort)}
            label={`${browse.schema}.${browse.table} rows`}
            exportName={`${browse.schema}.${browse.table}`}
            onSort={(id) => onSort(id.slice(id.indexOf(':') + 1))}
            resetKey={browse}
          />
        </div>
      </>
    );
  } else {
    const sets = resultSets(answer);
    body = (
      <>
        <p className="pg-console__note" data-testid="elapsed">{elapsedLine(answer)}</p>
        {sets.map((set, i) => (
          <div key={i} className="pg-console__set">
            {sets.length > 1 && <h4>{m.resultN(i + 1)}</h4>}
            {set.columns.length === 0 ? (
              <p>{m.affected(set.affectedRows)}</p>
            ) : (
              <div className="pg-console__table" style={sets.length > 1 ? { height: setHeight(set.rows.length) } : { flex: 1, minHeight: 160 }}>
                <DataTable rows={set.rows} columns={setColumns(set)} label={`SQL result ${i + 1}`} exportName={`${props.database}-result`} resetKey={answer} />
              </div>
            )}
          </div>
        ))}
      </>
    );
  }
  return (
    <section className="pg-console__results" aria-label={heading}>
      <div className="pg-console__results-head"><strong>{heading}</strong></div>
      {body}
    </section>
  );
}

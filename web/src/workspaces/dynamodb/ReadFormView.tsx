import { Button } from '../../kit';
import { CONDITION_SYMBOLS, chosenIndex, conditionsFor, readKeys, type Operation, type SortCondition, type TableDetail } from './dynamodbModel';
import { m } from './messages';
import type { TableRead } from './useTableRead';

// The read being written: scan, query or get, over the table or one of its indexes, with its
// keys, the optional filter and projection, the page size and the read's consistency.

const placeholderOf = (kind: string) => (kind === 'N' ? 'number' : kind === 'B' ? 'base64' : 'value');

export function ReadFormView({ detail, reader }: { detail: TableDetail; reader: TableRead }) {
  const { form, set, showFilter, reading } = reader;
  const index = chosenIndex(detail, form);
  const keys = readKeys(detail, form);
  const query = form.operation === 'query';
  const get = form.operation === 'get';
  return (
    <form className="ddb__form" onSubmit={(e) => { e.preventDefault(); reader.run(); }}>
      <div className="segmented" role="group" aria-label={m.operation}>
        {(['scan', 'query', 'get'] as Operation[]).map((op) => (
          <button key={op} type="button" className="btn" aria-pressed={form.operation === op} title={m.operations[op][1]} onClick={() => { reader.setPage(null); set(op === 'get' ? { operation: op, indexName: '', consistentRead: false } : { operation: op }); }}>
            {m.operations[op][0]}
          </button>
        ))}
      </div>
      {!get && (
        <label className="ddb__row">
          <span>{m.tableOrIndex}</span>
          <select className="input" aria-label={m.tableOrIndex} value={form.indexName} onChange={(e) => set({ indexName: e.target.value, partitionValue: '', sortValue: '', sortEnd: '', sortCondition: '', consistentRead: false })}>
            <option value="">{`${detail.name} (table)`}</option>
            {detail.indexes.map((i) => <option key={i.name} value={i.name}>{`${i.name} (${i.kind === 'global' ? 'GSI' : 'LSI'})`}</option>)}
          </select>
        </label>
      )}
      {(query || get) && (
        <label className="ddb__row">
          <span>{`PK ${keys.partition.name} ${keys.partition.kind} =`}</span>
          <input className="input" aria-label={`Partition key ${keys.partition.name}`} placeholder={placeholderOf(keys.partition.kind)} value={form.partitionValue} onChange={(e) => set({ partitionValue: e.target.value })} />
        </label>
      )}
      {get && detail.sortKey && (
        <label className="ddb__row">
          <span>{`SK ${detail.sortKey.name} ${detail.sortKey.kind} =`}</span>
          <input className="input" aria-label={`Sort key ${detail.sortKey.name}`} placeholder={placeholderOf(detail.sortKey.kind)} value={form.sortValue} onChange={(e) => set({ sortValue: e.target.value })} />
        </label>
      )}
      {query && keys.sort && (
        <div className="ddb__row">
          <span>{`SK ${keys.sort.name} ${keys.sort.kind}`}</span>
          <select className="input" aria-label="Sort key condition" value={form.sortCondition} onChange={(e) => set({ sortCondition: e.target.value as SortCondition })}>
            {conditionsFor(keys.sort).map((c) => <option key={c} value={c}>{c ? CONDITION_SYMBOLS[c] : m.any}</option>)}
          </select>
          {form.sortCondition ? (
            <input className="input" aria-label={`Sort key ${keys.sort.name}`} placeholder={placeholderOf(keys.sort.kind)} value={form.sortValue} onChange={(e) => set({ sortValue: e.target.value })} />
          ) : (
            <span className="ddb__muted">{m.allSortValues}</span>
          )}
          {form.sortCondition === 'between' && (
            <>
              <span>{m.and}</span>
              <input className="input" aria-label="Second sort key value" value={form.sortEnd} onChange={(e) => set({ sortEnd: e.target.value })} />
            </>
          )}
        </div>
      )}
      <Button pressed={showFilter} onClick={() => reader.setShowFilter((s) => !s)}>{m.filterToggle}{(form.filterExpression || form.projectionExpression) ? ' •' : ''}</Button>
      {showFilter && (
        <div className="ddb__filters">
          {!get && <label className="ddb__row"><span>{m.filterExpression}</span><input className="input" aria-label={m.filterExpression} value={form.filterExpression} onChange={(e) => set({ filterExpression: e.target.value })} /></label>}
          <label className="ddb__row"><span>{m.projectionExpression}</span><input className="input" aria-label={m.projectionExpression} value={form.projectionExpression} onChange={(e) => set({ projectionExpression: e.target.value })} /></label>
          <label className="ddb__row"><span>{m.expressionNames}</span><input className="input mono" aria-label={m.expressionNames} value={form.namesJson} onChange={(e) => set({ namesJson: e.target.value })} /></label>
          {!get && <label className="ddb__row"><span>{m.expressionValues}</span><input className="input mono" aria-label={m.expressionValues} value={form.valuesJson} onChange={(e) => set({ valuesJson: e.target.value })} /></label>}
          <span className="ddb__muted">{m.filterNote}</span>
        </div>
      )}
      <div className="ddb__row">
        {!get && (
          <label className="ddb__row">
            <span>{m.pageSize(form.limit)}</span>
            <input className="input" type="number" aria-label="Page size" value={Number.isNaN(form.limit) ? '' : form.limit} onChange={(e) => set({ limit: e.target.value === '' ? NaN : Number(e.target.value) })} />
          </label>
        )}
        {query && <label className="checkbox-row"><input type="checkbox" checked={!form.scanForward} onChange={(e) => set({ scanForward: !e.target.checked })} />{m.newestFirst}</label>}
        {index?.kind !== 'global' && <label className="checkbox-row"><input type="checkbox" checked={form.consistentRead} onChange={(e) => set({ consistentRead: e.target.checked })} />{m.strong}</label>}
      </div>
      <span className="ddb__muted">{form.operation === 'scan' ? m.scanWarning : query ? (index ? m.usesIndex(index.name, index.kind === 'global') : m.usesTable) : m.getNote}</span>
      <div>
        <Button variant="primary" type="submit" isLoading={reading}>{reading ? m.reading : m.run[form.operation]}</Button>
      </div>
    </form>
  );
}

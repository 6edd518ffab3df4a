import { StatusChip } from '../../../kit';
import { formatMoment } from '../../../lib/format';
import { m } from './messages';
import { historyMeta, historySql, type HistoryEntry } from './model';

// The target's query history in the side pane; a pick adds the statement to the draft.

export function HistoryList({ entries, onPick }: { entries: HistoryEntry[]; onPick: (e: HistoryEntry) => void }) {
  if (entries.length === 0) return <p className="pg-console__note">{m.historyEmpty}</p>;
  return (
    <ul className="pg-history" aria-label={m.queryHistory}>
      {entries.map((e) => (
        <li key={e.id}>
          <button type="button" onClick={() => onPick(e)}>
            <code>{historySql(e)}</code>
            <span className="pg-history__meta">
              <StatusChip tone={e.success ? 'success' : 'danger'}>{e.success ? m.ok : m.failed}</StatusChip> {historyMeta(e)} · {formatMoment(e.executedAt, 'numericDateTime')}
            </span>
          </button>
        </li>
      ))}
    </ul>
  );
}

import { useState } from 'react';
import { ListHint, SearchField, StatusChip } from '../../kit';
import { configSourceWord, configValueText, filterConfigs, type KafkaConfigEntry } from './kafkaModel';
import { m } from './messages';

// A broker's or topic's Kafka settings with a name filter and "Overrides only".
export function SettingsTable({ entries, label }: { entries: readonly KafkaConfigEntry[]; label: string }) {
  const [filter, setFilter] = useState('');
  const [overrides, setOverrides] = useState(false);
  const shown = filterConfigs(entries, filter, overrides);
  // With nothing reported there is nothing to filter.
  if (entries.length === 0) {
    return (
      <div className="msk__settings">
        <ListHint>{m.noKafkaSettings}</ListHint>
      </div>
    );
  }
  return (
    <div className="msk__settings">
      <div className="msk__toolbar">
        <SearchField label={m.filterSettings} value={filter} onChange={setFilter} />
        <label className="msk__check">
          <input type="checkbox" checked={overrides} onChange={(e) => setOverrides(e.target.checked)} />
          {m.overridesOnly}
        </label>
      </div>
      {shown.length === 0 ? (
        <ListHint>{m.noMatchingSettings}</ListHint>
      ) : (
        <table className="msk__table" aria-label={label}>
          <thead>
            <tr><th>{m.colSetting}</th><th>{m.colValue}</th><th>{m.colSource}</th><th>{m.colFlags}</th></tr>
          </thead>
          <tbody>
            {shown.map((e) => (
              <tr key={e.name}>
                <td className="mono">{e.name}</td>
                <td className="mono msk__wrap">{configValueText(e)}</td>
                <td>{configSourceWord(e.source)}</td>
                <td>
                  <span className="msk__flags">
                    {e.isDefault && <StatusChip tone="muted">{m.flagDefault}</StatusChip>}
                    {e.sensitive && <StatusChip tone="warning">{m.flagSensitive}</StatusChip>}
                    {e.readOnly && <StatusChip>{m.flagReadOnly}</StatusChip>}
                  </span>
                </td>
              </tr>
            ))}
          </tbody>
        </table>
      )}
    </div>
  );
}

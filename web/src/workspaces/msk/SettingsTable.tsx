import { useState } from 'react';
import { ColumnList, ListHint, SearchField, StatusChip, type ListColumn } from '../../kit';
import { configSourceWord, configValueText, filterConfigs, type KafkaConfigEntry } from './kafkaModel';
import { m } from './messages';
import { MSK_ROW } from './mskLists';

const settingKey = (e: KafkaConfigEntry) => e.name;
const settingColumns: readonly ListColumn<KafkaConfigEntry>[] = [
  { label: m.colSetting, cell: (e) => e.name, className: 'mono' },
  { label: m.colValue, cell: configValueText, className: 'mono msk__wrap' },
  { label: m.colSource, cell: (e) => configSourceWord(e.source) },
  {
    label: m.colFlags,
    cell: (e) => (
      <span className="msk__flags">
        {e.isDefault && <StatusChip tone="muted">{m.flagDefault}</StatusChip>}
        {e.sensitive && <StatusChip tone="warning">{m.flagSensitive}</StatusChip>}
        {e.readOnly && <StatusChip>{m.flagReadOnly}</StatusChip>}
      </span>
    ),
  },
];

// A broker's or topic's Kafka settings with a name filter and "Overrides only"; the list draws
// only the settings in view.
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
        <ColumnList items={shown} itemKey={settingKey} columns={settingColumns} label={label} role="list" rowHeight={MSK_ROW} className="msk__table msk__rows msk__settings-list" />
      )}
    </div>
  );
}

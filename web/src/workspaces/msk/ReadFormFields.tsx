import { useMemo } from 'react';
import { Select } from '../../kit';
import type { ReadForm } from './kafkaModel';
import { m } from './messages';
import type { TopicRow } from './useKafkaTopics';

/** The fields of a read: topic, partitions, key, start, limit, isolation and the text filter. */
export function ReadFormFields({ form, set, topics, topicRow, topicsLoading, internal, onInternal, tailing, onEnter }: {
  form: ReadForm;
  set: (patch: Partial<ReadForm>) => void;
  topics: TopicRow[] | null;
  topicRow: TopicRow | null;
  topicsLoading: boolean;
  internal: boolean;
  onInternal: (internal: boolean) => void;
  tailing: boolean;
  onEnter: (e: React.KeyboardEvent) => void;
}) {
  const topicOptions = useMemo(() => (topics ?? []).map((t) => ({ value: t.name, label: t.name, detail: m.partitionCount(t.partitions) })), [topics]);
  const topicPlaceholder = topicsLoading ? m.loadingTopicsPlaceholder : topics ? m.chooseTopicPlaceholder : m.topicsUnavailablePlaceholder;
  return (
    <fieldset className="msk__form" disabled={tailing}>
      <div className="msk__field msk__field--topic">
        <span>{m.topic}</span>
        <Select label={m.topic} value={form.topic} options={topicOptions} placeholder={topicPlaceholder} onChange={(topic) => set({ topic })} disabled={tailing || !topics} bordered />
      </div>
      <label className="msk__check">
        <input type="checkbox" checked={internal} onChange={(e) => onInternal(e.target.checked)} />
        {m.internal}
      </label>
      <label className="msk__field">
        <span>{m.partitions}</span>
        <input className="input" aria-label={m.partitions} value={form.partitions} placeholder={m.partitionsAll(topicRow ? topicRow.partitions - 1 : null)} onChange={(e) => set({ partitions: e.target.value })} />
      </label>
      <label className="msk__field">
        <span>{m.key}</span>
        <input className="input" aria-label={m.key} value={form.key} placeholder={m.exactKey} onChange={(e) => set({ key: e.target.value })} onKeyDown={onEnter} />
      </label>
      <div className="msk__field">
        <span>{m.start}</span>
        <Select
          label={m.start}
          value={form.start}
          options={[
            { value: 'latest', label: m.startLatest },
            { value: 'earliest', label: m.startEarliest },
            { value: 'offset', label: m.startOffset },
            { value: 'timestamp', label: m.startTimestamp },
          ]}
          onChange={(start) => set({ start: start as ReadForm['start'] })}
          disabled={tailing}
          bordered
        />
      </div>
      {form.start === 'offset' && (
        <label className="msk__field">
          <span>{m.startOffset}</span>
          <input className="input" aria-label={m.startOffset} value={form.offset} onChange={(e) => set({ offset: e.target.value })} />
        </label>
      )}
      {form.start === 'timestamp' && (
        <label className="msk__field">
          <span>{m.fromLocalTime}</span>
          <input className="input" type="datetime-local" step={1} aria-label={m.fromLocalTime} value={form.timestamp} onChange={(e) => set({ timestamp: e.target.value })} />
        </label>
      )}
      <label className="msk__field msk__field--small">
        <span>{m.limit}</span>
        <input className="input" aria-label={m.limit} value={form.limit} onChange={(e) => set({ limit: e.target.value })} />
      </label>
      <div className="msk__field">
        <span>{m.isolation}</span>
        <div className="segmented" role="group" aria-label={m.isolation}>
          <button type="button" title={m.uncommittedTitle} aria-pressed={form.isolation === 'readUncommitted'} onClick={() => set({ isolation: 'readUncommitted' })}>{m.uncommitted}</button>
          <button type="button" title={m.committedTitle} aria-pressed={form.isolation === 'readCommitted'} onClick={() => set({ isolation: 'readCommitted' })}>{m.committed}</button>
        </div>
      </div>
      <label className="msk__field">
        <span>{m.filter}</span>
        <input className="input" aria-label={m.filter} value={form.filter} placeholder={m.containsText} onChange={(e) => set({ filter: e.target.value })} onKeyDown={onEnter} />
      </label>
      <label className="msk__field msk__field--scope">
        <span>{m.filterIn}</span>
        <select className="input" aria-label={m.filterIn} value={form.scope} onChange={(e) => set({ scope: e.target.value as ReadForm['scope'] })}>
          <option value="any">{m.anywhere}</option>
          <option value="key">{m.inKey}</option>
          <option value="value">{m.inValue}</option>
          <option value="headers">{m.inHeaders}</option>
        </select>
      </label>
      <label className="msk__check">
        <input type="checkbox" checked={form.caseSensitive} onChange={(e) => set({ caseSensitive: e.target.checked })} />
        {m.matchCase}
      </label>
    </fieldset>
  );
}

import { SlidersHorizontal } from 'lucide-react';
import { useEffect, useState } from 'react';
import { Button, IconButton } from '../../kit';
import { boundedNumber, DEFAULT_LIMITS, type KafkaLimits } from './kafkaModel';
import { m } from './messages';

/** The reading limits behind their button: default count, preview size, tail buffer and isolation. */
export function LimitsPanel({ limits, onSave }: { limits: KafkaLimits; onSave: (l: KafkaLimits) => void }) {
  const [open, setOpen] = useState(false);
  const [draft, setDraft] = useState({ limit: String(limits.limit), previewKiB: String(limits.previewKiB), tailBuffer: String(limits.tailBuffer) });
  useEffect(() => setDraft({ limit: String(limits.limit), previewKiB: String(limits.previewKiB), tailBuffer: String(limits.tailBuffer) }), [limits]);
  const apply = (field: 'limit' | 'previewKiB' | 'tailBuffer') => onSave({ ...limits, [field]: boundedNumber(draft[field], field) });
  const field = (name: 'limit' | 'previewKiB' | 'tailBuffer', label: string, hint: string) => (
    <label className="msk__limit">
      <span>{label}</span>
      <input
        className="input"
        type="number"
        aria-label={label}
        value={draft[name]}
        onChange={(e) => setDraft((d) => ({ ...d, [name]: e.target.value }))}
        onBlur={() => apply(name)}
        onKeyDown={(e) => e.key === 'Enter' && apply(name)}
      />
      <small>{hint}</small>
    </label>
  );
  return (
    <span className="msk__limits">
      <IconButton label={m.readingLimits} icon={<SlidersHorizontal size={14} />} pressed={open} onClick={() => setOpen((o) => !o)} />
      {open && (
        <div className="popover msk__limits-panel" role="dialog" aria-label={m.readingLimits}>
          {field('limit', m.defaultLimit, m.defaultLimitHint)}
          {field('previewKiB', m.previewSize, m.previewSizeHint)}
          {field('tailBuffer', m.tailBuffer, m.tailBufferHint)}
          <div className="msk__limit">
            <span>{m.isolationLevel}</span>
            <div className="segmented" role="group" aria-label={m.isolationLevel}>
              <button type="button" title={m.readUncommittedTitle} aria-pressed={limits.isolation === 'readUncommitted'} onClick={() => onSave({ ...limits, isolation: 'readUncommitted' })}>{m.readUncommitted}</button>
              <button type="button" title={m.committedTitle} aria-pressed={limits.isolation === 'readCommitted'} onClick={() => onSave({ ...limits, isolation: 'readCommitted' })}>{m.readCommitted}</button>
            </div>
          </div>
          <Button variant="ghost" onClick={() => onSave(DEFAULT_LIMITS)}>{m.restoreDefaults}</Button>
        </div>
      )}
    </span>
  );
}

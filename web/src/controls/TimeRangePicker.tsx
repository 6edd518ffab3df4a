import { CalendarClock } from 'lucide-react';
import { useState } from 'react';
import { Button, Select } from '../kit';
import { resolveTimeRange, TIME_PRESETS, timeRangeMessages as m, type TimeRange } from './timeRange';

export * from './timeRange';

const pad = (n: number) => String(n).padStart(2, '0');

/** Epoch ms as the value of a local date-time input (minute precision). */
export function toLocalInput(ms: number): string {
  const d = new Date(ms);
  return `${d.getFullYear()}-${pad(d.getMonth() + 1)}-${pad(d.getDate())}T${pad(d.getHours())}:${pad(d.getMinutes())}`;
}

export function fromLocalInput(text: string): number | undefined {
  if (!text) return undefined;
  const ms = new Date(text).getTime();
  return Number.isNaN(ms) ? undefined : ms;
}

export default function TimeRangePicker({ value, onChange }: { value: TimeRange; onChange: (range: TimeRange) => void }) {
  const [custom, setCustom] = useState(value.preset === 'custom');
  const now = Date.now();
  const [from, setFrom] = useState(() => toLocalInput(value.customStart ?? now - 3_600_000));
  const [to, setTo] = useState(() => toLocalInput(value.customEnd ?? now));
  const resolved = resolveTimeRange({ preset: 'custom', customStart: fromLocalInput(from), customEnd: fromLocalInput(to) }, Date.now());
  const error = 'error' in resolved ? resolved.error : null;
  return (
    <div style={{ display: 'inline-flex', alignItems: 'center', gap: 6 }}>
      <Select
        label={m.label}
        icon={<CalendarClock size={13} aria-hidden />}
        value={custom ? 'custom' : value.preset}
        options={[...TIME_PRESETS.map((p) => ({ value: p.key, label: p.label })), { value: 'custom', label: m.customEntry }]}
        onChange={(key) => {
          if (key === 'custom') setCustom(true);
          else {
            setCustom(false);
            onChange({ preset: key });
          }
        }}
      />
      {custom && (
        <>
          <label className="sr-only" htmlFor="range-from">{m.from}</label>
          <input id="range-from" className="input" type="datetime-local" aria-label={m.from} value={from} onChange={(e) => setFrom(e.target.value)} style={{ width: 190 }} />
          <input className="input" type="datetime-local" aria-label={m.to} value={to} onChange={(e) => setTo(e.target.value)} style={{ width: 190 }} />
          <Button
            variant="primary"
            disabled={!!error}
            title={error ?? undefined}
            onClick={() => onChange({ preset: 'custom', customStart: fromLocalInput(from), customEnd: fromLocalInput(to) })}
          >
            {m.apply}
          </Button>
          {error && <span role="alert" className="tone-danger" style={{ fontSize: 'var(--text-meta)' }}>{error}</span>}
        </>
      )}
    </div>
  );
}

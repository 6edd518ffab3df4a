import * as RD from '@radix-ui/react-dropdown-menu';
import { ChevronDown, RefreshCw } from 'lucide-react';
import { IconButton } from '../kit';
import { intervalText } from './autoRefresh';

export { useAutoRefresh, readAutoRefresh, AUTO_REFRESH_CHOICES } from './autoRefresh';

const CHOICES: [number, string][] = [
  [0, 'Off'],
  [10, 'Every 10 seconds'],
  [30, 'Every 30 seconds'],
  [60, 'Every minute'],
  [300, 'Every 5 minutes'],
];

const PAUSE_NOTE = 'Pauses while this page or window is in the background.';

export default function RefreshControl({ label, onRefresh, busy, disabled, interval, onIntervalChange, scopeHint }: {
  label: string;
  onRefresh: () => void;
  busy?: boolean;
  disabled?: boolean;
  interval: number;
  onIntervalChange: (seconds: number) => void;
  scopeHint?: string;
}) {
  const menuLabel = interval ? `Auto-refresh: every ${intervalText(interval)}` : 'Auto-refresh: off';
  return (
    <div style={{ display: 'inline-flex', alignItems: 'center' }}>
      <IconButton label={label} icon={<RefreshCw size={14} className={busy ? 'spin' : undefined} />} onClick={onRefresh} disabled={disabled} />
      <RD.Root>
        <RD.Trigger asChild>
          <button type="button" className="btn btn--ghost" aria-label={menuLabel} title={menuLabel} style={{ padding: '0 4px', minWidth: 24 }}>
            {interval > 0 && <span className="dot dot--success pulse-few" />}
            {interval > 0 && intervalText(interval)}
            <ChevronDown size={11} aria-hidden />
          </button>
        </RD.Trigger>
        <RD.Portal>
          <RD.Content className="popover" align="end" sideOffset={6} collisionPadding={8}>
            <RD.Label className="menu-label">Auto-refresh</RD.Label>
            <RD.RadioGroup value={String(interval)} onValueChange={(v) => onIntervalChange(Number(v))}>
              {CHOICES.map(([seconds, text]) => (
                <RD.RadioItem key={seconds} value={String(seconds)} className="menu-item">
                  <span style={{ width: 14 }}><RD.ItemIndicator>✓</RD.ItemIndicator></span>
                  {text}
                </RD.RadioItem>
              ))}
            </RD.RadioGroup>
            <RD.Separator className="menu-separator" />
            <p className="tone-muted" style={{ margin: 0, padding: '4px 8px', maxWidth: 260, fontSize: 'var(--text-meta)' }}>
              {scopeHint ? `${scopeHint}. ${PAUSE_NOTE}` : PAUSE_NOTE}
            </p>
          </RD.Content>
        </RD.Portal>
      </RD.Root>
    </div>
  );
}

import { Bell, LineChart } from 'lucide-react';
import { useState } from 'react';
import { Button, SegmentedControl } from '../kit';
import { Tooltip } from '../kit/Tooltip';
import { WidgetPinDialog } from './WidgetPinDialog';
import { pinLabel, readWidgetPins, removePin, useWidgetPinSettings, useWidgetPinStatus, writeWidgetPins, type WidgetPin } from './widgetPins';
import { pinStatusText, pinTooltip, READ_EVERY_CHOICES, readEveryHint } from './widgetSettingsModel';
import './widgetSettings.css';

export const widgetSettingsTexts = {
  title: 'Widgets',
  description: 'CloudWatch metrics and alarms pinned to the Calderix desktop widgets. Pinning is what turns on background reads; with nothing pinned, nothing is read.',
  pinned: 'Pinned',
  nothingPinned:
    'Nothing is pinned, so nothing is read in the background. Use Add to widget on a CloudWatch dashboard chart or on an alarm, then add a Calderix widget from the Add widget window of calderix-widgets.',
  readEvery: 'Read every',
  readEveryLabel: 'Read pinned metrics every',
  open: 'Open',
  pinsList: 'Pinned metrics and alarms',
};

const t = widgetSettingsTexts;

/** Settings → Widgets: the pins, their status, and how often the back end reads them. */
export function WidgetSettings({ profiles, onOpenPin }: { profiles: readonly string[]; onOpenPin: (pin: WidgetPin) => void }) {
  const settings = useWidgetPinSettings();
  const statuses = useWidgetPinStatus();
  const [renaming, setRenaming] = useState<WidgetPin | null>(null);
  return (
    <fieldset className="form-section" aria-label={t.title}>
      <legend>{t.title}</legend>
      <p className="settings-row__hint">{t.description}</p>
      <div className="settings-row settings-row--top">
        <span>{t.pinned}</span>
        {settings.pins.length === 0 ? (
          <div className="settings-row__hint widget-pins__empty">{t.nothingPinned}</div>
        ) : (
          <ul className="widget-pins" aria-label={t.pinsList}>
            {settings.pins.map((pin) => {
              const label = pinLabel(pin);
              const status = pinStatusText(pin, statuses.find((s) => s.id === pin.id), profiles);
              return (
                <li key={pin.id} className="widget-pins__row">
                  <span className="widget-pins__icon" aria-hidden>
                    {pin.kind === 'alarm' ? <Bell size={14} /> : <LineChart size={14} />}
                  </span>
                  <span className="widget-pins__text">
                    <Tooltip label={pinTooltip(pin)}>
                      <span className="widget-pins__label">{label}</span>
                    </Tooltip>
                    <span className="widget-pins__scope mono">{`${pin.profile} · ${pin.region}`}</span>
                  </span>
                  <span className={`widget-pins__status widget-pins__status--${status.tone}`}>{status.text}</span>
                  <span className="widget-pins__actions">
                    <Button onClick={() => onOpenPin(pin)}>{t.open}</Button>
                    <Button aria-label={`Rename ${label}`} onClick={() => setRenaming(pin)}>Rename</Button>
                    <Button aria-label={`Remove ${label} from widgets`} onClick={() => writeWidgetPins(removePin(readWidgetPins(), pin.id))}>Remove</Button>
                  </span>
                </li>
              );
            })}
          </ul>
        )}
      </div>
      <div className="settings-row">
        <span>{t.readEvery}</span>
        <SegmentedControl
          label={t.readEveryLabel}
          value={String(settings.intervalSeconds)}
          options={READ_EVERY_CHOICES.map((c) => ({ value: String(c.value), label: c.label }))}
          onChange={(v) => writeWidgetPins({ ...readWidgetPins(), intervalSeconds: Number(v) as 300 | 900 | 1800 })}
        />
        <div className="settings-row__hint">{readEveryHint(settings, profiles)}</div>
      </div>
      <WidgetPinDialog pin={renaming} renaming onClose={() => setRenaming(null)} />
    </fieldset>
  );
}

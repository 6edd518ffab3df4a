import { FavouriteDialog } from '../components/Favourites';
import { Notice } from '../kit';
import { addPin, costText, defaultPinLabel, intervalText, MAX_WIDGET_PINS, pinCost, readWidgetPins, renamePin, writeWidgetPins, type NewWidgetPin, type WidgetPin } from './widgetPins';

// The dialog that adds a metric or alarm to the desktop widgets, or renames a pin.

function periodWords(seconds: number): string {
  return seconds % 3600 === 0 ? `${seconds / 3600} h` : `${Math.round(seconds / 60)} min`;
}

function Facts({ pin }: { pin: NewWidgetPin | WidgetPin }) {
  const rows: [string, string, boolean][] =
    pin.kind === 'metric'
      ? [
          ['Metric', `${pin.namespace} · ${pin.metricName}`, true],
          ['Statistic', `${pin.stat} · ${periodWords(pin.period)}`, false],
          ['Profile', `${pin.profile} · ${pin.region}`, true],
          ...(pin.dimensions.length ? [['Dimensions', pin.dimensions.map((d) => `${d.name}=${d.value}`).join(', '), true] as [string, string, boolean]] : []),
        ]
      : [
          ['Alarm', pin.alarmName, true],
          ['Profile', pin.profile, false],
          ['Region', pin.region, true],
        ];
  return (
    <dl className="pin-facts" style={{ display: 'grid', gridTemplateColumns: 'repeat(3, minmax(0, 1fr))', gap: '6px 12px', margin: 0 }}>
      {rows.map(([label, value, mono]) => (
        <div key={label}>
          <dt style={{ fontSize: 'var(--text-xs)', color: 'var(--text-tertiary)' }}>{label}</dt>
          <dd className={mono ? 'mono' : undefined} style={{ margin: 0, overflowWrap: 'anywhere' }}>{value}</dd>
        </div>
      ))}
    </dl>
  );
}

export function WidgetPinDialog({ pin, renaming, onClose }: { pin: NewWidgetPin | WidgetPin | null; renaming?: boolean; onClose: () => void }) {
  const settings = readWidgetPins();
  const full = settings.pins.length >= MAX_WIDGET_PINS;
  const cost = pin ? pinCost([pin], settings.intervalSeconds) : null;
  const subject = pin?.kind === 'alarm' ? 'this alarm’s state and its metric' : 'this metric';
  return (
    <FavouriteDialog
      open={!!pin}
      renaming={renaming}
      noun="widget pin"
      addTitle="Add to widget"
      initialLabel={pin?.label ?? ''}
      labelPlaceholder={pin ? `Shown on the widget instead of ${defaultPinLabel(pin)}` : undefined}
      focusLabel
      canAdd={!full}
      onClose={onClose}
      onSubmit={(label) => {
        if (!pin) return true;
        const current = readWidgetPins();
        if (renaming && 'id' in pin) writeWidgetPins(renamePin(current, pin.id, label));
        else writeWidgetPins(addPin(current, { ...pin, label } as NewWidgetPin));
        return true;
      }}
    >
      {pin && <Facts pin={pin} />}
      {pin && !renaming && (full ? (
        <Notice>{'50 pins is the limit. Remove one in Settings → Widgets first.'}</Notice>
      ) : (
        <p className="pin-note" style={{ fontSize: 'var(--text-xs)', color: 'var(--text-secondary)', margin: 0 }}>
          {`While Calderix is running (even with its window closed) it reads ${subject} every ${intervalText(settings.intervalSeconds)} for the widget: about ${cost!.metrics.toLocaleString('en-US')} metrics a month, ${costText(cost!.dollars)}. GetMetricData is billed per metric (US$0.01 per 1,000) and is not in CloudWatch’s free tier. Change the interval or remove pins in Settings → Widgets.`}
        </p>
      ))}
    </FavouriteDialog>
  );
}

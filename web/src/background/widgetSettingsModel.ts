import { alarmStateWord } from '../charts/alarmWords';
import { formatMetricNumber, plural } from '../lib/format';
import { costText, pinCost, type WidgetPin, type WidgetPinSettings, type WidgetPinStatus } from './widgetPins';

// What Settings → Widgets shows of each pin and of the background reads the pins cost.

export type PinStatusTone = 'warning' | 'danger' | 'neutral';

export interface PinStatusText {
  text: string;
  tone: PinStatusTone;
}

/** The status line of a pin, from its status record (if the back end has sent one). */
export function pinStatusText(pin: WidgetPin, status: WidgetPinStatus | undefined, knownProfiles: readonly string[]): PinStatusText {
  if (!knownProfiles.includes(pin.profile)) return { text: 'Profile not in ~/.aws, not read', tone: 'warning' };
  if (!status) return { text: 'Waiting for the first read', tone: 'neutral' };
  if (status.authExpired) return { text: `Sign in to ${pin.profile}`, tone: 'warning' };
  if (status.error) return { text: status.error, tone: 'warning' };
  if (pin.kind === 'alarm' && status.state) return { text: alarmStateWord(status.state), tone: status.state === 'ALARM' ? 'danger' : 'neutral' };
  if (status.latest && Number.isFinite(status.latest.v)) return { text: formatMetricNumber(status.latest.v, 'en-US'), tone: 'neutral' };
  return { text: 'No data in the window', tone: 'neutral' };
}

/** The label's tooltip: what the pin reads. */
export function pinTooltip(pin: WidgetPin): string {
  return pin.kind === 'metric' ? `${pin.namespace} · ${pin.metricName} · ${pin.stat}` : pin.alarmName;
}


/** The hint under "Read every": the reads of the pins of known profiles at the chosen interval. */
export function readEveryHint(settings: WidgetPinSettings, knownProfiles: readonly string[]): string {
  const pins = settings.pins.filter((p) => knownProfiles.includes(p.profile));
  if (!pins.length) return 'Nothing is read until something is pinned.';
  const cost = pinCost(pins, settings.intervalSeconds);
  const pairs = new Set(pins.map((p) => `${p.profile}\u0000${p.region}`)).size;
  const alarmPart = pins.some((p) => p.kind === 'alarm') ? `, plus ${cost.describeAlarmsCalls.toLocaleString('en-US')} DescribeAlarms calls (free tier)` : '';
  return (
    `While Calderix is running, even with its window closed: ${plural(pins.length, 'pin', 'pins', pins.length.toLocaleString('en-US'))} in ${plural(pairs, 'profile/region pair', 'profile/region pairs', pairs.toLocaleString('en-US'))}, ` +
    `one GetMetricData call per pair per read. About ${cost.metrics.toLocaleString('en-US')} metrics a month, ${costText(cost.dollars)} ` +
    `(GetMetricData is US$0.01 per 1,000 metrics and is not in the free tier)${alarmPart}. Widgets show “Last updated” when Calderix is not running.`
  );
}

export const READ_EVERY_CHOICES = [
  { value: 300, label: '5 min' },
  { value: 900, label: '15 min' },
  { value: 1800, label: '30 min' },
] as const;

import { useCallback, useMemo, useState } from 'react';
import { errorText } from '../../commands/errorText';
import type { WorkspaceProps } from '../../frame/workspaceContext';
import { useLatestRequest } from '../../lib/useLatestRequest';
import { useWidgetPinSettings } from '../../background/widgetPins';
import { favouriteMatches, rangeChoices, type LocalDashboard } from './cloudwatchModel';
import { cloudwatch } from './commands';
import { parseDashboard } from './dashboardBody';
import { m } from './messages';
import type { DashboardStore } from './useDashboardStore';

// The open dashboard (one in AWS, one on this machine, or a pinned metric shown as a one-chart
// dashboard), its time range and end, and the banner that tells how the last action went.

export type Opened = { kind: 'aws'; name: string; body: string | null; error?: string } | { kind: 'local'; id: string } | { kind: 'pin'; id: string; name: string; body: string; copy: string };
export type BannerEntry = { tone: 'error' | 'info'; text: string };

export function useOpenDashboard(profile: string, answeredRegion: string, onContextChange: WorkspaceProps['onContextChange'], store: DashboardStore) {
  const [opened, setOpened] = useState<Opened | null>(null);
  const [rangeValue, setRangeValue] = useState('3h');
  const [savedRange, setSavedRange] = useState<number | undefined>(undefined);
  const [end, setEnd] = useState(() => Date.now());
  const [refreshedAt, setRefreshedAt] = useState<number | null>(null);
  const [banner, setBanner] = useState<BannerEntry | null>(null);
  const openRequests = useLatestRequest();

  const adoptBody = (body: string) => {
    const parsed = parseDashboard(body);
    setSavedRange(parsed.relativeMs);
    if (parsed.relativeMs !== undefined) setRangeValue(rangeChoices(parsed.relativeMs).find((c) => c.ms === parsed.relativeMs)!.value);
  };

  const openAws = useCallback(
    async (name: string) => {
      const latest = openRequests.begin();
      setOpened({ kind: 'aws', name, body: null });
      setBanner(null);
      setEnd(Date.now());
      onContextChange({ resource: name, region: answeredRegion });
      try {
        const d = (await cloudwatch.getDashboard(profile, answeredRegion, name)) as { name: string; body: string };
        if (!latest()) return;
        adoptBody(d.body);
        setOpened({ kind: 'aws', name, body: d.body });
      } catch (e) {
        if (latest()) setOpened({ kind: 'aws', name, body: null, error: errorText(e, m.readFailed) });
      }
    },
    // eslint-disable-next-line react-hooks/exhaustive-deps
    [profile, answeredRegion, onContextChange],
  );

  const openLocal = (d: LocalDashboard) => {
    openRequests.drop();
    setOpened({ kind: 'local', id: d.id });
    setBanner(null);
    setEnd(Date.now());
    adoptBody(d.body);
    onContextChange({ resource: d.name, region: d.region });
  };

  /** Shows a chart that is no dashboard of its own (a pinned metric) under `name`. */
  const openChart = (chart: { id: string; name: string; body: string; copy: string }, region: string) => {
    openRequests.drop();
    setOpened({ kind: 'pin', ...chart });
    setBanner(null);
    setSavedRange(undefined);
    setEnd(Date.now());
    onContextChange({ resource: chart.name, region });
  };

  const refreshWidgets = useCallback(() => {
    const now = Date.now();
    setEnd(now);
    setRefreshedAt(now);
  }, []);

  // An open pin that was removed (in Settings → Widgets, or by a widget) says so in place of its chart.
  const pinSettings = useWidgetPinSettings();
  const pinRemoved = opened?.kind === 'pin' && !pinSettings.pins.some((p) => p.id === opened.id);
  const local = opened?.kind === 'local' ? (store.locals.find((d) => d.id === opened.id) ?? null) : null;
  const body = opened?.kind === 'aws' || opened?.kind === 'pin' ? opened.body : local?.body ?? null;
  const title = opened?.kind === 'aws' || opened?.kind === 'pin' ? opened.name : local?.name ?? '';
  const bodyRegion = local?.region ?? answeredRegion;
  const parsed = useMemo(() => (body === null ? null : parseDashboard(body)), [body]);
  const openedRef = opened && opened.kind !== 'pin' ? { profile, region: bodyRegion, name: title, ...(local ? { localId: local.id } : {}) } : null;
  const openedFavourite = openedRef ? store.favourites.find((f) => favouriteMatches(f, openedRef)) : undefined;
  const choices = rangeChoices(savedRange);
  const range = choices.find((c) => c.value === rangeValue) ?? choices[1];

  return {
    opened,
    setOpened,
    banner,
    setBanner,
    setRangeValue,
    choices,
    range,
    end,
    refreshedAt,
    adoptBody,
    openAws,
    openLocal,
    openChart,
    refreshWidgets,
    pinRemoved,
    local,
    body,
    title,
    bodyRegion,
    parsed,
    openedRef,
    openedFavourite,
  };
}

export type OpenDashboard = ReturnType<typeof useOpenDashboard>;

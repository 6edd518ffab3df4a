import { useEffect, useMemo, useRef, useState } from 'react';
import { useOpenRequest } from '../../frame/workspaceContext';
import type { OpenRequest } from '../../tabs/scope';
import { pinLabel, readWidgetPins } from '../../background/widgetPins';
import type { DashboardEntry, DashboardFavourite, LocalDashboard } from './cloudwatchModel';
import { pinBody } from './dashboardBody';
import { m } from './messages';
import type { OpenDashboard } from './useOpenDashboard';

// Requests to open a dashboard from elsewhere: an open request of the frame, a dashboard to focus
// (from the frame or a favourite chosen here), and a widget link asking for a pinned metric. Each
// is carried out once the dashboards it names are known, or says why it cannot be.

export interface Focus {
  profile: string;
  region: string;
  name: string;
  localId?: string;
  nonce: number;
}

export function useDashboardRequests({ profile, answeredRegion, profiles, onSwitchScope, open, frameFocus, pinFocus, list, listError, mine, favourites, view }: {
  profile: string;
  answeredRegion: string;
  profiles?: readonly string[];
  onSwitchScope?: (profile: string, region: string) => void;
  open: OpenRequest | null | undefined;
  frameFocus?: Focus | null;
  pinFocus?: { pin: string; nonce: number } | null;
  list: { region: string; dashboards: DashboardEntry[] } | null;
  listError: string | null;
  mine: LocalDashboard[];
  favourites: DashboardFavourite[];
  view: OpenDashboard;
}) {
  const { openAws, openLocal, setBanner } = view;
  // A favourite chosen here: handled like a focus request from the frame.
  const [ownFocus, setOwnFocus] = useState<Focus | null>(null);
  const focus = ownFocus && (!frameFocus || ownFocus.nonce > frameFocus.nonce) ? ownFocus : frameFocus;

  const openItems = useMemo(() => [...mine.map((d) => ({ id: `local:${d.id}`, d })), ...(list?.dashboards ?? []).map((d) => ({ id: `dashboard:${d.name}`, d }))], [mine, list]);
  useOpenRequest(open, openItems, (i) => i.id, (i) => ('id' in i.d ? openLocal(i.d as LocalDashboard) : void openAws(i.d.name)));

  const handledFocus = useRef<number | null>(null);
  useEffect(() => {
    if (!focus || handledFocus.current === focus.nonce || focus.profile !== profile || (focus.region && focus.region !== answeredRegion)) return;
    if (focus.localId) {
      handledFocus.current = focus.nonce;
      const d = mine.find((x) => x.id === focus.localId);
      if (d) openLocal(d);
      else setBanner({ tone: 'error', text: `“${focus.name}” is no longer among my dashboards in ${profile}. It may have been deleted; remove the favourite.` });
      return;
    }
    if (listError) {
      handledFocus.current = focus.nonce;
      setBanner({ tone: 'error', text: `Could not open “${focus.name}” in ${profile} · ${answeredRegion}: ${listError}` });
      return;
    }
    if (!list) return;
    handledFocus.current = focus.nonce;
    if (list.dashboards.some((d) => d.name === focus.name)) void openAws(focus.name);
    else setBanner({ tone: 'error', text: `“${focus.name}” is not among the dashboards in ${profile} · ${answeredRegion}. It may have been deleted or renamed in AWS; remove the favourite or pin it again.` });
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [focus, profile, answeredRegion, list, listError, mine]);

  // A widget link asking for a pinned metric: shown as a one-chart dashboard.
  const handledPin = useRef<number | null>(null);
  useEffect(() => {
    if (!pinFocus || handledPin.current === pinFocus.nonce) return;
    const pin = readWidgetPins().pins.find((p) => p.id === pinFocus.pin && p.kind === 'metric');
    if (!pin || pin.kind !== 'metric') {
      handledPin.current = pinFocus.nonce;
      setBanner({ tone: 'error', text: m.pinGone });
      return;
    }
    if (profiles && !profiles.includes(pin.profile)) {
      handledPin.current = pinFocus.nonce;
      setBanner({ tone: 'error', text: m.pinProfileMissing(pin.profile, pinLabel(pin)) });
      return;
    }
    if (pin.profile !== profile || pin.region !== answeredRegion) return;
    handledPin.current = pinFocus.nonce;
    const label = pinLabel(pin);
    const copy = [pin.namespace, pin.metricName, ...pin.dimensions.map((d) => `${d.name}=${d.value}`)].join(' ');
    view.openChart({ id: pin.id, name: label, body: pinBody(pin, label), copy }, pin.region);
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [pinFocus, profile, answeredRegion, profiles]);

  const chooseFavourite = (id: string) => {
    const f = favourites.find((x) => x.id === id);
    if (!f) return;
    if (profiles && !profiles.includes(f.profile)) {
      setBanner({ tone: 'error', text: m.favouriteProfileMissing(f.profile, f.label ?? f.dashboardName) });
      return;
    }
    if (f.profile !== profile || f.region !== answeredRegion) onSwitchScope?.(f.profile, f.region);
    setOwnFocus({ profile: f.profile, region: f.region, name: f.dashboardName, ...(f.localId ? { localId: f.localId } : {}), nonce: Date.now() });
  };

  return { chooseFavourite };
}

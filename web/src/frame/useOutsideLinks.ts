import { useCallback, useEffect, useRef, useState, type Dispatch } from 'react';
import { invoke, listen } from '../bridge';
import type { WidgetPin } from '../background/widgetPins';
import type { OpenRequest } from '../tabs/scope';
import type { TabsAction } from '../tabs/tabsReducer';
import { frameMessages as m } from './messages';

type AppLink = { page: 'alarm'; profile: string; region: string; name: string } | { page: 'metric'; pin: string } | { page: 'alarms' };

/**
 * What opens a workspace at a place from outside it: app links, alarm notification clicks, widget
 * pins and S3 links. It owns what the workspaces are asked to show: `focus` (an alarm, a pin) and
 * `opens` (an S3 address), each with a fresh nonce.
 */
export function useOutsideLinks({ inside, discovered, profile, profiles, switchProfile, setRegion, activate, closePages, dispatchTabs }: {
  inside: boolean;
  discovered: boolean;
  profile: string;
  profiles: readonly string[];
  switchProfile: (p: string) => void;
  setRegion: (r: string) => void;
  activate: (id: string) => void;
  closePages: () => void;
  dispatchTabs: Dispatch<{ id: string; action: TabsAction }>;
}) {
  const [opens, setOpens] = useState<Record<string, OpenRequest | null>>({});
  const [focus, setFocus] = useState<Record<string, unknown>>({});
  const s3LinkMax = useRef(0);
  const openNonce = useRef(1);

  const openAlarm = useCallback(
    (p: string, r: string, name: string) => {
      closePages();
      if (p && p !== profile) switchProfile(p);
      setRegion(r);
      activate('alarms');
      setFocus((f) => ({ ...f, alarms: { profile: p, region: r, name, nonce: Date.now() } }));
    },
    // eslint-disable-next-line react-hooks/exhaustive-deps
    [profile, switchProfile, activate],
  );

  // A widget pin opens in the CloudWatch workspace (an alarm pin opens its alarm), in its own
  // profile when that is a known one.
  const openPin = useCallback(
    (id: string, pin: WidgetPin | undefined) => {
      if (pin?.kind === 'alarm') return openAlarm(pin.profile, pin.region, pin.alarmName);
      closePages();
      if (pin && pin.profile !== profile && profiles.includes(pin.profile)) switchProfile(pin.profile);
      if (pin) setRegion(pin.region);
      activate('cloudwatch');
      dispatchTabs({ id: 'cloudwatch', action: { type: 'select', key: 0 } });
      setFocus((f) => ({ ...f, cloudwatchPin: { pin: id, nonce: Date.now() } }));
    },
    // eslint-disable-next-line react-hooks/exhaustive-deps
    [profile, profiles, switchProfile, openAlarm, activate],
  );

  const handleAppLink = useCallback(async () => {
    let link: AppLink | null = null;
    try {
      link = await invoke<AppLink | null>('take_pending_app_link');
    } catch {
      return;
    }
    if (!link) return;
    if (link.page === 'alarm') openAlarm(link.profile, link.region, link.name);
    else if (link.page === 'metric') {
      const id = link.pin;
      void import('../background/widgetPins').then(
        (settings) => openPin(id, settings.readWidgetPins().pins.find((p) => p.id === id)),
        () => openPin(id, undefined),
      );
    }
    else if (link.page === 'alarms') {
      closePages();
      activate('alarms');
    }
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [openAlarm, openPin, activate]);

  const openS3Uri = useCallback(
    (uri: string) => {
      closePages();
      activate('s3');
      setOpens((o) => ({ ...o, s3: { id: uri, nonce: openNonce.current++ } }));
    },
    // eslint-disable-next-line react-hooks/exhaustive-deps
    [activate],
  );

  // Links from outside: app links, alarm notification clicks.
  useEffect(() => {
    if (!inside) return;
    const offs: (() => void)[] = [];
    let gone = false;
    const keep = (p: Promise<() => void>, failure?: string) =>
      p.then((u) => (gone ? u() : offs.push(u))).catch((e) => failure && console.warn(failure, e));
    keep(listen('app-link', () => void handleAppLink()));
    keep(listen<{ profile: string; region: string; name: string }>('alarm-open', (e) => openAlarm(e.payload.profile, e.payload.region, e.payload.name)));
    void handleAppLink();
    return () => {
      gone = true;
      offs.forEach((u) => u());
    };
  }, [inside, handleAppLink, openAlarm]);

  // S3 links: the event and the pending slot never open the same link twice.
  useEffect(() => {
    if (!inside || !discovered) return;
    const take = (link: { id: number; uri: string } | null) => {
      if (!link || typeof link.id !== 'number' || link.id <= s3LinkMax.current) return;
      s3LinkMax.current = link.id;
      openS3Uri(link.uri);
    };
    let off: (() => void) | null = null;
    let gone = false;
    listen<{ id: number; uri: string }>('open-s3-uri', (e) => take(e.payload))
      .then((u) => {
        if (gone) return u();
        off = u;
        return invoke<{ id: number; uri: string } | null>('get_pending_s3_link').then(take, () => {});
      })
      .catch(() => console.error(m.couldNotConnectS3));
    return () => {
      gone = true;
      off?.();
    };
  }, [inside, discovered, openS3Uri]);

  return { opens, focus, openAlarm, openPin, openS3Uri };
}

import { Activity, Lock, Settings } from 'lucide-react';
import { Fragment, useCallback, useLayoutEffect, useRef } from 'react';
import { Tooltip } from '../kit';
import { useScrollCue } from '../lib/useScrollCue';
import { isUpdateReady, useUpdateState } from '../updater';
import { serviceCatalogue } from './catalogue';
import { ToastHistoryButton } from './Toasts';
import { ServiceIcon } from './icons';
import { frameMessages as m } from './messages';

export interface RailStatus {
  denied?: Record<string, string>;
  live?: Record<string, boolean>;
  badges?: Record<string, number>;
}

/**
 * A rail button's accessible name: the service, then what its marks say ("Alarms, 3 firing"), as
 * a name given to a button stands in for everything inside it.
 */
export function railButtonName(label: string, badge: number, denied: boolean): string {
  return [label, badge > 0 && m.firing(badge), denied && m.notAllowed].filter(Boolean).join(', ');
}

export function ServiceRail({ active, hidden, collapsed, settingsOpen, networkOpen, status = {}, onSelect, onToggleNetwork, onToggleSettings }: {
  active: string;
  hidden: readonly string[];
  collapsed: Record<string, boolean>;
  settingsOpen: boolean;
  networkOpen: boolean;
  status?: RailStatus;
  onSelect: (id: string) => void;
  onToggleNetwork: () => void;
  onToggleSettings: () => void;
}) {
  const updateReady = isUpdateReady(useUpdateState());
  const shown = serviceCatalogue.filter((s) => !hidden.includes(s.id) || s.id === active);
  const servicesRef = useRef<HTMLDivElement>(null);
  // When the services do not fit, a shade at the top or bottom edge says more lie that way.
  const [cueRef, cue] = useScrollCue<HTMLDivElement>('y');
  const listRef = useCallback(
    (el: HTMLDivElement | null) => {
      servicesRef.current = el;
      cueRef(el);
    },
    [cueRef],
  );
  // On a short window the services scroll: the open workspace's button is kept in view (within
  // the rail only; the frame around it does not move), also when the window or the zoom changes.
  useLayoutEffect(() => {
    const list = servicesRef.current;
    if (!list) return;
    const keepInView = () => {
      const button = list.querySelector<HTMLElement>(`[data-service="${active}"]`);
      const box = list.getBoundingClientRect();
      if (!button || box.height <= 0) return;
      const at = button.getBoundingClientRect();
      // Boxes may come in window pixels under the page's zoom, scrolling in CSS pixels.
      const scale = list.clientHeight / box.height;
      if (at.top < box.top) list.scrollTop -= (box.top - at.top) * scale;
      else if (at.bottom > box.bottom) list.scrollTop += (at.bottom - box.bottom) * scale;
    };
    keepInView();
    if (typeof ResizeObserver === 'undefined') return;
    const observer = new ResizeObserver(keepInView);
    observer.observe(list);
    return () => observer.disconnect();
  }, [active]);
  return (
    <nav className="rail" aria-label={m.services}>
      <div className="rail__scroll" data-more-above={cue.left || undefined} data-more-below={cue.right || undefined}>
      <div className="rail__services" ref={listRef}>
      {shown.map((s, i) => {
        const current = s.id === active && !settingsOpen;
        const denied = status.denied?.[s.id];
        const live = status.live?.[s.id];
        const badge = status.badges?.[s.id] ?? 0;
        const tip = current
          ? collapsed[s.id]
            ? m.showResources(s.name)
            : m.hideResources(s.name)
          : denied
            ? `${s.label} · ${denied}`
            : live
              ? `${s.label} · ${m.listening}`
              : s.label;
        return (
          <Fragment key={s.id}>
            {i > 0 && shown[i - 1].group !== s.group && <div className="rail__sep" aria-hidden />}
            <Tooltip label={tip} side="right">
              <button type="button" className="rail__button" aria-label={railButtonName(s.label, badge, !!denied)} aria-current={current ? 'page' : undefined} data-service={s.id} onClick={() => onSelect(s.id)}>
                <ServiceIcon id={s.id} />
                {live && <span className="rail__live" title={m.listeningMark} />}
                {denied && <Lock size={9} className="rail__lock" aria-hidden />}
                {badge > 0 && (
                  <span className="rail__badge" aria-hidden>
                    {badge > 99 ? '99+' : badge}
                  </span>
                )}
              </button>
            </Tooltip>
          </Fragment>
        );
      })}
      </div>
      </div>
      <div className="rail__bottom">
        <ToastHistoryButton className="rail__button" />
        <Tooltip label={m.networkRequests} side="right">
          <button type="button" className="rail__button" aria-label={m.networkRequests} aria-pressed={networkOpen} onClick={onToggleNetwork}>
            <Activity size={17} />
          </button>
        </Tooltip>
        <Tooltip label={updateReady ? m.settingsUpdate : m.settings} side="right">
          <button type="button" className="rail__button" aria-label={m.settings} aria-pressed={settingsOpen} data-rail="settings" onClick={onToggleSettings}>
            <Settings size={17} />
            {updateReady && <span className="rail__dot" title={m.updateAvailable} />}
          </button>
        </Tooltip>
      </div>
    </nav>
  );
}

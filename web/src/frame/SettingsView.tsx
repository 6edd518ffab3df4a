import { X } from 'lucide-react';
import { lazy, Suspense, useEffect, useRef } from 'react';
import { IconButton, Toolbar, useReturnFocus } from '../kit';
import { PermissionsView } from '../permissions';
import type { WidgetPin } from '../background/widgetPins';
import { AppIconSection, DisplaySizeSection, ThemeSection } from './AppearanceSections';
import { ActivitySection, SidebarSection, CrossAccountSection, DataSection, NetworkLogSection, PreviewsSection, ProfilesSection, QueriesSection, ResourceListsSection } from './SettingsSections';
import { AboutSection, StartupSection } from './SystemSections';
import { frameMessages as m } from './messages';

// Loaded with the alarm and widget stores, which stay out of the first page load.
const WidgetSettings = lazy(() => import('../background/WidgetSettings').then((mod) => ({ default: mod.WidgetSettings })));
const AlarmWatchSettings = lazy(() => import('../background/AlarmWatchSettings').then((mod) => ({ default: mod.AlarmWatchSettings })));

/** The frame's settings page: appearance, profiles and the activity log. */
export function SettingsView({ zoom, onZoom, onClose, onOpenActivity, onReloadProfiles, onOpenPin, profiles, profileFiles, profileNotes, profile, region, hidden, onHidden }: {
  hidden: readonly string[];
  onHidden: (next: string[]) => void;
  profiles: readonly string[];
  /** The AWS files searched, and what was wrong with them, one sentence each. */
  profileFiles?: readonly string[];
  profileNotes?: readonly string[];
  profile: string;
  region: string;
  zoom: number;
  onZoom: (level: number) => void;
  onClose: () => void;
  onOpenActivity: () => void;
  onReloadProfiles: () => void;
  onOpenPin: (pin: WidgetPin) => void;
}) {
  // Escape closes the page, unless it belongs to a dialog, a menu or a list box.
  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      if (e.key !== 'Escape' || e.defaultPrevented) return;
      const from = e.target instanceof Element ? e.target : null;
      if (from?.closest('[role="dialog"], [role="menu"], [role="listbox"]')) return;
      onClose();
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, [onClose]);
  // Closed by Escape or its button: the focus goes back to what opened it (the rail's Settings).
  const page = useRef<HTMLDivElement>(null);
  useReturnFocus(page, () => document.querySelector<HTMLElement>('.rail [data-rail="settings"]'));
  return (
    <div className="view-page" aria-label={m.pageSettings} ref={page}>
      <Toolbar>
        <h2>{m.pageSettings}</h2>
        <IconButton label={m.closeSettings} icon={<X size={15} />} onClick={onClose} />
      </Toolbar>
      <div className="form-body">
        <ThemeSection />
        <AppIconSection />
        <DisplaySizeSection zoom={zoom} onZoom={onZoom} />
        <SidebarSection hidden={hidden} onHidden={onHidden} />
        <ResourceListsSection />
        <CrossAccountSection />
        <NetworkLogSection />
        <QueriesSection />
        <PreviewsSection />
        <ProfilesSection profiles={profiles} files={profileFiles} notes={profileNotes} onReload={onReloadProfiles} />
        <fieldset className="form-section">
          <legend>{m.permissionsSection}</legend>
          <p className="settings-row__hint">{m.permissionsDescription}</p>
          <PermissionsView profiles={profiles} pageProfile={profile} pageRegion={region} />
        </fieldset>
        <StartupSection />
        <Suspense fallback={null}>
          <AlarmWatchSettings profiles={profiles} />
          <WidgetSettings profiles={profiles} onOpenPin={onOpenPin} />
        </Suspense>
        <ActivitySection onOpen={onOpenActivity} />
        <DataSection />
        <AboutSection />
      </div>
    </div>
  );
}

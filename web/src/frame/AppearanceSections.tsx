import { useState } from 'react';
import { invoke, isInsideShell } from '../bridge';
import { Button } from '../kit';
import { readSetting, writeSetting } from '../lib/storage';
import { themes } from '../theme/themes';
import { readTheme, setTheme } from '../theme/themeStore';
import { frameMessages as m } from './messages';
import { Section } from './SettingsSection';
import { APP_ICON_KEY, previewRows, readAppIcon, type AppIconVariant } from './settingsModel';
import { ZOOM_LEVELS, ZOOM_STOPS } from './zoom';

// The settings of how the program looks: its theme, its icon and the size of its text.

/** One card per theme, each a small window drawn in that theme's own colours. */
export function ThemeSection() {
  const [theme, setThemeState] = useState(readTheme);
  const choose = (id: string) => {
    setTheme(id);
    setThemeState(id);
  };
  return (
    <Section title={m.theme} description={m.themeDescription}>
      <div className="settings-themes" role="radiogroup" aria-label={m.theme}>
        {themes.map((t) => (
          <label key={t.id} className="settings-theme" data-checked={theme === t.id}>
            <input type="radio" name="theme" value={t.id} checked={theme === t.id} onChange={() => choose(t.id)} />
            <span className="settings-theme__window" data-theme={t.id} aria-hidden="true">
              <span className="settings-theme__bar" />
              <span className="settings-theme__side" />
              <span className="settings-theme__body">
                <span className="settings-theme__line settings-theme__line--accent" />
                <span className="settings-theme__line settings-theme__line--string" />
                <span className="settings-theme__line settings-theme__line--text" />
              </span>
            </span>
            <span className="settings-theme__label">{t.label}</span>
            <small>{t.detail}</small>
          </label>
        ))}
      </div>
    </Section>
  );
}

export function AppIconSection() {
  const [variant, setVariant] = useState<AppIconVariant>(() => readAppIcon(readSetting(APP_ICON_KEY)));
  const choose = (v: AppIconVariant) => {
    writeSetting(APP_ICON_KEY, v);
    setVariant(v);
    if (isInsideShell()) void invoke('set_app_icon', { variant: v }).catch(() => undefined);
  };
  return (
    <Section title={m.appIconSection} description={m.appIconDescription}>
      <div className="settings-icons" role="radiogroup" aria-label={m.appIconGroup}>
        {m.appIcons.map((icon) => (
          <label key={icon.variant} className="settings-icon" data-checked={variant === icon.variant}>
            <input type="radio" name="app-icon" checked={variant === icon.variant} onChange={() => choose(icon.variant)} />
            <img src={`./calderix-${icon.variant}.svg`} width={64} height={64} alt="" />
            <span>{icon.label}</span>
            <small>{icon.detail}</small>
          </label>
        ))}
      </div>
    </Section>
  );
}

export function DisplaySizeSection({ zoom, onZoom }: { zoom: number; onZoom: (level: number) => void }) {
  return (
    <Section title={m.displaySection} description={m.displayDescription}>
      <div className="settings-previews" aria-hidden>
        {Object.entries(ZOOM_STOPS).map(([level, name]) => (
          <div key={level} className="settings-preview">
            {Array.from({ length: previewRows(Number(level)) }, (_, i) => (
              <span key={i} className="settings-preview__row" />
            ))}
            <small>{name}</small>
          </div>
        ))}
      </div>
      <div className="settings-row__controls">
        <div className="segmented" role="radiogroup" aria-label={m.displayGroup}>
          {ZOOM_LEVELS.map((level) => (
            <button key={level} type="button" role="radio" aria-checked={zoom === level} onClick={() => onZoom(level)}>
              {level}%
            </button>
          ))}
        </div>
        <Button disabled={zoom === 100} onClick={() => onZoom(100)}>
          {m.reset}
        </Button>
      </div>
    </Section>
  );
}

import { useEffect, useState } from 'react';
import { invoke, isInsideShell, reportProblem } from '../bridge';
import { errorText } from '../commands/errorText';
import { invalidate } from '../commands/cache';
import { resourceSettings, setResourceSettings, TTL_CHOICES } from '../commands/resourceSettings';
import { CROSS_ACCOUNT_KEY, readCrossAccountPreference, type CrossAccountMode } from '../components/favourites';
import { Button, SegmentedControl, StatusChip } from '../kit';
import { readSetting, writeSetting } from '../lib/storage';
import { themes } from '../theme/themes';
import { readTheme, setTheme } from '../theme/themeStore';
import { LIMIT_CHOICES, storedLimit } from '../network/networkModel';
import { setNetworkLogLimit } from '../network/networkLimit';
import { checkForUpdates, isBetaVersion, loadUpdateChannel, openUpdateDialog, progressPercent, useUpdateState, type UpdateState } from '../updater/updateStore';
import { updateMessages } from '../updater/messages';
import { PARQUET_LIMIT_CHOICES, PARQUET_LIMIT_KEY, readParquetLimitBytes } from '../commands/parquetLimit';
import { QUERY_TIMEOUT_KEY, readQueryTimeoutSeconds } from '../commands/queryTimeout';
import { catalogueIds } from './catalogue';
import { frameMessages as m } from './messages';
import { ServiceChooser } from './ServiceChooser';
import { ZOOM_LEVELS, ZOOM_STOPS } from './zoom';
import { APP_ICON_KEY, COMMON_TIME_LIMITS, parseTimeLimit, previewRows, profileChips, readAppIcon, TIME_LIMIT_DEFAULT, updateAgo, type AppIconVariant } from './settingsModel';

function Section({ title, description, children }: { title: string; description: string; children: React.ReactNode }) {
  return (
    <fieldset className="form-section" aria-label={title}>
      <legend>{title}</legend>
      <p className="settings-row__hint">{description}</p>
      {children}
    </fieldset>
  );
}

export function ResourceListsSection() {
  const [settings, setSettings] = useState(resourceSettings);
  const change = (next: typeof settings) => {
    setResourceSettings(next);
    setSettings(next);
  };
  return (
    <Section title={m.resourceListsSection} description={m.resourceListsDescription}>
      <div className="settings-row">
        <span>{m.keepListsFor}</span>
        <div className="settings-row__controls">
          <SegmentedControl
            label={m.keepListsLabel}
            value={String(settings.ttlSeconds)}
            options={TTL_CHOICES.map((t) => ({ value: String(t), label: m.ttlLabels[t] }))}
            onChange={(v) => change({ ...settings, ttlSeconds: Number(v) })}
          />
          <Button onClick={() => invalidate()}>{m.clearNow}</Button>
        </div>
      </div>
      <label className="settings-check">
        <input type="checkbox" checked={settings.preload} onChange={(e) => change({ ...settings, preload: e.target.checked })} />
        {m.preloadLists}
      </label>
      <div className="settings-row__hint">{m.preloadHint}</div>
    </Section>
  );
}

export function CrossAccountSection() {
  const [mode, setMode] = useState<CrossAccountMode>(readCrossAccountPreference);
  return (
    <Section title={m.crossAccountSection} description={m.crossAccountDescription}>
      <div className="settings-row">
        <span>{m.openIn}</span>
        <SegmentedControl
          label={m.openInLabel}
          value={mode}
          options={(['tab', 'split', 'switch'] as const).map((v) => ({ value: v, label: m.openInChoices[v] }))}
          onChange={(v) => {
            writeSetting(CROSS_ACCOUNT_KEY, v);
            setMode(v);
          }}
        />
      </div>
    </Section>
  );
}

export function NetworkLogSection() {
  const [limit, setLimit] = useState(() => storedLimit());
  return (
    <Section title={m.networkLogSection} description={m.networkLogDescription}>
      <div className="settings-row">
        <span>{m.memoryLimit}</span>
        <SegmentedControl
          label={m.memoryLimitLabel}
          value={String(limit)}
          options={LIMIT_CHOICES.map((bytes, i) => ({ value: String(bytes), label: m.memoryLimitLabels[i] }))}
          onChange={(v) => {
            const bytes = Number(v);
            setLimit(bytes);
            // Stored even when the back end cannot take it now; the next start pushes it again.
            setNetworkLogLimit(bytes).catch(() => undefined);
          }}
        />
        <div className="settings-row__hint" data-testid="network-limit-hint">
          {limit === 0 ? m.networkLogOff : m.networkLogBodies}
        </div>
      </div>
    </Section>
  );
}

export function PreviewsSection() {
  const [limit, setLimit] = useState(() => readParquetLimitBytes());
  return (
    <Section title={m.previewsSection} description={m.previewsDescription}>
      <div className="settings-row">
        <span>{m.previewLimit}</span>
        <SegmentedControl
          label={m.previewLimitLabel}
          value={String(limit)}
          options={PARQUET_LIMIT_CHOICES.map((bytes, i) => ({ value: String(bytes), label: m.previewLimitLabels[i] }))}
          onChange={(v) => {
            writeSetting(PARQUET_LIMIT_KEY, v);
            setLimit(Number(v));
          }}
        />
      </div>
    </Section>
  );
}

export function QueriesSection() {
  const [text, setText] = useState(() => String(readQueryTimeoutSeconds()));
  const value = parseTimeLimit(text);
  const set = (next: string) => {
    setText(next);
    const n = parseTimeLimit(next);
    if (n !== null) writeSetting(QUERY_TIMEOUT_KEY, String(n));
  };
  return (
    <Section title={m.queriesSection} description={m.queriesDescription}>
      <div className="settings-row">
        <span>{m.timeLimit}</span>
        <div className="settings-row__controls">
          <input
            className={`input input--narrow${value === null ? ' input--invalid' : ''}`}
            type="number"
            min={0}
            max={86400}
            step={1}
            aria-label={m.timeLimit}
            aria-invalid={value === null}
            value={text}
            onChange={(e) => set(e.target.value)}
          />
          <span className="settings-row__hint">{m.timeLimitUnit}</span>
          <SegmentedControl
            label={m.commonTimeLimits}
            value={value === null ? '' : String(value)}
            options={COMMON_TIME_LIMITS}
            onChange={set}
          />
          <Button disabled={value === TIME_LIMIT_DEFAULT} onClick={() => set(String(TIME_LIMIT_DEFAULT))}>
            {m.reset}
          </Button>
        </div>
        <div className={`settings-row__hint${value === null ? ' settings-row__hint--error' : ''}`} data-testid="time-limit-hint">
          {value === null ? m.timeLimitInvalid : value === 0 ? m.timeLimitNone : m.timeLimitHint}
        </div>
      </div>
    </Section>
  );
}

export function ProfilesSection({ profiles, files = [], notes = [], onReload }: { profiles: readonly string[]; files?: readonly string[]; notes?: readonly string[]; onReload: () => void }) {
  const { shown, more } = profileChips(profiles);
  return (
    <Section title={m.profilesSection} description={files.length ? m.profilesDescriptionIn(files) : m.profilesDescription}>
      <div className="settings-profiles">
        <span>{m.profilesFoundCount(profiles.length)}</span>
        {shown.map((p) => (
          <StatusChip key={p}>
            <span className="mono">{p}</span>
          </StatusChip>
        ))}
        {more > 0 && <StatusChip tone="muted">{m.moreProfiles(more)}</StatusChip>}
        <Button onClick={onReload}>{m.reloadProfiles}</Button>
      </div>
      {notes.length > 0 && (
        <ul className="settings-row__hint settings-row__hint--error" aria-label={m.profileFileNotes} data-testid="profile-notes">
          {notes.map((n, i) => (
            <li key={i}>{n}</li>
          ))}
        </ul>
      )}
    </Section>
  );
}

export function StartupSection() {
  const inside = isInsideShell();
  const [menuBar, setMenuBar] = useState<boolean | null>(null);
  const [login, setLogin] = useState<string | null>(null);
  const [error, setError] = useState('');
  useEffect(() => {
    if (!inside) return;
    invoke<boolean>('menu_bar_status').then(setMenuBar, () => setMenuBar(null));
    const fetchLogin = () => invoke<string>('login_item_status').then(setLogin, () => setLogin('unavailable'));
    void fetchLogin();
    window.addEventListener('focus', fetchLogin);
    return () => window.removeEventListener('focus', fetchLogin);
  }, [inside]);
  const fail = (e: unknown) => setError(typeof e === 'string' ? e : e instanceof Error ? e.message : String(e));
  return (
    <Section title={m.startupSection} description={m.startupDescription}>
      <label className="settings-check">
        <input
          type="checkbox"
          checked={menuBar === true}
          disabled={menuBar === null}
          onChange={(e) => invoke<boolean>('set_menu_bar', { show: e.target.checked }).then(setMenuBar, fail)}
        />
        {m.showInMenuBar}
      </label>
      <div className="settings-row__hint">{m.menuBarHint}</div>
      <label className="settings-check">
        <input
          type="checkbox"
          checked={login === 'enabled'}
          disabled={login === null || login === 'unavailable'}
          onChange={(e) =>
            invoke<string>('set_login_item', { enabled: e.target.checked }).then(setLogin, (err) => {
              fail(err);
              invoke<string>('login_item_status').then(setLogin, () => setLogin('unavailable'));
            })
          }
        />
        {m.openAtLogin}
      </label>
      <div className="settings-row__hint">{m.loginHint}</div>
      {login === 'unavailable' && <div className="settings-row__hint">{m.loginUnavailable}</div>}
      {error && <div className="settings-row__hint settings-row__hint--error">{error}</div>}
    </Section>
  );
}

export function ActivitySection({ onOpen }: { onOpen: () => void }) {
  return (
    <Section title={m.activitySection} description={m.activityDescription}>
      <div>
        <Button onClick={onOpen}>{m.openActivityLog}</Button>
      </div>
    </Section>
  );
}

export function DataSection() {
  const inside = isInsideShell();
  const [path, setPath] = useState<string | null>(null);
  useEffect(() => {
    if (inside) invoke<string>('data_folder_path').then(setPath, () => setPath(null));
  }, [inside]);
  return (
    <Section title={m.dataSection} description={m.dataDescription}>
      <div className="settings-row">
        <span>{m.dataFolder}</span>
        <div className="settings-row__controls">
          <input className="input mono settings-path" readOnly aria-label={m.dataFolder} title={path ?? undefined} value={inside ? path ?? '' : m.desktopOnly} />
          <Button disabled={!path} onClick={() => void invoke('reveal_data_folder').catch(() => undefined)}>
            {m.showInFileManager}
          </Button>
        </div>
      </div>
    </Section>
  );
}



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

function updateLine(s: UpdateState): { text: string; error: boolean } {
  if (s.channel === 'packageManager') return { text: updateMessages.updatedByPackageManager, error: false };
  if (s.channel === 'packageFile') return { text: updateMessages.installedFromPackageFile, error: false };
  if (s.channel === 'none') return { text: updateMessages.noUpdateChannel, error: false };
  if (s.phase === 'checking') return { text: m.checkingUpdates, error: false };
  if (s.phase === 'downloading') return { text: m.downloadingUpdate(s.info?.version ?? '', progressPercent(s.downloaded, s.total)), error: false };
  if (s.phase === 'installing') return { text: m.installingUpdate, error: false };
  if (s.phase === 'error') return { text: s.error, error: true };
  if (s.phase === 'available' && s.info) return { text: m.updateReady(s.info.version), error: false };
  if (s.lastResult === 'upToDate' && s.lastChecked !== null) return { text: m.upToDate(updateAgo(Date.now() - s.lastChecked)), error: false };
  if (s.lastResult === 'failed') return { text: m.updateCheckFailed, error: false };
  // Only a program that knows it checks the server promises the next check.
  return { text: s.channel === 'server' ? m.updatesEveryFewHours : '', error: false };
}

export function AboutSection() {
  const inside = isInsideShell();
  const state = useUpdateState();
  const [version, setVersion] = useState('');
  useEffect(() => {
    if (inside) invoke<string>('plugin:app|version').then(setVersion, () => setVersion(''));
    void loadUpdateChannel();
  }, [inside]);
  const [reportError, setReportError] = useState<string | null>(null);
  const line = updateLine(state);
  const busy = state.phase === 'downloading' || state.phase === 'installing';
  const checks = state.channel === 'server';
  const report = () => {
    setReportError(null);
    reportProblem().catch((e) => setReportError(errorText(e, m.reportAProblem)));
  };
  return (
    <fieldset className="form-section" aria-label={m.aboutSection}>
      <legend>{m.aboutSection}</legend>
      <div className="settings-about">
        <strong>Calderix {version}</strong>
        {isBetaVersion(version) && <StatusChip tone="info">{m.beta}</StatusChip>}
      </div>
      <div className={`settings-row__hint${line.error ? ' settings-row__hint--error' : ''}`}>{line.text}</div>
      <div className="settings-row__controls">
        {state.info && state.phase !== 'checking' ? (
          <Button variant="primary" onClick={openUpdateDialog}>
            {busy ? m.showProgress : m.reviewUpdate}
          </Button>
        ) : checks ? (
          <Button isLoading={state.phase === 'checking'} onClick={() => void checkForUpdates(true)}>
            {m.checkForUpdates}
          </Button>
        ) : null}
        <Button title={m.reportProblemTip} onClick={report}>
          {m.reportAProblem}
        </Button>
      </div>
      {reportError && <div className="settings-row__hint settings-row__hint--error" role="alert">{reportError}</div>}
    </fieldset>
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

export function SidebarSection({ hidden, onHidden }: { hidden: readonly string[]; onHidden: (next: string[]) => void }) {
  const shown = new Set(catalogueIds.filter((id) => !hidden.includes(id)));
  return (
    <Section title={m.sidebarSection} description={m.sidebarDescription}>
      <ServiceChooser
        selected={shown}
        lastTitle={m.keepOneService}
        onChange={(next) => {
          if (next.size === 0) return;
          onHidden(catalogueIds.filter((id) => !next.has(id)));
        }}
      />
    </Section>
  );
}

import { useEffect, useState } from 'react';
import { invoke, isInsideShell } from '../bridge';
import { invalidate } from '../commands/cache';
import { errorText } from '../commands/errorText';
import { resourceSettings, setResourceSettings, TTL_CHOICES } from '../commands/resourceSettings';
import { CROSS_ACCOUNT_KEY, readCrossAccountPreference, type CrossAccountMode } from '../components/favourites';
import { Button, SegmentedControl, StatusChip } from '../kit';
import { writeSetting } from '../lib/storage';
import { LIMIT_CHOICES, storedLimit } from '../network/networkModel';
import { setNetworkLogLimit } from '../network/networkLimit';
import { PARQUET_LIMIT_CHOICES, PARQUET_LIMIT_KEY, readParquetLimitBytes } from '../commands/parquetLimit';
import { QUERY_TIMEOUT_KEY, readQueryTimeoutSeconds } from '../commands/queryTimeout';
import { catalogueIds } from './catalogue';
import { frameMessages as m } from './messages';
import { ServiceChooser } from './ServiceChooser';
import { Section } from './SettingsSection';
import { COMMON_TIME_LIMITS, parseTimeLimit, profileChips, TIME_LIMIT_DEFAULT } from './settingsModel';

// The settings of what the program reads and keeps: lists, profiles, previews, queries, the
// network log and the data folder; the sidebar's services. How it looks is in
// AppearanceSections.tsx, start-up and updates in SystemSections.tsx.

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
  const [revealError, setRevealError] = useState<string | null>(null);
  useEffect(() => {
    if (inside) invoke<string>('data_folder_path').then(setPath, () => setPath(null));
  }, [inside]);
  // A desktop with no file manager says so (the back end logs it too); the path stays above.
  const reveal = () => {
    setRevealError(null);
    invoke('reveal_data_folder').catch((e) => setRevealError(errorText(e, m.dataFolderNotShown)));
  };
  return (
    <Section title={m.dataSection} description={m.dataDescription}>
      <div className="settings-row">
        <span>{m.dataFolder}</span>
        <div className="settings-row__controls">
          <input className="input mono settings-path" readOnly aria-label={m.dataFolder} title={path ?? undefined} value={inside ? path ?? '' : m.desktopOnly} />
          <Button disabled={!path} onClick={reveal}>
            {m.showInFileManager}
          </Button>
        </div>
      </div>
      {revealError && <div className="settings-row__hint settings-row__hint--error" role="alert">{revealError}</div>}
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

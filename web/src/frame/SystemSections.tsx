import { useEffect, useState } from 'react';
import { invoke, isInsideShell, reportProblem } from '../bridge';
import { errorText } from '../commands/errorText';
import { Button, StatusChip } from '../kit';
import { checkForUpdates, isBetaVersion, loadUpdateChannel, openUpdateDialog, progressPercent, useUpdateState, type UpdateState } from '../updater/updateStore';
import { updateMessages } from '../updater/messages';
import { frameMessages as m } from './messages';
import { quitApp } from './quit';
import { Section } from './SettingsSection';
import { updateAgo } from './settingsModel';

// The settings that reach the desktop and the program itself: start-up, the version and its updates.

export function StartupSection() {
  const inside = isInsideShell();
  const [menuBar, setMenuBar] = useState<boolean | null>(null);
  const [menuBarProblem, setMenuBarProblem] = useState<string | null>(null);
  const [login, setLogin] = useState<string | null>(null);
  const [error, setError] = useState('');
  // The setting says what the user asked for; whether the desktop could show the item is apart.
  const readMenuBar = () => {
    invoke<boolean>('menu_bar_status').then(setMenuBar, () => setMenuBar(null));
    invoke<string | null>('menu_bar_problem').then(setMenuBarProblem, () => setMenuBarProblem(null));
  };
  useEffect(() => {
    if (!inside) return;
    readMenuBar();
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
          onChange={(e) =>
            invoke<boolean>('set_menu_bar', { show: e.target.checked }).then(
              () => readMenuBar(),
              (err) => {
                fail(err);
                readMenuBar();
              },
            )
          }
        />
        {m.showInMenuBar}
      </label>
      <div className="settings-row__hint">{m.menuBarHint}</div>
      {menuBar && menuBarProblem && (
        <div className="settings-row__hint settings-row__hint--error" role="status">
          {m.menuBarNotShown(menuBarProblem)}
        </div>
      )}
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

/** The program under the window: its version, and the one installed in its place by an upgrade. */
export interface InstalledProgram {
  running: string;
  installed: string | null;
  replaced: boolean;
}

function updateLine(s: UpdateState, program: InstalledProgram | null): { text: string; error: boolean } {
  // An upgrade replaced the program under this window: the update is in, a restart is due.
  if (program?.replaced) return { text: m.restartDue(program.running, program.installed), error: false };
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
  const [program, setProgram] = useState<InstalledProgram | null>(null);
  useEffect(() => {
    if (!inside) return;
    invoke<string>('plugin:app|version').then(setVersion, () => setVersion(''));
    // Asked again whenever the window comes back: an upgrade may have run meanwhile.
    const readProgram = () => void invoke<InstalledProgram>('installed_program').then(setProgram, () => setProgram(null));
    readProgram();
    window.addEventListener('focus', readProgram);
    return () => window.removeEventListener('focus', readProgram);
  }, [inside]);
  useEffect(() => {
    void loadUpdateChannel();
  }, []);
  const [reportError, setReportError] = useState<string | null>(null);
  const [quitError, setQuitError] = useState<string | null>(null);
  const line = updateLine(state, program);
  const restartDue = !!program?.replaced;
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
        {restartDue ? (
          <Button variant="primary" onClick={() => void invoke('plugin:process|restart').catch((e) => setQuitError(errorText(e, m.restartFailed)))}>
            {m.restartNow}
          </Button>
        ) : state.info && state.phase !== 'checking' ? (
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
        {inside && (
          <Button title={m.quitTip} aria-keyshortcuts="Control+Q" onClick={() => void quitApp().catch((e) => setQuitError(errorText(e, m.quitFailed)))}>
            {m.quit}
          </Button>
        )}
      </div>
      {reportError && <div className="settings-row__hint settings-row__hint--error" role="alert">{reportError}</div>}
      {quitError && <div className="settings-row__hint settings-row__hint--error" role="alert">{quitError}</div>}
    </fieldset>
  );
}

import { useState } from 'react';
import { errorText } from '../../commands/errorText';
import { importDashboards, newDashboardId, type LocalDashboard } from './cloudwatchModel';
import { dashboardFiles, type ImportedFile } from './commands';
import { dashboardFileName, exportDashboardFile, importDashboardFile, parseDashboard } from './dashboardBody';
import { m } from './messages';
import type { DashboardStore } from './useDashboardStore';
import type { OpenDashboard } from './useOpenDashboard';

// Dashboards on this machine as files: created, changed and deleted here, imported from files
// (and read again from them), and exported. `confirmResync` holds a re-read that would replace
// edits made here until the user says so.

export function useDashboardFiles(profile: string, answeredRegion: string, mine: LocalDashboard[], store: DashboardStore, view: OpenDashboard) {
  const { locals, saveLocals, favourites, saveFavourites } = store;
  const { local, body, title, bodyRegion, setBanner, setOpened, openLocal, adoptBody, refreshWidgets } = view;

  const replaceLocalBody = (next: string) => {
    if (!local) return;
    saveLocals(locals.map((d) => (d.id === local.id ? { ...d, body: next, updatedMs: Date.now(), ...(d.source ? { source: { ...d.source, edited: true } } : {}) } : d)));
  };

  const createLocal = (name: string, withBody: string) => {
    const now = Date.now();
    const d: LocalDashboard = { id: newDashboardId(now), name, body: withBody, updatedMs: now, profile, region: answeredRegion };
    saveLocals([...locals, d]);
    openLocal(d);
  };

  const deleteLocal = () => {
    if (!local) return;
    if (local.source) dashboardFiles.forget(local.source.id);
    saveLocals(locals.filter((d) => d.id !== local.id));
    saveFavourites(favourites.filter((f) => f.localId !== local.id));
    setOpened(null);
  };

  const [confirmResync, setConfirmResync] = useState<{ id: string; fileName: string; body: string; region: string } | null>(null);

  const applyResync = (id: string, fileName: string, next: string, nextRegion: string) => {
    const now = Date.now();
    saveLocals(locals.map((d) => (d.id === id && d.source ? { ...d, body: next, region: nextRegion, updatedMs: now, source: { id: d.source.id, fileName, syncedMs: now } } : d)));
    setBanner({ tone: 'info', text: m.synced(fileName) });
    adoptBody(next);
    refreshWidgets();
  };

  const resync = async () => {
    if (!local?.source) return;
    const { id, source } = local;
    try {
      const answer = await dashboardFiles.reread(source.id);
      if (!answer) {
        setBanner({ tone: 'error', text: m.resyncGone(source.fileName) });
        return;
      }
      const result = importDashboardFile(answer.contents, answer.fileName, local.region);
      if (!result.ok) {
        setBanner({ tone: 'error', text: m.resyncUnreadable(source.fileName, result.error) });
        return;
      }
      if (parseDashboard(result.body).widgets.length === 0 && parseDashboard(local.body).widgets.length > 0) {
        setBanner({ tone: 'error', text: m.resyncEmpty(source.fileName) });
        return;
      }
      if (source.edited) setConfirmResync({ id, fileName: answer.fileName, body: result.body, region: result.region });
      else applyResync(id, answer.fileName, result.body, result.region);
    } catch (e) {
      setBanner({ tone: 'error', text: `${m.resyncFailed(source.fileName)} ${errorText(e, '')}`.trim() });
    }
  };

  const exportOpened = async () => {
    if (body === null) return;
    try {
      const saved = await dashboardFiles.exportJson(dashboardFileName(title), exportDashboardFile({ name: title, region: bodyRegion, body }));
      if (saved) setBanner({ tone: 'info', text: m.exported(String(saved).split('/').pop() ?? String(saved)) });
    } catch (e) {
      setBanner({ tone: 'error', text: errorText(e, m.exportFailed) });
    }
  };

  const importFiles = async () => {
    let files: ImportedFile[];
    try {
      files = await dashboardFiles.importJson();
    } catch (e) {
      setBanner({ tone: 'error', text: errorText(e, m.importReadFailed) });
      return;
    }
    if (!Array.isArray(files) || files.length === 0) return;
    const { added, problems, warnings, forget } = importDashboards(files, { taken: mine.map((d) => d.name), profile, region: answeredRegion, now: Date.now() });
    for (const sourceId of forget) dashboardFiles.forget(sourceId);
    if (added.length) {
      saveLocals([...locals, ...added]);
      openLocal(added[0]);
    }
    if (problems.length) {
      const details = problems.join(' ');
      setBanner({ tone: 'error', text: added.length ? m.skipped(problems.length, files.length, details) : files.length > 1 ? m.noneImported(files.length, details) : problems[0].replace(/^[^:]*: /, '') });
    } else if (files.length > 1) {
      setBanner({ tone: 'info', text: [m.imported(added.length, added.map((d) => d.name).join(', ')), ...warnings].join(' ') });
    } else if (warnings.length) {
      setBanner({ tone: 'info', text: warnings.join(' ') });
    }
  };

  return { replaceLocalBody, createLocal, deleteLocal, confirmResync, setConfirmResync, applyResync, resync, exportOpened, importFiles };
}

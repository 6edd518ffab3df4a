import { RefreshCw } from 'lucide-react';
import { useCallback, useEffect, useMemo, useState } from 'react';
import { errorText } from '../commands/errorText';
import { DataTable, type Column } from '../components/table';
import { serviceById } from '../frame/catalogue';
import { useWorkspaceActive, type WorkspaceProps } from '../frame/workspaceContext';
import { EmptyState, IconButton, LoadingLine, Notice, ScopeLine, Toolbar } from '../kit';
import { ServiceIcon } from '../frame/icons';
import { answerRows } from './answerRows';
import { workspaceEntry } from './registry';
import { useLatestRequest } from '../lib/useLatestRequest';

const texts = {
  refresh: 'Refresh',
  loading: (label: string) => `Loading ${label}…`,
  empty: 'Nothing to show',
  emptyBody: 'The back end answered with an empty list for this profile and region.',
  failed: 'Could not load this list.',
  noProfile: 'Select an AWS profile in the title bar.',
};

/**
 * The host of a workspace whose own views are not part of the pages yet: it loads the workspace's
 * first list through the command layer and shows exactly what the back end answered.
 */
export default function PendingWorkspace({ id, profile, region = '', open }: WorkspaceProps) {
  const entry = serviceById(id);
  const active = useWorkspaceActive();
  const [state, setState] = useState<{ kind: 'idle' | 'loading' | 'done' | 'failed'; rows?: Record<string, unknown>[]; error?: string }>({ kind: 'idle' });
  const requests = useLatestRequest();
  const entryOf = workspaceEntry(id);
  const needsProfile = entryOf?.needsProfile ?? true;

  const load = useCallback(
    async (force: boolean) => {
      const loader = entryOf?.loadList;
      if (!loader || (needsProfile && !profile)) return;
      const latest = requests.begin();
      setState((s) => ({ kind: 'loading', rows: s.rows }));
      try {
        const answer = await loader(profile, region, force);
        if (latest()) setState({ kind: 'done', rows: answerRows(answer) });
      } catch (error) {
        if (latest()) setState({ kind: 'failed', error: errorText(error, texts.failed) });
      }
    },
    [entryOf, profile, region, needsProfile],
  );

  useEffect(() => {
    requests.drop();
    setState({ kind: 'idle' });
    if (active || state.kind === 'idle') void load(false);
    // Reload when the scope changes; a hidden workspace keeps what it has.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [load]);

  const columns = useMemo<Column<Record<string, unknown>>[]>(() => {
    const keys = new Set<string>();
    for (const row of (state.rows ?? []).slice(0, 50)) Object.keys(row).forEach((k) => keys.add(k));
    return [...keys].map((k) => ({ id: k, label: k, value: (r) => r[k] }));
  }, [state.rows]);

  const label = entry?.label ?? id;
  let body;
  if (needsProfile && !profile) body = <EmptyState icon={<ServiceIcon id={id} />} title={label} description={texts.noProfile} />;
  else if (state.kind === 'failed') body = <div style={{ padding: 12 }}><Notice>{state.error}</Notice></div>;
  else if (state.kind === 'loading' && !state.rows) body = <LoadingLine label={texts.loading(label)} />;
  else if (state.kind === 'done' && (state.rows ?? []).length === 0) body = <EmptyState icon={<ServiceIcon id={id} />} title={texts.empty} description={texts.emptyBody} />;
  else if (state.rows) body = <DataTable label={label} rows={state.rows} columns={columns} exportName={id} resetKey={`${profile}|${region}`} />;

  return (
    <div className="workspace" data-workspace={id} data-open={open?.id}>
      <Toolbar>
        <h2>{label}</h2>
        {needsProfile && <ScopeLine profile={profile} region={region} count={state.rows?.length} />}
        <IconButton label={texts.refresh} icon={<RefreshCw size={14} />} busy={state.kind === 'loading'} onClick={() => void load(true)} disabled={needsProfile && !profile} />
      </Toolbar>
      <div style={{ flex: 1, minHeight: 0, display: 'flex', flexDirection: 'column' }}>{body}</div>
    </div>
  );
}

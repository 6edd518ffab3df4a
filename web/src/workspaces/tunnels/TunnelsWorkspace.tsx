import { Cable, Plus } from 'lucide-react';
import { useCallback, useEffect, useMemo, useState } from 'react';
import { errorText } from '../../commands/errorText';
import { SplitPane } from '../../components/SplitPane';
import { useOpenRequest, type WorkspaceProps } from '../../frame/workspaceContext';
import { Button, EmptyState, IconButton, ListHint, Notice, ResourcePane, Select, StatusChip, VirtualList } from '../../kit';
import { useResourceRoute } from '../../tabs/SplitHost';
import { tunnels, useTunnels } from './commands';
import { m } from './messages';
import TunnelDetail, { type Action } from './TunnelDetail';
import TunnelEditor from './TunnelEditor';
import { defaultTunnel, kindLabel, savedForm, stateLabel, stateTone, type SavedTunnel, type TunnelView } from './tunnelsModel';
import './tunnels.css';

const tunnelKey = (t: { id: string }) => t.id;

type Editor = { editing: SavedTunnel | null } | null;

const LIMITS = Array.from({ length: 12 }, (_, i) => i + 1);

/** 1 to 12 sessions, and a higher limit kept in the tunnels file when there is one. */
function limitChoices(current: number): number[] {
  return LIMITS.includes(current) ? LIMITS : [...LIMITS, current];
}

export default function TunnelsWorkspace({ profile, region = '', leftCollapsed, onContextChange, open }: WorkspaceProps) {
  const { snapshot, error, setSnapshot } = useTunnels();
  const [selectedId, setSelectedId] = useState<string | null>(null);
  const [editor, setEditor] = useState<Editor>(null);
  const [editorRound, setEditorRound] = useState(0);
  const [busy, setBusy] = useState<Action | null>(null);
  const [limitError, setLimitError] = useState('');
  const [detailRound, setDetailRound] = useState(0);
  const route = useResourceRoute();

  const list = useMemo(() => snapshot?.tunnels ?? [], [snapshot]);
  const selected = list.find((t) => t.id === selectedId) ?? null;

  const select = useCallback(
    (t: TunnelView) => {
      setSelectedId(t.id);
      setDetailRound((n) => n + 1);
      onContextChange({ resource: t.name, region: t.region });
    },
    [onContextChange],
  );
  useOpenRequest(open, list, (t) => t.id, select);

  useEffect(() => {
    if (!selected) onContextChange(null);
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [selected === null]);

  const run = async (action: Action, body: () => Promise<void>) => {
    if (busy) return;
    setBusy(action);
    try {
      await body();
    } finally {
      setBusy(null);
    }
  };

  const changeLimit = (value: string) =>
    void run('limit', async () => {
      setLimitError('');
      try {
        setSnapshot(await tunnels.setMaxSessions(Number(value)));
      } catch (e) {
        setLimitError(errorText(e, m.limitFailed));
      }
    });

  const openEditor = (editing: SavedTunnel | null) => {
    setEditorRound((n) => n + 1);
    setEditor({ editing });
  };

  let listBody;
  if (error && !snapshot) listBody = <div className="tunnels__pad"><Notice>{error}</Notice></div>;
  else if (!snapshot) listBody = null;
  else if (list.length === 0) listBody = <ListHint>{m.noTunnels}</ListHint>;
  else
    listBody = (
      <VirtualList
        items={list}
        itemKey={tunnelKey}
        label={m.paneTitle}
        rowHeight={44}
        itemClassName="tunnels__item"
        selected={selectedId}
        onOpen={select}
        itemProps={(t) => ({ 'data-tunnel': t.id, ...route(t.id) })}
        renderItem={(t) => (
          <>
            <span className="tunnels__item-top">
              <span className="tunnels__item-name">{t.name}</span>
              {t.state !== 'stopped' && (
                <StatusChip tone={stateTone(t.state)} title={t.reason ?? undefined}>
                  {stateLabel(t.state, t.attempt)}
                </StatusChip>
              )}
            </span>
            <span className="tunnels__item-line">{m.entryLine(kindLabel(t.kind), t.profile, t.region)}</span>
          </>
        )}
      />
    );

  return (
    <div className="workspace tunnels" data-workspace="tunnels">
      <SplitPane
        leftCollapsed={leftCollapsed && !!selected}
        leftPaneId="tunnels-list"
        left={
          <div className="tunnels__list">
            <ResourcePane
              title={m.paneTitle}
              actions={<IconButton label={m.newTunnel} icon={<Plus size={14} />} onClick={() => openEditor(null)} />}
              scope={<div className="scope-line">{snapshot ? m.sessionsInUse(snapshot.sessionsUsed, snapshot.maxSessions) : m.savedLocally}</div>}
            >
              {listBody}
            </ResourcePane>
            {snapshot && (
              <div className="tunnels__limit">
                <Select
                  label={m.sessionLimit}
                  inlineLabel
                  bordered
                  value={String(snapshot.maxSessions)}
                  options={limitChoices(snapshot.maxSessions).map((n) => ({ value: String(n), label: m.sessions(n) }))}
                  onChange={changeLimit}
                  disabled={busy !== null}
                />
                {limitError && <Notice>{limitError}</Notice>}
              </div>
            )}
          </div>
        }
      >
        <div className="tunnels__main">
          {selected ? (
            <TunnelDetail
              key={`${selected.id}-${detailRound}`}
              tunnel={selected}
              snapshotSet={setSnapshot}
              busy={busy}
              run={run}
              onEdit={() => openEditor(savedForm(selected))}
              onDeleted={() => {
                setSelectedId(null);
              }}
            />
          ) : (
            <EmptyState
              icon={<Cable size={28} aria-hidden />}
              title={m.emptyTitle}
              description={m.emptyBody}
              action={
                <Button variant="primary" onClick={() => openEditor(null)}>
                  {m.newTunnel}
                </Button>
              }
            />
          )}
        </div>
      </SplitPane>
      {editor && (
        <TunnelEditor
          key={editorRound}
          editing={editor.editing}
          fresh={defaultTunnel(profile, region)}
          onClose={() => setEditor(null)}
          onSaved={(next, created) => {
            const before = new Set(list.map((t) => t.id));
            setSnapshot(next);
            setEditor(null);
            if (created) {
              const added = next.tunnels.find((t) => !before.has(t.id));
              if (added) select(added);
            }
          }}
        />
      )}
    </div>
  );
}

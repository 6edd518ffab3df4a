import { RefreshCw } from 'lucide-react';
import { EmptyState, IconButton, ListHint, LoadingLine, Notice, ResourcePane, ScopeLine, SearchField, StatusChip, VirtualList } from '../../kit';
import { m } from './messages';
import type { ValkeyCaches } from './useValkeyCaches';
import { isQuietStatus, isServerless, isSharded, listEngine, statusTone, type ValkeyCache } from './valkeyModel';

const cacheKey = (c: { arn: string }) => c.arn;

/** The left pane: the caches of the profile and region, filtered, with their notes. */
export function CacheListPane({ profile, caches: c }: { profile: string; caches: ValkeyCaches }) {
  const { list, caches, shown, filter, setFilter, selected, busy, errors, answeredRegion, loadList, select } = c;
  let listBody;
  if (!profile) listBody = <ListHint>{m.chooseProfile}</ListHint>;
  else if (errors.list && !caches) listBody = <div style={{ padding: 10 }}><Notice>{errors.list}</Notice></div>;
  else if (!caches) listBody = busy === 'list' ? <LoadingLine label={m.loadingCaches} /> : <ListHint>{m.autoLoad}</ListHint>;
  else if (caches.length === 0) listBody = <EmptyState title={m.noCaches} />;
  else if (shown.length === 0) listBody = <ListHint>{m.noMatch}</ListHint>;
  else
    listBody = (
      <VirtualList
        items={shown}
        itemKey={cacheKey}
        label={m.paneLabel}
        rowHeight={28}
        itemClassName="valkey__item"
        selected={selected?.arn ?? null}
        onOpen={select}
        itemProps={(c: ValkeyCache) => ({ 'data-cache': c.id })}
        renderItem={(c: ValkeyCache) => (
          <>
            <span className="valkey__item-name">{c.id}</span>
            <span className="valkey__note">{listEngine(c)}</span>
            {isServerless(c) ? <StatusChip tone="info">{m.serverless}</StatusChip> : isSharded(c) && <StatusChip tone="info">{m.sharded}</StatusChip>}
            {!isQuietStatus(c.status) && <StatusChip tone={statusTone(c.status)}>{c.status ?? '—'}</StatusChip>}
          </>
        )}
      />
    );

  return (
    <div className="valkey__list">
      <ResourcePane
        title={m.paneTitle}
        label={m.paneLabel}
        actions={<IconButton label={m.refreshCaches} icon={<RefreshCw size={14} />} busy={busy === 'list'} onClick={() => void loadList(true)} disabled={!profile} />}
        search={<SearchField label={m.filterCaches} value={filter} onChange={setFilter} />}
        scope={<ScopeLine profile={profile} region={answeredRegion} count={caches?.length} />}
      >
        {list && list.notes.length > 0 && <div style={{ padding: '0 10px' }}><Notice tone="warning">{list.notes.join(' ')}</Notice></div>}
        {listBody}
      </ResourcePane>
    </div>
  );
}

import { Check, Filter, Radio, RefreshCw, ScrollText } from 'lucide-react';
import { FavouritesList } from '../../components/Favourites';
import { Banner, Button, EmptyState, IconButton, ListHint, LoadingLine, Notice, ResourcePane, ScopeLine, SearchField, VirtualList } from '../../kit';
import { formatBytes } from '../../lib/format';
import { canLoadMoreGroups, detailsKnown, GROUP_LIMIT, favouriteTitle, retentionWords, type LogGroup } from './logsModel';
import { m } from './messages';
import type { LogGroups } from './useLogGroups';
import type { LogsFavourites } from './useLogsFavourites';
import type { OpenGroup } from './useOpenGroup';

// The left pane: the log groups of the scope, checked and opened from the list, and below them
// the favourites.

const groupKey = (g: LogGroup) => g.name;

function retentionText(g: LogGroup): string {
  if (!detailsKnown(g)) return '—';
  return `${g.storedBytes ? formatBytes(g.storedBytes) : '0 B'} · ${retentionWords(g.retentionDays)}`;
}

interface LogGroupsPaneProps {
  profile: string;
  region: string;
  list: LogGroups;
  selection: OpenGroup;
  favourites: LogsFavourites;
  onOpenFavouriteIn: (id: string, mode: 'tab' | 'split') => void;
}

export function LogGroupsPane({ profile, region, list, selection, favourites, onOpenFavouriteIn }: LogGroupsPaneProps) {
  const { groups, shown, error, awsSearch, nextToken, loading } = list;
  const { open, checked, openGroup, toggleChecked } = selection;

  let body;
  if (!profile) body = <ListHint>{m.chooseProfile}</ListHint>;
  else if (error && !groups) body = <div style={{ padding: 10 }}><Notice>{error}</Notice></div>;
  else if (!groups) body = <LoadingLine label={m.loading} />;
  else if (groups.length === 0) body = <EmptyState title={awsSearch ? m.noSearchMatch : m.noGroups} />;
  else if (shown.length === 0) body = <ListHint>{m.noLoadedMatch}</ListHint>;
  else
    body = (
      <VirtualList
        items={shown}
        itemKey={groupKey}
        label={m.paneTitle}
        rowHeight={44}
        className="logs__items"
        itemClassName="logs__item"
        selected={open?.name ?? null}
        onOpen={(g) => openGroup(g)}
        itemProps={(g) => ({ 'data-group': g.name })}
        isChecked={(g) => checked.includes(g.name)}
        onToggle={toggleChecked}
        renderItem={(g) => (
          <>
            <span className="logs__item-title">
              {/* The row is the control (Space checks it, and it says whether it is checked); the box is for the pointer. */}
              <span className="logs__check" aria-hidden data-checked={checked.includes(g.name)} title={m.selectRow(g.name)}
                onClick={(e) => {
                  e.stopPropagation();
                  toggleChecked(g);
                }}>
                {checked.includes(g.name) && <Check size={10} strokeWidth={3} />}
              </span>
              {g.name}
            </span>
            <span className="logs__item-sub">
              {retentionText(g)}
              {g.logGroupClass && g.logGroupClass !== 'STANDARD' && (
                <span className="chip">{g.logGroupClass === 'INFREQUENT_ACCESS' ? 'Infrequent' : g.logGroupClass}</span>
              )}
            </span>
          </>
        )}
        footer={
          <>
            {canLoadMoreGroups(groups.length, nextToken, !!error) && (
              <Button variant="ghost" onClick={() => void list.load(awsSearch, nextToken, true)} disabled={loading}>{m.loadMore}</Button>
            )}
            {groups.length >= GROUP_LIMIT && <ListHint>{m.groupLimit}</ListHint>}
          </>
        }
      />
    );

  const favouriteRows = favourites.favourites.map((f) => {
    const scoped = f.scope !== 'any' ? f.scope : null;
    return {
      id: f.id,
      icon: f.kind === 'insights' ? <ScrollText size={13} aria-hidden /> : f.view === 'tail' ? <Radio size={13} aria-hidden /> : <Filter size={13} aria-hidden />,
      identifier: favouriteTitle(f),
      label: f.label,
      kind: f.kind === 'insights' ? 'Insights query' : 'Filter',
      details: scoped ? [`profile ${scoped.profile}`, scoped.region || 'default region'] : ['any log group'],
      current: false,
      elsewhere: !!scoped && (scoped.profile !== profile || scoped.region !== region),
    };
  });

  return (
    <div className="logs__list">
      <ResourcePane
        title={m.paneTitle}
        actions={<IconButton label={m.refresh} icon={<RefreshCw size={14} />} busy={loading} onClick={() => void list.load(awsSearch, null, true)} disabled={!profile} />}
        search={
          <div onKeyDown={(e) => e.key === 'Enter' && list.runAwsSearch()}>
            <SearchField label={m.filterLabel} value={list.text} onChange={list.setText} placeholder={m.filterPlaceholder} />
          </div>
        }
        scope={<ScopeLine profile={profile} region={list.answeredRegion || region} count={groups?.length} more={!!nextToken} />}
        banner={
          awsSearch ? (
            <Banner>
              {'prefix' in awsSearch ? m.prefixBanner(awsSearch.prefix) : m.patternBanner(awsSearch.pattern)}{' '}
              <Button variant="ghost" onClick={list.clearAwsSearch}>{m.clear}</Button>
            </Banner>
          ) : undefined
        }
      >
        {body}
      </ResourcePane>
      <FavouritesList
        className="logs__favourites"
        rows={favouriteRows}
        emptyText={m.noFavourites}
        onSelect={favourites.chooseFavourite}
        onRemove={(id) => favourites.saveFavourites(favourites.favourites.filter((f) => f.id !== id))}
        onRename={favourites.rename}
        onOpenIn={onOpenFavouriteIn}
      />
    </div>
  );
}

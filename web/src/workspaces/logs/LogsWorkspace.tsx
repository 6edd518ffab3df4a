import { Check, Filter, Radio, RefreshCw, ScrollText, Star } from 'lucide-react';
import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import { errorText } from '../../commands/errorText';
import { FavouritesList } from '../../components/Favourites';
import { SplitPane } from '../../components/SplitPane';
import CopyTitle from '../../controls/CopyTitle';
import RefreshControl, { useAutoRefresh } from '../../controls/RefreshControl';
import { type TimeRange } from '../../controls/TimeRangePicker';
import { type WorkspaceProps } from '../../frame/workspaceContext';
import { Banner, Button, EmptyState, IconButton, ListHint, LoadingLine, MetricStrip, Notice, ResourcePane, ScopeLine, SearchField, VirtualList } from '../../kit';
import { formatBytes, formatMoment } from '../../lib/format';
import { useLatestRequest } from '../../lib/useLatestRequest';
import { useOpenIn } from '../../tabs/openIn';
import { logs } from './commands';
import {
  addFavourite,
  canLoadMoreGroups,
  draftWriter,
  GROUP_LIMIT,
  favouriteTarget,
  favouriteTitle,
  detailsKnown,
  groupSummary,
  parseOpenRequest,
  readDraft,
  retentionWords,
  readFavourites,
  removeSame,
  renameFavourite,
  sameFavourite,
  writeFavourites,
  type GroupDetails,
  type LogsFavourite,
  withGroupPage,
} from './logsModel';
import { m } from './messages';
import { InsightsView } from './InsightsView';
import { SearchView } from './SearchView';
import { StarDialog, type StarRequest, type Starring } from './StarDialog';
import { StreamsView } from './StreamsView';
import { TailView } from './TailView';
import './logs.css';

const groupKey = (g: LogGroup) => g.name;

interface LogGroup extends GroupDetails {
  name: string;
  arn: string;
}
interface GroupsPage {
  groups: LogGroup[];
  nextToken: string | null;
  partialFields: boolean;
  /** The region the listing used (the profile's when the page names none). */
  region?: string;
}
type AwsSearch = { prefix: string } | { pattern: string } | null;
type Tab = keyof typeof m.tabs;

function retentionText(g: LogGroup): string {
  if (!detailsKnown(g)) return '—';
  return `${g.storedBytes ? formatBytes(g.storedBytes) : '0 B'} · ${retentionWords(g.retentionDays)}`;
}


export default function LogsWorkspace({ profile, region = '', leftCollapsed, onContextChange, open: openRequest, profiles, onSwitchScope }: WorkspaceProps) {
  const [groups, setGroups] = useState<LogGroup[] | null>(null);
  const [nextToken, setNextToken] = useState<string | null>(null);
  const [answeredRegion, setAnsweredRegion] = useState('');
  const [loading, setLoading] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [text, setText] = useState('');
  const [awsSearch, setAwsSearch] = useState<AwsSearch>(null);
  const [open, setOpen] = useState<LogGroup | null>(null);
  const [checked, setChecked] = useState<string[]>([]);
  const [tab, setTab] = useState<Tab>('search');
  const [tailStream, setTailStream] = useState<{ name: string; nonce: number } | null>(null);
  const [range, setRange] = useState<TimeRange>({ preset: '1h' });
  const [query, setQuery] = useState(() => readDraft(profile, region).query);
  const [searchPattern, setSearchPattern] = useState(() => readDraft(profile, region).filter);
  const [tailPattern, setTailPattern] = useState('');
  const [searchNonce, setSearchNonce] = useState(0);
  const [favourites, setFavourites] = useState<LogsFavourite[]>(readFavourites);
  const [starring, setStarring] = useState<Starring | null>(null);
  const [info, setInfo] = useState<string | null>(null);
  // Why a running Insights query ended when the scope changed, kept past the view it ran in.
  const [insightsStopped, setInsightsStopped] = useState<string | null>(null);
  const [groupError, setGroupError] = useState<string | null>(null);
  // A stream an open request asked for, read by the Streams view.
  const [streamRequest, setStreamRequest] = useState<{ group: string; name: string; nonce: number } | null>(null);
  const [refreshTick, setRefreshTick] = useState(0);
  // The profile and region the shown list was read for.
  const [listFor, setListFor] = useState<string | null>(null);
  const pending = useRef<{ favourite: LogsFavourite; profile: string; region: string; groups: string[] } | null>(null);
  const requests = useLatestRequest();
  // Details read by describe, kept per group name for the session of this profile and region.
  const details = useRef(new Map<string, LogGroup>());
  const describing = useLatestRequest();
  const openIn = useOpenIn();

  // The draft belongs to the scope it was read for; edits go there, 500 ms after the last one.
  const drafts = useMemo(() => draftWriter(), []);
  const draftScope = useRef({ profile, region });
  useEffect(() => () => drafts.flush(), [drafts]);
  const editDraft = (next: { query?: string; filter?: string }) => {
    const q = next.query ?? query;
    const f = next.filter ?? searchPattern;
    if (next.query !== undefined) setQuery(q);
    if (next.filter !== undefined) setSearchPattern(f);
    drafts.edit(draftScope.current.profile, draftScope.current.region, { query: q, filter: f });
  };

  const load = useCallback(
    async (search: AwsSearch, token: string | null, force: boolean) => {
      if (!profile) return;
      const latest = requests.begin();
      setLoading(true);
      try {
        const page = (await logs.listGroups(profile, region, search, token, force)) as GroupsPage;
        if (!latest()) return;
        setGroups((old) => withGroupPage(old, page.groups, !!token));
        setNextToken(page.nextToken);
        setAnsweredRegion(page.region ?? '');
        setListFor(`${profile}\u0000${region}`);
        setError(null);
      } catch (e) {
        if (latest()) setError(errorText(e, m.listFailed));
      } finally {
        if (latest()) setLoading(false);
      }
    },
    [profile, region],
  );

  useEffect(() => {
    drafts.flush();
    draftScope.current = { profile, region };
    const draft = readDraft(profile, region);
    setQuery(draft.query);
    setSearchPattern(draft.filter);
    setGroups(null);
    setAnsweredRegion('');
    setListFor(null);
    setOpen(null);
    setChecked([]);
    setAwsSearch(null);
    setInfo(null);
    setTailStream(null);
    setStreamRequest(null);
    setGroupError(null);
    details.current = new Map();
    describing.drop();
    onContextChange(null);
    void load(null, null, false);
  }, [profile, region, load]);

  const searchText = awsSearch ? ('prefix' in awsSearch ? awsSearch.prefix : awsSearch.pattern) : null;
  const shown = useMemo(() => {
    if (!groups) return [];
    const t = text.trim().toLowerCase();
    if (!t || t === searchText?.toLowerCase()) return groups;
    return groups.filter((g) => g.name.toLowerCase().includes(t));
  }, [groups, text, searchText]);

  const runAwsSearch = () => {
    const t = text.trim();
    const search: AwsSearch = !t ? null : t.startsWith('/') ? { prefix: t } : { pattern: t };
    setAwsSearch(search);
    void load(search, null, true);
  };

  const openGroup = (g: LogGroup, only = true) => {
    const known = details.current.get(g.name) ?? g;
    setOpen(known);
    setInsightsStopped(null);
    setGroupError(null);
    setStreamRequest(null);
    if (only) setChecked([g.name]);
    onContextChange({ resource: g.name, region });
    if (!detailsKnown(known)) {
      const latest = describing.begin();
      // A late answer of a former profile or region goes to that scope's map, no longer used.
      const cache = details.current;
      logs.describeGroup(profile, region, g.name).then(
        (d) => {
          const read = d as LogGroup;
          cache.set(g.name, read);
          if (latest()) setOpen((cur) => (cur?.name === g.name ? read : cur));
        },
        (e) => {
          if (latest()) setGroupError(errorText(e, m.describeFailed));
        },
      );
    }
  };
  const groupNamed = (name: string): LogGroup => groups?.find((g) => g.name === name) ?? { name, arn: '', storedBytes: null, retentionDays: null, logGroupClass: null };

  // The groups worked on: the checked ones, else the open one.
  const worked = useMemo(() => {
    const names = checked.length ? checked : open ? [open.name] : [];
    return names.map((name) => {
      const g = groups?.find((x) => x.name === name) ?? (open?.name === name ? open : null);
      return { name, arn: g?.arn || arnLike(groups ?? [], name) };
    });
  }, [checked, open, groups]);
  const workedNames = worked.map((g) => g.name);

  // The search's refresh: each tick (a click or the auto-refresh period) fetches newer events.
  const followSearch = () => setRefreshTick((t) => t + 1);
  const [searchBusy, setSearchBusy] = useState(false);
  const [refreshInterval, setRefreshInterval] = useAutoRefresh('logs', followSearch, !!open && tab === 'search');

  // ---- favourites ----
  const saveFavourites = (next: LogsFavourite[]) => {
    writeFavourites(next);
    setFavourites(next);
  };
  const candidate = (r: StarRequest): Pick<LogsFavourite, 'kind' | 'text' | 'scope'> => ({
    kind: r.kind,
    text: r.text,
    scope: workedNames.length ? { profile, region, logGroups: workedNames } : 'any',
  });
  const starred = (r: StarRequest) => !!r.text.trim() && favourites.some((f) => f.kind === r.kind && (r.kind === 'insights' || (f.view ?? 'search') === (r.view ?? 'search')) && sameFavourite(f, candidate(r)));
  const star = (r: StarRequest) => {
    if (!r.text.trim()) return;
    if (starred(r)) saveFavourites(removeSame(favourites, candidate(r)));
    else setStarring({ add: r });
  };

  const apply = (f: LogsFavourite, names: string[]) => {
    setInfo(null);
    if (f.scope !== 'any') {
      setChecked(names);
      if (names[0]) openGroup(groupNamed(names[0]), false);
    }
    if (f.timeRange) setRange({ preset: f.timeRange });
    if (f.kind === 'insights') {
      editDraft({ query: f.text });
      setTab('insights');
    } else if (f.view === 'tail') {
      setTailPattern(f.text);
      setTab('tail');
    } else {
      editDraft({ filter: f.text });
      setTab('search');
      setSearchNonce((n) => n + 1);
    }
  };
  const chooseFavourite = (id: string) => {
    const f = favourites.find((x) => x.id === id);
    if (!f) return;
    const target = favouriteTarget(f, { profile, region, profiles, worked: workedNames });
    if (target.kind === 'profileMissing') setInfo(m.favouriteProfileMissing(target.profile));
    else if (target.kind === 'noGroups') setInfo(m.favouriteNeedsGroups);
    else if (target.kind === 'here') apply(f, target.groups);
    else {
      pending.current = { favourite: f, profile: target.profile, region: target.region, groups: target.groups };
      onSwitchScope?.(target.profile, target.region);
    }
  };
  // A favourite of another scope applies once the switch happened and the new list has loaded.
  useEffect(() => {
    const p = pending.current;
    // Effects of the render that switched scope still see the old list: wait for the new one.
    if (!p || p.profile !== profile || p.region !== region || listFor !== `${profile}\u0000${region}` || loading) return;
    pending.current = null;
    apply(p.favourite, p.groups);
  });

  // Open requests of the frame, tabs and split views, once the group list has answered.
  const handledOpen = useRef<number | null>(null);
  useEffect(() => {
    if (!openRequest || handledOpen.current === openRequest.nonce || (!groups && !error)) return;
    handledOpen.current = openRequest.nonce;
    const asked = parseOpenRequest(openRequest.id);
    if (!asked) return;
    if (asked.kind === 'favourite') chooseFavourite(asked.id);
    else {
      openGroup(groupNamed(asked.group));
      if (asked.kind === 'stream') {
        setStreamRequest({ group: asked.group, name: asked.stream, nonce: openRequest.nonce });
        setTab('streams');
      }
    }
  }, [openRequest?.nonce, groups, error]);

  const favouriteRows = favourites.map((f) => {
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

  const toggleChecked = (g: LogGroup) => {
    setChecked((c) => (c.includes(g.name) ? c.filter((n) => n !== g.name) : [...c, g.name]));
    if (!open) openGroup(g, false);
  };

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
              <Button variant="ghost" onClick={() => void load(awsSearch, nextToken, true)} disabled={loading}>{m.loadMore}</Button>
            )}
            {groups.length >= GROUP_LIMIT && <ListHint>{m.groupLimit}</ListHint>}
          </>
        }
      />
    );

  const left = (
    <div className="logs__list">
      <ResourcePane
        title={m.paneTitle}
        actions={<IconButton label={m.refresh} icon={<RefreshCw size={14} />} busy={loading} onClick={() => void load(awsSearch, null, true)} disabled={!profile} />}
        search={
          <div onKeyDown={(e) => e.key === 'Enter' && runAwsSearch()}>
            <SearchField label={m.filterLabel} value={text} onChange={setText} placeholder={m.filterPlaceholder} />
          </div>
        }
        scope={<ScopeLine profile={profile} region={answeredRegion || region} count={groups?.length} more={!!nextToken} />}
        banner={
          awsSearch ? (
            <Banner>
              {'prefix' in awsSearch ? m.prefixBanner(awsSearch.prefix) : m.patternBanner(awsSearch.pattern)}{' '}
              <Button variant="ghost" onClick={() => { setAwsSearch(null); setText(''); void load(null, null, true); }}>{m.clear}</Button>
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
        onSelect={chooseFavourite}
        onRemove={(id) => saveFavourites(favourites.filter((f) => f.id !== id))}
        onRename={(id) => {
          const f = favourites.find((x) => x.id === id);
          if (f) setStarring({ renaming: f });
        }}
        onOpenIn={(id, mode) => {
          const f = favourites.find((x) => x.id === id);
          if (!f) return;
          openIn(mode, `favourite:${id}`, f.scope === 'any' ? { profile, region } : { profile: f.scope.profile, region: f.scope.region });
        }}
      />
    </div>
  );

  const starButton = (r: StarRequest, label: { add: string; remove: string }) => {
    const on = starred(r);
    return (
      <IconButton label={on ? label.remove : label.add} pressed={on} disabled={!r.text.trim()} icon={<Star size={14} fill={on ? 'currentColor' : 'none'} />} onClick={() => star(r)} />
    );
  };

  let main;
  if (!profile) main = <EmptyState title={m.selectProfile} description={m.selectProfileHint} />;
  else if (!open) main = (
    <>
      {info && <Banner>{info}</Banner>}
      {insightsStopped && <Banner>{insightsStopped}</Banner>}
      <EmptyState title={m.selectGroup} description={m.selectGroupHint} />
    </>
  );
  else
    main = (
      <>
        <div className="logs__header">
          <div className="logs__header-row">
            <div className="logs__title">
              {worked.length > 1 ? (
                <CopyTitle value={workedNames.join('\n')} copies={worked.map((g) => ({ label: g.name, value: g.arn }))}>{m.groupsTitle(worked.length)}</CopyTitle>
              ) : (
                <CopyTitle value={open.name} copies={[{ label: 'ARN', value: worked[0]?.arn || open.arn }]} />
              )}
            </div>
            <span className="spacer" />
            {tab === 'search' && (
              <RefreshControl label={m.refreshSearch} onRefresh={followSearch} busy={searchBusy} interval={refreshInterval} onIntervalChange={setRefreshInterval} scopeHint={m.refreshSearchHint} />
            )}
          </div>
          <div className="logs__arn mono">{worked.length > 1 ? workedNames.join(' · ') : worked[0]?.arn || open.arn || m.groupArnFallback}</div>
        </div>
        <MetricStrip items={groupSummary(open, worked.length, formatBytes, (ms) => formatMoment(ms, 'date'))} />
        {groupError && <Banner tone="error">{groupError}</Banner>}
        {info && <Banner>{info}</Banner>}
        <div className="logs__tabs" role="tablist" aria-label={open.name}>
          {(Object.keys(m.tabs) as Tab[]).map((t) => (
            <button key={t} type="button" role="tab" className="logs__tab" aria-selected={tab === t} onClick={() => setTab(t)}>{m.tabs[t]}</button>
          ))}
        </div>
        <div role="tabpanel" aria-label={m.tabs[tab]} className={`logs__panel${tab === 'tail' || tab === 'insights' ? ' logs__panel--fill' : ''}`}>
          <div hidden={tab !== 'search'}>
            <SearchView key={open.name} profile={profile} region={region} group={open.name} active={tab === 'search'}
              pattern={searchPattern} onPattern={(filter) => editDraft({ filter })} range={range} onRange={setRange} applied={searchNonce} refreshTick={refreshTick} onBusy={setSearchBusy}
              star={starButton({ kind: 'filter', text: searchPattern, view: 'search' }, { add: m.starFilter, remove: m.unstarFilter })} />
          </div>
          <div hidden={tab !== 'streams'}>
            <StreamsView key={open.name} profile={profile} region={region} group={open.name} active={tab === 'streams'}
              request={streamRequest?.group === open.name ? streamRequest : null}
              onTail={(name) => { setChecked([open.name]); setTailStream({ name, nonce: Date.now() }); setTab('tail'); }} />
          </div>
          <div hidden={tab !== 'tail'} className="logs__tail-panel">
            <TailView profile={profile} region={region} groups={worked} active={tab === 'tail'} preset={tailStream} pattern={tailPattern} onPattern={setTailPattern}
              star={starButton({ kind: 'filter', text: tailPattern, view: 'tail' }, { add: m.starTailFilter, remove: m.unstarTailFilter })} />
          </div>
          <div hidden={tab !== 'insights'} className="logs__insights-panel">
            <InsightsView profile={profile} region={region} groups={workedNames} query={query} onQuery={(q) => editDraft({ query: q })} range={range} onRange={setRange} active={tab === 'insights'} onScopeStopped={setInsightsStopped}
              star={starButton({ kind: 'insights', text: query }, { add: m.starQuery, remove: m.unstarQuery })} />
          </div>
        </div>
      </>
    );

  const adding = starring && 'add' in starring ? starring.add : null;
  return (
    <div className="workspace logs" data-workspace="logs">
      <SplitPane leftCollapsed={leftCollapsed && !!open} leftPaneId="logs-groups" left={left}>
        <div className="logs__main">{main}</div>
      </SplitPane>
      <StarDialog
        request={adding}
        renaming={starring && 'renaming' in starring ? starring.renaming : null}
        profile={profile}
        region={region}
        groups={workedNames}
        onClose={() => setStarring(null)}
        onSave={(f) => saveFavourites(addFavourite(favourites, f))}
        onRename={(id, label) => saveFavourites(renameFavourite(favourites, id, label))}
      />
    </div>
  );
}

/** A group's ARN from the form of any known one: everything up to ":log-group:", then the name. */
function arnLike(groups: LogGroup[], name: string): string {
  const known = groups.find((g) => g.arn.includes(':log-group:'));
  return known ? `${known.arn.slice(0, known.arn.indexOf(':log-group:') + ':log-group:'.length)}${name}` : '';
}

import { RefreshCw } from 'lucide-react';
import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import { errorText } from '../../commands/errorText';
import { CodeView } from '../../components/code/CodeView';
import { SplitPane } from '../../components/SplitPane';
import CopyTitle from '../../controls/CopyTitle';
import RefreshControl, { useAutoRefresh } from '../../controls/RefreshControl';
import { useOpenRequest, useWorkspaceActive, type WorkspaceProps } from '../../frame/workspaceContext';
import { Button, ConfirmStrip, EmptyState, IconButton, ListHint, LoadingLine, Notice, ResourcePane, ScopeLine, SearchField, StatTile, StatusChip, TileGrid, VirtualList } from '../../kit';
import { writeClipboard } from '../../lib/clipboard';
import { formatCount, formatDateTime, formatTimeOfDay } from '../../lib/format';
import { useLatestRequest } from '../../lib/useLatestRequest';
import { useDeniedText } from '../../permissions';
import { sqs } from './commands';
import { m } from './messages';
import {
  attributeValueText,
  bodyDocument,
  bodyKind,
  bodyPreview,
  deadLetterTargetName,
  filterQueues,
  isDeadLetterQueue,
  isFifoQueue,
  mergeFetched,
  receiveAllowed,
  receiveBounds,
  receiveCount,
  searchMessages,
  secondsInWords,
  sentTime,
  type QueueDepth,
  type QueueDetail,
  type QueueList,
  type QueueRow,
  type SqsMessage,
} from './sqsModel';
import './sqs.css';

const queueKey = (q: QueueRow) => q.url;

type Fetch = 'peek' | 'receive';
type DetailTab = 'body' | 'attributes' | 'system';

function QueueChips({ name }: { name: string }) {
  if (isDeadLetterQueue(name)) return <StatusChip tone="warning">{m.dlq}</StatusChip>;
  if (isFifoQueue(name)) return <StatusChip tone="info">{m.fifo}</StatusChip>;
  return null;
}

function NumberField({ label, value, onChange, suffix }: { label: string; value: number; onChange: (n: number) => void; suffix?: string }) {
  return (
    <label className="sqs__field">
      <span>{label}</span>
      <input className="input" type="number" aria-label={label} value={Number.isNaN(value) ? '' : value} onChange={(e) => onChange(e.target.value === '' ? NaN : Number(e.target.value))} />
      {suffix && <span className="sqs__suffix">{suffix}</span>}
    </label>
  );
}

function MessageDetails({ message, onHide }: { message: SqsMessage; onHide: () => void }) {
  const [tab, setTab] = useState<DetailTab>('body');
  const [copied, setCopied] = useState(false);
  const kind = bodyKind(message.body);
  const doc = bodyDocument(message.body);
  const attributes = Object.entries(message.attributes);
  const system = Object.entries(message.systemAttributes);
  const receives = receiveCount(message);
  const sent = sentTime(message);
  const group = message.systemAttributes.MessageGroupId;
  return (
    <aside className="sqs__details" aria-label={m.message}>
      <div className="sqs__details-head">
        <strong>{m.message}</strong>
        <span className="spacer" />
        <Button
          onClick={() => {
            void writeClipboard(message.body).then(() => {
              setCopied(true);
              setTimeout(() => setCopied(false), 1500);
            });
          }}
        >
          {copied ? m.bodyCopied : m.copyBody}
        </Button>
        <Button variant="ghost" onClick={onHide}>
          {m.hideDetails}
        </Button>
      </div>
      <div className="mono sqs__id">{message.id || m.noId}</div>
      <div className="sqs__chips">
        <StatusChip>{kind === 'JSON' ? m.json : m.text}</StatusChip>
        {receives !== null && <StatusChip tone={receives > 1 ? 'warning' : 'neutral'}>{m.receiveNumber(receives)}</StatusChip>}
        {group && <StatusChip>{m.group(group)}</StatusChip>}
        {sent !== null && <StatusChip>{m.sentAt(formatDateTime(sent))}</StatusChip>}
      </div>
      <div className="sqs__tabs" role="tablist" aria-label={m.message}>
        {(['body', 'attributes', 'system'] as const).map((t) => (
          <button key={t} type="button" role="tab" className="sqs__tab" aria-selected={tab === t} onClick={() => setTab(t)}>
            {t === 'body' ? m.body : t === 'attributes' ? `${m.attributes} (${attributes.length})` : `${m.system} (${system.length})`}
          </button>
        ))}
      </div>
      <div role="tabpanel" className="sqs__tabpanel">
        {tab === 'body' &&
          (message.body ? (
            <>
              {doc.note && <Notice tone="info">{doc.note}</Notice>}
              <CodeView value={doc.text} label={doc.name} documentId={`${message.id}-${doc.name}`} language={doc.name === 'message.json' ? 'json' : undefined} readOnly wrap style={{ height: 320 }} />
            </>
          ) : (
            <ListHint>{m.emptyBody}</ListHint>
          ))}
        {tab === 'attributes' &&
          (attributes.length === 0 ? (
            <ListHint>{m.noAttributes}</ListHint>
          ) : (
            <dl className="sqs__pairs">
              {attributes.map(([name, a]) => (
                <div key={name}>
                  <dt>{`${name} · ${a.dataType}`}</dt>
                  <dd className="mono">{attributeValueText(a)}</dd>
                </div>
              ))}
            </dl>
          ))}
        {tab === 'system' && (
          <dl className="sqs__pairs">
            {system.map(([name, value]) => (
              <div key={name}>
                <dt>{name}</dt>
                <dd className="mono">{name.endsWith('Timestamp') && Number.isFinite(Number(value)) ? `${formatDateTime(Number(value))} (${value})` : value}</dd>
              </div>
            ))}
          </dl>
        )}
      </div>
    </aside>
  );
}

// The queue view's bars (the fetch controls, search and Clear) need this much before they wrap or cut.
const SQS_MAIN_MIN = 520;

export default function SqsWorkspace({ profile, region = '', leftCollapsed, onContextChange, open }: WorkspaceProps) {
  const active = useWorkspaceActive();
  const [list, setList] = useState<QueueList | null>(null);
  const [listLoading, setListLoading] = useState(false);
  const [listError, setListError] = useState<string | null>(null);
  const [depths, setDepths] = useState<Record<string, QueueDepth>>({});
  const [filter, setFilter] = useState('');
  const [selected, setSelected] = useState<QueueRow | null>(null);
  const [detail, setDetail] = useState<QueueDetail | null>(null);
  const [detailLoading, setDetailLoading] = useState(false);
  const [detailError, setDetailError] = useState<string | null>(null);
  const [updatedAt, setUpdatedAt] = useState<number | null>(null);
  const [settings, setSettings] = useState({ max: receiveBounds.max.initial, visibility: receiveBounds.visibility.initial, wait: receiveBounds.wait.initial });
  const [acknowledged, setAcknowledged] = useState(false);
  const [confirm, setConfirm] = useState<Fetch | null>(null);
  const [fetching, setFetching] = useState<Fetch | null>(null);
  const [fetchError, setFetchError] = useState<string | null>(null);
  const [messages, setMessages] = useState<SqsMessage[]>([]);
  const [fetchedOnce, setFetchedOnce] = useState(false);
  const [search, setSearch] = useState('');
  const [openMessage, setOpenMessage] = useState<SqsMessage | null>(null);
  const listRequests = useLatestRequest();
  const detailRequests = useLatestRequest();
  const fetchRequests = useLatestRequest();
  const fetchingRef = useRef(false);
  const scopeKey = `${profile}|${region}`;
  const answeredRegion = list?.region || region;

  const loadList = useCallback(
    async (force: boolean) => {
      if (!profile) return;
      const latest = listRequests.begin();
      detailRequests.drop();
      fetchRequests.drop();
      setSelected(null);
      setDetail(null);
      setMessages([]);
      setOpenMessage(null);
      onContextChange(null);
      setListLoading(true);
      try {
        const answer = (await sqs.listQueues(profile, region, force)) as QueueList;
        if (!latest()) return;
        setList(answer);
        setListError(null);
        onContextChange({ resource: m.context, region: answer.region });
        sqs
          .queueDepths(profile, region, force)
          .then((d) => {
            if (!latest() || !Array.isArray(d)) return;
            setDepths(Object.fromEntries((d as QueueDepth[]).map((x) => [x.url, x])));
          })
          .catch(() => undefined);
      } catch (error) {
        if (latest()) setListError(errorText(error, m.listFailed));
      } finally {
        if (latest()) setListLoading(false);
      }
    },
    [profile, region, onContextChange],
  );

  useEffect(() => {
    setList(null);
    setDepths({});
    setListError(null);
    setAcknowledged(false);
    setConfirm(null);
    if (profile) void loadList(false);
    else onContextChange(null);
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [scopeKey]);

  const readDetail = useCallback(
    async (queue: QueueRow) => {
      const latest = detailRequests.begin();
      setDetailLoading(true);
      setDetailError(null);
      try {
        const d = (await sqs.getQueue(profile, answeredRegion, queue.url)) as QueueDetail;
        if (!latest()) return;
        setDetail(d);
        setUpdatedAt(Date.now());
        setDepths((all) => ({ ...all, [queue.url]: { url: queue.url, available: d.available, inFlight: d.inFlight, delayed: d.delayed } }));
      } catch (error) {
        if (latest()) setDetailError(errorText(error, m.detailFailed));
      } finally {
        if (latest()) setDetailLoading(false);
      }
    },
    [profile, answeredRegion],
  );

  const select = useCallback(
    (queue: QueueRow) => {
      if (selected?.url === queue.url) return;
      fetchRequests.drop();
      fetchingRef.current = false;
      setFetching(null);
      setSelected(queue);
      setDetail(null);
      setMessages([]);
      setFetchedOnce(false);
      setOpenMessage(null);
      setAcknowledged(false);
      setConfirm(null);
      setFetchError(null);
      onContextChange({ resource: queue.name, region: answeredRegion });
      void readDetail(queue);
    },
    [selected, readDetail, onContextChange, answeredRegion],
  );

  useOpenRequest(open, list?.queues ?? [], (q) => q.url, select);

  const refreshDetail = useCallback(() => {
    if (selected && !detailLoading) void readDetail(selected);
  }, [selected, detailLoading, readDetail]);
  const [interval, setIntervalValue] = useAutoRefresh('sqs', refreshDetail, !!selected && active);

  const runFetch = async (kind: Fetch) => {
    if (!selected || fetchingRef.current) return;
    fetchingRef.current = true;
    const latest = fetchRequests.begin();
    setConfirm(null);
    setAcknowledged(true);
    setFetching(kind);
    setFetchError(null);
    try {
      const peek = kind === 'peek';
      const answer = (await sqs.receiveMessages(profile, answeredRegion, selected.url, settings.max, peek ? 0 : settings.visibility, peek ? 0 : settings.wait, true)) as { messages: SqsMessage[] };
      if (!latest()) return;
      setMessages((kept) => mergeFetched(kept, answer.messages));
      setFetchedOnce(true);
      if (answer.messages.length > 0) setOpenMessage(answer.messages[0]);
    } catch (error) {
      if (latest()) setFetchError(errorText(error, m.fetchFailed));
    } finally {
      if (latest()) {
        setFetching(null);
        fetchingRef.current = false;
      }
    }
  };

  const ask = (kind: Fetch) => (acknowledged ? void runFetch(kind) : setConfirm(kind));

  const queues = list?.queues ?? null;
  const shown = useMemo(() => filterQueues(queues ?? [], filter), [queues, filter]);
  const shownMessages = useMemo(() => searchMessages(messages, search), [messages, search]);
  const allowed = receiveAllowed(settings);
  // Peek and Receive are both receives: a role refused sqs:ReceiveMessage can do neither.
  const receiveDenied = useDeniedText('sqs:ReceiveMessage');

  let listBody;
  if (!profile) listBody = <ListHint>{m.chooseProfile}</ListHint>;
  else if (listError && !queues) listBody = <div style={{ padding: 10 }}><Notice>{listError}</Notice></div>;
  else if (!queues) listBody = listLoading ? <LoadingLine label={m.loading} /> : <ListHint>{m.autoLoad}</ListHint>;
  else if (queues.length === 0) listBody = <EmptyState title={m.noQueues} description={list?.note ?? undefined} />;
  else if (shown.length === 0) listBody = <ListHint>{m.noMatch}</ListHint>;
  else
    listBody = (
      <VirtualList
        items={shown}
        itemKey={queueKey}
        label={m.paneLabel}
        rowHeight={28}
        itemClassName="sqs__item"
        selected={selected?.url ?? null}
        onOpen={select}
        itemProps={(q) => ({ 'data-queue': q.name })}
        renderItem={(q) => {
          const depth = depths[q.url];
          const dlq = isDeadLetterQueue(q.name);
          return (
            <>
              <span className="sqs__item-name">{q.name}</span>
              <QueueChips name={q.name} />
              {depth && depth.available > 0 && (
                <span className={`sqs__count sqs__count--${dlq ? 'danger' : 'info'}`} title={m.depthTooltip(depth.available, depth.inFlight, depth.delayed)} aria-label={m.depthLabel(depth.available)}>
                  {formatCount(depth.available)}
                </span>
              )}
            </>
          );
        }}
      />
    );

  let main;
  if (!selected) {
    main = <EmptyState title={m.inspectTitle} description={m.inspectBody} />;
  } else {
    const dlq = isDeadLetterQueue(selected.name);
    main = (
      <div className="sqs__queue">
        <div className="sqs__head">
          <CopyTitle value={selected.name} copies={[{ label: m.url, value: selected.url }, { label: 'ARN', value: detail?.arn ?? '' }]} />
          {(detail?.fifo || isFifoQueue(selected.name)) && <StatusChip tone="info">{m.fifo}</StatusChip>}
          {dlq && <StatusChip tone="warning">{m.deadLetterQueue}</StatusChip>}
          <span className="spacer" />
          {updatedAt && detail && <span className="sqs__updated">{m.updated(formatTimeOfDay(updatedAt))}</span>}
          <RefreshControl label={m.refreshDepth} onRefresh={refreshDetail} busy={detailLoading} interval={interval} onIntervalChange={setIntervalValue} scopeHint={m.refreshHint} />
        </div>
        {detailError && <Notice>{detailError}</Notice>}
        {!detail && detailLoading && <LoadingLine label={m.loadingDetail} />}
        {detail && (
          <>
            <TileGrid>
              <StatTile label={m.available} value={formatCount(detail.available)} detail={dlq ? m.awaitingRedrive : m.ready} tone={dlq && detail.available > 0 ? 'danger' : detail.available === 0 ? 'muted' : undefined} />
              <StatTile label={m.inFlight} value={formatCount(detail.inFlight)} detail={m.inFlightDetail} tone={detail.inFlight === 0 ? 'muted' : undefined} />
              <StatTile label={m.delayed} value={formatCount(detail.delayed)} detail={m.delayedDetail} tone={detail.delayed === 0 ? 'muted' : undefined} />
            </TileGrid>
            <dl className="sqs__strip">
              <div><dt>{m.visibilityTimeout}</dt><dd>{secondsInWords(detail.visibilityTimeout)}</dd></div>
              <div><dt>{m.retention}</dt><dd title={m.retentionTooltip(detail.retentionSeconds)}>{secondsInWords(detail.retentionSeconds)}</dd></div>
              <div><dt>{m.deadLetterTarget}</dt><dd title={detail.deadLetterTargetArn ?? undefined}>{deadLetterTargetName(detail.deadLetterTargetArn)}</dd></div>
              <div><dt>{m.url}</dt><dd className="mono">{detail.url}</dd></div>
            </dl>
          </>
        )}
        <div className="sqs__fetch">
          <Button variant="primary" onClick={() => ask('peek')} disabled={!detail || !!fetching || !allowed.peek || !!receiveDenied} title={receiveDenied ?? m.peekTooltip}>
            {fetching === 'peek' ? m.peeking : m.peek}
          </Button>
          <Button onClick={() => ask('receive')} disabled={!detail || !!fetching || !allowed.receive || !!receiveDenied} title={receiveDenied ?? m.receiveTooltip}>
            {fetching === 'receive' ? m.receiving : m.receive}
          </Button>
          <NumberField label={m.max} value={settings.max} onChange={(max) => setSettings((s) => ({ ...s, max }))} />
          <NumberField label={m.visibility} value={settings.visibility} suffix="s" onChange={(visibility) => setSettings((s) => ({ ...s, visibility }))} />
          <NumberField label={m.wait} value={settings.wait} suffix="s" onChange={(wait) => setSettings((s) => ({ ...s, wait }))} />
          <span className="sqs__note">{acknowledged ? m.acknowledged : m.appliesToReceive}</span>
        </div>
        {confirm && (
          <ConfirmStrip label={m.confirmTitle} confirmLabel={confirm === 'peek' ? m.peek : m.receiveMessages} onCancel={() => setConfirm(null)} onConfirm={() => void runFetch(confirm)}>
            {confirm === 'peek' ? m.confirmPeek(settings.max) : m.confirmReceive(secondsInWords(settings.visibility))}
          </ConfirmStrip>
        )}
        {fetchError && <Notice>{fetchError}</Notice>}
        <section className="sqs__messages" aria-label={m.fetched}>
          <div className="sqs__messages-head">
            <strong>{m.fetched}</strong>
            <span className="sqs__note">{m.inMemory(messages.length)}</span>
            <span className="spacer" />
            <SearchField label={m.search} value={search} onChange={setSearch} />
            <Button variant="ghost" onClick={() => { setMessages([]); setOpenMessage(null); }}>
              {m.clear}
            </Button>
          </div>
          {shownMessages.length === 0 ? (
            <EmptyState
              title={messages.length > 0 ? m.noSearchMatch : fetchedOnce ? m.noneReturned : m.noneFetched}
              description={messages.length > 0 ? m.searchHint : m.fewerHint}
            />
          ) : (
            <table className="sqs__table">
              <thead>
                <tr><th>{m.body}</th><th>{m.sent}</th><th>{m.receives}</th></tr>
              </thead>
              <tbody>
                {shownMessages.map((msg, i) => {
                  const sent = sentTime(msg);
                  const receives = receiveCount(msg);
                  return (
                    <tr key={`${msg.id}-${i}`} aria-selected={openMessage === msg} onClick={() => setOpenMessage(msg)} data-message={msg.id}>
                      <td><span className="sqs__tag">{bodyKind(msg.body)}</span> {bodyPreview(msg.body)}</td>
                      <td>{sent !== null ? formatDateTime(sent) : '—'}</td>
                      <td className={receives !== null && receives > 1 ? 'sqs__warn' : undefined}>{receives ?? '—'}</td>
                    </tr>
                  );
                })}
              </tbody>
            </table>
          )}
        </section>
      </div>
    );
  }

  return (
    <div className="workspace sqs" data-workspace="sqs">
      <SplitPane
        leftCollapsed={leftCollapsed}
        leftPaneId="sqs-queues"
        left={
          <div className="sqs__list">
            <ResourcePane
              title={m.paneTitle}
              label={m.paneLabel}
              actions={<IconButton label={m.refreshQueues} icon={<RefreshCw size={14} />} busy={listLoading} onClick={() => void loadList(true)} disabled={!profile} />}
              search={<SearchField label={m.filter} value={filter} onChange={setFilter} />}
              scope={profile ? <ScopeLine profile={profile} region={answeredRegion} count={queues?.length} /> : undefined}
            >
              {list?.note && queues && queues.length > 0 && <Notice tone="warning">{list.note}</Notice>}
              {listBody}
            </ResourcePane>
          </div>
        }
        rightPaneId="sqs-message"
        rightDefaultWidth={440}
        mainMin={SQS_MAIN_MIN}
        right={openMessage ? <MessageDetails key={openMessage.id} message={openMessage} onHide={() => setOpenMessage(null)} /> : undefined}
      >
        <div className="sqs__main">{main}</div>
      </SplitPane>
    </div>
  );
}

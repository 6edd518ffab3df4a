import { useMemo } from 'react';
import { useRowKeys } from '../../components/table/useRowKeys';
import CopyTitle from '../../controls/CopyTitle';
import RefreshControl from '../../controls/RefreshControl';
import { Button, ConfirmStrip, EmptyState, LoadingLine, Notice, SearchField, StatTile, StatusChip, TileGrid } from '../../kit';
import { formatCount, formatDateTime, formatTimeOfDay } from '../../lib/format';
import { useDeniedText } from '../../permissions';
import { m } from './messages';
import { bodyKind, bodyPreview, deadLetterTargetName, isDeadLetterQueue, isFifoQueue, receiveAllowed, receiveCount, searchMessages, secondsInWords, sentTime } from './sqsModel';
import type { Fetch, MessageFetch } from './useMessageFetch';
import type { SqsQueues } from './useSqsQueues';

// The chosen queue in the middle: its depths and settings, the peek and receive controls, and
// the messages fetched so far.

function NumberField({ label, value, onChange, suffix }: { label: string; value: number; onChange: (n: number) => void; suffix?: string }) {
  return (
    <label className="sqs__field">
      <span>{label}</span>
      <input className="input" type="number" aria-label={label} value={Number.isNaN(value) ? '' : value} onChange={(e) => onChange(e.target.value === '' ? NaN : Number(e.target.value))} />
      {suffix && <span className="sqs__suffix">{suffix}</span>}
    </label>
  );
}

export function QueueView({ queues, fetch, onFetch }: { queues: SqsQueues; fetch: MessageFetch; onFetch: (kind: Fetch) => void }) {
  const { selected, detail, detailLoading, detailError, updatedAt, refreshDetail, interval, setIntervalValue } = queues;
  const { settings, setSettings, acknowledged, confirm, setConfirm, fetching, fetchError, messages, fetchedOnce, search, setSearch, openMessage, setOpenMessage } = fetch;
  const shownMessages = useMemo(() => searchMessages(messages, search), [messages, search]);
  const allowed = receiveAllowed(settings);
  // Peek and Receive are both receives: a role refused sqs:ReceiveMessage can do neither.
  const receiveDenied = useDeniedText('sqs:ReceiveMessage');
  const ask = (kind: Fetch) => (acknowledged ? onFetch(kind) : setConfirm(kind));

  if (!selected) return <EmptyState title={m.inspectTitle} description={m.inspectBody} />;
  const dlq = isDeadLetterQueue(selected.name);
  return (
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
        <Button variant="primary" onClick={() => ask('peek')} isLoading={fetching === 'peek'} disabled={!detail || fetching === 'receive' || !allowed.peek || !!receiveDenied} title={receiveDenied ?? m.peekTooltip}>
          {fetching === 'peek' ? m.peeking : m.peek}
        </Button>
        <Button onClick={() => ask('receive')} isLoading={fetching === 'receive'} disabled={!detail || fetching === 'peek' || !allowed.receive || !!receiveDenied} title={receiveDenied ?? m.receiveTooltip}>
          {fetching === 'receive' ? m.receiving : m.receive}
        </Button>
        <NumberField label={m.max} value={settings.max} onChange={(max) => setSettings((s) => ({ ...s, max }))} />
        <NumberField label={m.visibility} value={settings.visibility} suffix="s" onChange={(visibility) => setSettings((s) => ({ ...s, visibility }))} />
        <NumberField label={m.wait} value={settings.wait} suffix="s" onChange={(wait) => setSettings((s) => ({ ...s, wait }))} />
        <span className="sqs__note">{acknowledged ? m.acknowledged : m.appliesToReceive}</span>
      </div>
      {confirm && (
        <ConfirmStrip label={m.confirmTitle} confirmLabel={confirm === 'peek' ? m.peek : m.receiveMessages} onCancel={() => setConfirm(null)} onConfirm={() => onFetch(confirm)}>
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
          <Button variant="ghost" onClick={fetch.clearMessages}>
            {m.clear}
          </Button>
        </div>
        {shownMessages.length === 0 ? (
          <EmptyState
            title={messages.length > 0 ? m.noSearchMatch : fetchedOnce ? m.noneReturned : m.noneFetched}
            description={messages.length > 0 ? m.searchHint : m.fewerHint}
          />
        ) : (
          <MessagesTable messages={shownMessages} openMessage={openMessage} onOpen={setOpenMessage} />
        )}
      </section>
    </div>
  );
}

type Message = MessageFetch['messages'][number];

/** The received messages: one Tab stop, a row opens its message by click, Enter or Space. */
function MessagesTable({ messages, openMessage, onOpen }: { messages: readonly Message[]; openMessage: Message | null; onOpen: (msg: Message) => void }) {
  const keys = useRowKeys({ count: messages.length, label: m.fetched, selected: openMessage ? messages.indexOf(openMessage) : -1, onOpen: (i) => onOpen(messages[i]) });
  return (
    <table className="sqs__table" {...keys.tableProps}>
      <thead>
        <tr><th>{m.body}</th><th>{m.sent}</th><th>{m.receives}</th></tr>
      </thead>
      <tbody>
        {messages.map((msg, i) => {
          const sent = sentTime(msg);
          const receives = receiveCount(msg);
          return (
            <tr key={`${msg.id}-${i}`} aria-selected={openMessage === msg} {...keys.rowProps(i)} data-message={msg.id}>
              <td><span className="sqs__tag">{bodyKind(msg.body)}</span> {bodyPreview(msg.body)}</td>
              <td>{sent !== null ? formatDateTime(sent) : '—'}</td>
              <td className={receives !== null && receives > 1 ? 'sqs__warn' : undefined}>{receives ?? '—'}</td>
            </tr>
          );
        })}
      </tbody>
    </table>
  );
}

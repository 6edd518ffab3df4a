import { Download } from 'lucide-react';
import { useEffect, useMemo, useRef, useState } from 'react';
import { messageId } from '../../components/tunnel/kafkaMessages';
import { DataTable } from '../../components/table';
import { Button, EmptyState, IconButton, LoadingLine, Notice, StatusChip } from '../../kit';
import { writeSetting } from '../../lib/storage';
import { emptyForm, LIMITS_KEY, messageColumns, rateText, readLimits, type KafkaLimits, type ReadForm } from './kafkaModel';
import { LimitsPanel } from './LimitsPanel';
import { MessageDetails } from './MessageDetails';
import { m } from './messages';
import { ReadFormFields } from './ReadFormFields';
import { useKafkaTopics } from './useKafkaTopics';
import { useMessageReads, useReadNotices } from './useMessageReads';

// Bounded reads of a topic's messages with filters, paging and a live tail: the form and the
// limits here, the topics in useKafkaTopics, the reads and the tail in useMessageReads.
export function MessagesView({ tunnelId, active, browse }: { tunnelId: string; active: boolean; browse: { topic: string; nonce: number } | null }) {
  const [limits, setLimits] = useState<KafkaLimits>(readLimits);
  const [form, setForm] = useState<ReadForm>(() => emptyForm(readLimits()));
  const notices = useReadNotices();
  const { error, info, warning } = notices;
  const { topics, topicsLoading, internal, setInternal } = useKafkaTopics({ tunnelId, active, onError: notices.setError });
  const topicRow = topics?.find((t) => t.name === form.topic) ?? null;
  const { messages, readState, reading, route, selected, setSelected, shownTopic, tail, tailing, tailRows, dropped, skipped, rate, rows, read, startTail, stopTail, pause, exportLoaded } = useMessageReads({ tunnelId, active, form, topicPartitions: topicRow?.partitions ?? null, limits, notices });
  const set = (patch: Partial<ReadForm>) => setForm((f) => ({ ...f, ...patch }));

  const handled = useRef<number | null>(null);
  useEffect(() => {
    if (!browse || handled.current === browse.nonce) return;
    handled.current = browse.nonce;
    set({ topic: browse.topic, partitions: '' });
    if (browse.topic.startsWith('__')) setInternal(true);
  }, [browse]);

  const saveLimits = (l: KafkaLimits) => {
    setLimits(l);
    writeSetting(LIMITS_KEY, JSON.stringify(l));
    set({ limit: String(l.limit), isolation: l.isolation });
  };

  const columns = useMemo(() => messageColumns(), []);
  const selectedIndex = selected ? rows.findIndex((r) => messageId(r) === messageId(selected)) : -1;
  const onEnter = (e: React.KeyboardEvent) => e.key === 'Enter' && void read(false);
  const showMore = !!readState && !readState.reachedEnd && !readState.capped && !tailing;

  let empty;
  if (tailing) empty = <EmptyState title={m.waitingTitle} description={m.waitingBody} />;
  else if (reading) empty = <LoadingLine label={m.readingMessages} />;
  else if (readState) empty = <EmptyState title={m.noneFoundTitle} description={readState.budgetExhausted ? m.budgetBody : m.nothingMatched} />;
  else empty = <EmptyState title={m.beforeTitle} description={m.beforeBody} />;

  return (
    <div className="msk__split">
      <div className="msk__messages">
        <ReadFormFields form={form} set={set} topics={topics} topicRow={topicRow} topicsLoading={topicsLoading} internal={internal} onInternal={setInternal} tailing={tailing} onEnter={onEnter} />
        <div className="msk__actions">
          <LimitsPanel limits={limits} onSave={saveLimits} />
          {tail === 'off' ? (
            <Button title={m.tailStartTitle} onClick={() => void startTail()}>{m.tailStart}</Button>
          ) : (
            <>
              <Button disabled={tail === 'starting'} onClick={() => pause(tail === 'live')}>{tail === 'paused' ? m.resume : m.pause}</Button>
              <Button onClick={stopTail}>{m.stop}</Button>
            </>
          )}
          <Button variant="primary" isLoading={reading && !readState} onClick={() => void read(false)}>{m.read}</Button>
        </div>
        {error && <Notice>{error}</Notice>}
        {warning && <Notice tone="warning">{warning}</Notice>}
        {info && <Notice tone="info">{info}</Notice>}
        <div className="msk__table-wrap">
          {rows.length === 0 ? (
            empty
          ) : (
            <DataTable
              label={m.messagesTable}
              rows={rows}
              columns={columns}
              valueViewer={false}
              csvExport={false}
              rowKey={messageId}
              selectedRow={selectedIndex}
              rowProps={(msg) => ({ 'data-message': messageId(msg), onClick: () => setSelected(msg) })}
              toolbarEnd={<IconButton label={m.exportJsonLines} icon={<Download size={14} />} onClick={() => void exportLoaded()} />}
            />
          )}
        </div>
        {showMore && (
          <div className="msk__more">
            <Button isLoading={reading} disabled={reading} onClick={() => void read(true)}>{readState!.direction === 'older' ? m.loadOlder : m.loadNewer}</Button>
          </div>
        )}
        <div className="status-bar" role="status">
          {tail === 'live' && <StatusChip tone="success">{m.live}</StatusChip>}
          {tail === 'paused' && <StatusChip>{m.paused}</StatusChip>}
          <span>{tailing ? m.inBuffer(tailRows.length, limits.tailBuffer) : readState ? m.showing(messages.length, readState.scanned) : m.nothingRead}</span>
          {tailing && <span>{m.rate(rateText(rate))}</span>}
          {dropped > 0 && <span title={m.droppedTitle}>{m.dropped(dropped)}</span>}
          {skipped > 0 && <span title={m.skippedTitle}>{m.skipped(skipped)}</span>}
          {route && <span className="msk__route" title={m.routeTitle}>{route}</span>}
          {readState?.budgetExhausted && <span>{m.budgetReached}</span>}
          {readState?.reachedEnd && <span>{readState.direction === 'older' ? m.reachedStart : m.reachedEnd}</span>}
          {readState?.capped && <span>{m.memoryCap(messages.length)}</span>}
        </div>
      </div>
      {selected && <MessageDetails key={messageId(selected)} tunnelId={tunnelId} topic={shownTopic} message={selected} onClose={() => setSelected(null)} />}
    </div>
  );
}

import { RefreshCw } from 'lucide-react';
import { EmptyState, IconButton, ListHint, LoadingLine, Notice, ResourcePane, ScopeLine, SearchField, StatusChip, VirtualList } from '../../kit';
import { formatCount } from '../../lib/format';
import { m } from './messages';
import { isDeadLetterQueue, isFifoQueue, type QueueRow } from './sqsModel';
import type { SqsQueues } from './useSqsQueues';

// The queues of the scope on the left, each with its kind and the messages waiting in it.

const queueKey = (q: QueueRow) => q.url;

function QueueChips({ name }: { name: string }) {
  if (isDeadLetterQueue(name)) return <StatusChip tone="warning">{m.dlq}</StatusChip>;
  if (isFifoQueue(name)) return <StatusChip tone="info">{m.fifo}</StatusChip>;
  return null;
}

export function QueueListPane({ profile, queues: q }: { profile: string; queues: SqsQueues }) {
  const { list, queues, shown, listLoading, listError, depths, selected, select } = q;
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

  return (
    <div className="sqs__list">
      <ResourcePane
        title={m.paneTitle}
        label={m.paneLabel}
        actions={<IconButton label={m.refreshQueues} icon={<RefreshCw size={14} />} busy={listLoading} onClick={() => void q.loadList(true)} disabled={!profile} />}
        search={<SearchField label={m.filter} value={q.filter} onChange={q.setFilter} />}
        scope={profile ? <ScopeLine profile={profile} region={q.answeredRegion} count={queues?.length} /> : undefined}
      >
        {list?.note && queues && queues.length > 0 && <Notice tone="warning">{list.note}</Notice>}
        {listBody}
      </ResourcePane>
    </div>
  );
}

import { useState } from 'react';
import { CodeView } from '../../components/code/CodeView';
import { Button, ListHint, Notice, StatusChip } from '../../kit';
import { writeClipboard } from '../../lib/clipboard';
import { formatDateTime } from '../../lib/format';
import { m } from './messages';
import { attributeValueText, bodyDocument, bodyKind, receiveCount, sentTime, type SqsMessage } from './sqsModel';

// The opened message beside the queue: its body, its own attributes and the ones SQS keeps.

type DetailTab = 'body' | 'attributes' | 'system';

export function MessageDetails({ message, onHide }: { message: SqsMessage; onHide: () => void }) {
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

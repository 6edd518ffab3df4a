import { useState } from 'react';
import { errorText } from '../../commands/errorText';
import { CodeView } from '../../components/code/CodeView';
import { ResizablePanel } from '../../components/ResizablePanel';
import { formatTimestamp, valueExport, type KafkaMessage, type ValuePreview } from '../../components/tunnel/kafkaMessages';
import { Button, DetailGrid, Notice } from '../../kit';
import { writeClipboard } from '../../lib/clipboard';
import { formatBytes } from '../../lib/format';
import { kafka } from './commands';
import { headerLabels, headerValueText, previewWarning } from './kafkaModel';
import { m } from './messages';

function CopyText({ label, text }: { label: string; text: string }) {
  const [copied, setCopied] = useState(false);
  return (
    <Button
      variant="ghost"
      onClick={() =>
        void writeClipboard(text).then(() => {
          setCopied(true);
          setTimeout(() => setCopied(false), 1500);
        })
      }
    >
      {copied ? m.copied : label}
    </Button>
  );
}

function PartView({ title, preview, base, copyLabel, id }: { title: string; preview: ValuePreview; base: string; copyLabel: string; id: string }) {
  const shown = valueExport(preview, base);
  return (
    <section className="msk__part" aria-label={title}>
      <div className="msk__toolbar">
        <h4>{title}</h4>
        <span className="spacer" />
        <CopyText label={copyLabel} text={shown.text} />
      </div>
      <CodeView value={shown.text} label={shown.fileName} fileName={shown.fileName} documentId={id} language={shown.fileName.endsWith('.json') ? 'json' : undefined} readOnly wrap style={{ height: Math.min(240, Math.max(44, shown.text.split('\n').length * 19 + 12, Math.ceil(shown.text.length / 60) * 19 + 12)) }} />
    </section>
  );
}

// One message in full: details, key, value and headers, and loading what the preview cut.
export function MessageDetails({ tunnelId, topic, message, onClose }: { tunnelId: string; topic: string; message: KafkaMessage; onClose: () => void }) {
  const [full, setFull] = useState<KafkaMessage | null>(null);
  const [loading, setLoading] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const shown = full ?? message;
  const warning = full ? null : previewWarning(message);
  const labels = headerLabels(shown.headers);
  const size = shown.sizeBytes ?? 0;
  const loadFull = async () => {
    setLoading(true);
    setError(null);
    try {
      setFull((await kafka.readMessage(tunnelId, topic, message.partition, message.offset)) as KafkaMessage);
    } catch (e) {
      setError(errorText(e, m.loadFullFailed));
    } finally {
      setLoading(false);
    }
  };
  const id = `${topic}:${shown.partition}:${shown.offset}:${full ? 'full' : 'preview'}`;
  return (
    <ResizablePanel storageKey="calderix.kafka.messagePaneWidth" defaultWidth={480} label={m.message}>
      <aside className="msk__pane" aria-label={m.message}>
        <div className="msk__toolbar">
          <strong title={m.messageTitle(topic, shown.partition, shown.offset)}>{m.message}</strong>
          <span className="spacer" />
          <CopyText label={m.copyMessage} text={JSON.stringify(shown, null, 2)} />
          <Button variant="ghost" onClick={onClose}>{m.closeMessage}</Button>
        </div>
        <h4>{m.details}</h4>
        <DetailGrid
          columns={2}
          items={[
            { label: m.topic, value: topic, mono: true },
            { label: m.partition, value: String(shown.partition) },
            { label: m.offset, value: String(shown.offset) },
            { label: shown.timestampType === 'logAppend' ? m.timestampLogAppend : m.timestampCreate, value: formatTimestamp(shown.timestamp) },
            { label: m.size, value: m.sizeText(formatBytes(size), size) },
            { label: m.valueEncoding, value: shown.value.encoding === 'null' ? m.tombstone : shown.value.encoding },
          ]}
        />
        {warning && (
          <Notice tone="warning">
            {warning}{' '}
            <Button title={m.loadFullTitle} isLoading={loading} onClick={() => void loadFull()}>{m.loadFull}</Button>
          </Notice>
        )}
        {error && <Notice>{error}</Notice>}
        <PartView title={m.key} preview={shown.key} base="key" copyLabel={m.copyKey} id={`${id}:key`} />
        <PartView title={m.value} preview={shown.value} base="value" copyLabel={m.copyValue} id={`${id}:value`} />
        <h4>{m.headers(shown.headers.length)}</h4>
        {shown.headers.length === 0 ? (
          <p className="msk__note">{m.noHeaders}</p>
        ) : (
          <dl className="msk__pairs">
            {shown.headers.map((h, i) => (
              <div key={i}>
                <dt>{labels[i]}</dt>
                <dd className="mono">{headerValueText(h.value)}</dd>
              </div>
            ))}
          </dl>
        )}
      </aside>
    </ResizablePanel>
  );
}

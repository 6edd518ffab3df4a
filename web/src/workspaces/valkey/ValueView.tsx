import { useMemo } from 'react';
import { CodeView } from '../../components/code/CodeView';
import { valueExport } from '../../components/tunnel/kafkaMessages';
import { base64ToBytes } from '../../previews/base64';
import { BytesPreview } from '../../previews/BytesPreview';
import { sniffBytes } from '../../previews/sniff';
import { keysMessages as k } from './keysMessages';
import type { Preview } from './keysModel';

// A value read from the cache: bytes the sniffing recognises in the byte preview, anything else
// as text (JSON pretty-printed) in a read-only, wrapping code view.

export function ValueView({ preview, name }: { preview: Preview; name: string }) {
  const bytes = useMemo(() => (preview.encoding === 'base64' ? base64ToBytes(preview.text) : null), [preview]);
  if (bytes) {
    const complete = !preview.truncated;
    return <BytesPreview data={bytes} name={name} documentId={`valkey:${name}`} sniff={sniffBytes(bytes, complete)} complete={complete} size={preview.size} />;
  }
  const exported = valueExport({ encoding: preview.encoding === 'text' ? 'utf8' : preview.encoding, text: preview.text, size: preview.size, truncated: preview.truncated }, name);
  return <CodeView className="valkey__value" value={exported.text} label={k.valueOf(name)} documentId={exported.fileName} language={exported.fileName.endsWith('.json') ? 'json' : undefined} readOnly wrap />;
}

import { ChevronDown } from 'lucide-react';
import { useEffect, useMemo, useState } from 'react';
import * as RD from '@radix-ui/react-dropdown-menu';
import { invoke } from '../bridge';
import { errorText } from '../commands/errorText';
import { Button, Notice, SegmentedControl, Toolbar } from '../kit';
import { formatBytes } from '../lib/format';
import { base64ToBytes, bytesToBase64 } from './base64';
import { hexDump } from './hexDump';
import { COMPRESSION_FORMATS, formatName, previewMessages as m } from './messages';
import { sniffBytes, type SniffKind, type SniffResult } from './sniff';
import { TextPreview } from './TextPreview';

interface Decompressed {
  format: string;
  base64: string;
  complete: boolean;
  note?: string;
}

type State =
  | { kind: 'idle' }
  | { kind: 'busy'; format: string }
  | { kind: 'done'; result: Decompressed; bytes: Uint8Array }
  | { kind: 'failed'; format: string; error: string };

export function statusLine(size: number, complete: boolean, read: number): string {
  return complete ? formatBytes(size) : m.firstOf(formatBytes(read), formatBytes(size));
}

const MODES: { value: SniffKind; label: string }[] = [
  { value: 'text', label: 'Text' },
  { value: 'json', label: 'JSON' },
  { value: 'image', label: 'Image' },
  { value: 'pdf', label: 'PDF' },
  { value: 'hex', label: 'Hex' },
];

export function BytesPreview({ data, name, documentId, sniff, complete, size, onOpenS3Uri }: {
  data: Uint8Array;
  name: string;
  documentId: string;
  sniff: SniffResult;
  complete: boolean;
  size: number;
  onOpenS3Uri?: (uri: string) => void;
}) {
  const [state, setState] = useState<State>({ kind: 'idle' });
  const [showCompressed, setShowCompressed] = useState(false);

  const decompress = async (format: string, bytes = data) => {
    setState({ kind: 'busy', format });
    try {
      const result = await invoke<Decompressed>('decompress_bytes', { data: bytesToBase64(bytes), format });
      setState({ kind: 'done', result, bytes: base64ToBytes(result.base64) });
    } catch (error) {
      setState({ kind: 'failed', format, error: errorText(error, m.decompressFailed) });
    }
  };

  useEffect(() => {
    setShowCompressed(false);
    if (sniff.compression) void decompress(sniff.compression, data);
    else setState({ kind: 'idle' });
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [documentId, data]);

  const shown = useMemo(() => {
    if (state.kind === 'done' && !showCompressed) {
      return { bytes: state.bytes, sniff: sniffBytes(state.bytes, state.result.complete), complete: state.result.complete, size: state.bytes.length };
    }
    return { bytes: data, sniff, complete, size };
  }, [state, showCompressed, data, sniff, complete, size]);

  const [mode, setMode] = useState<SniffKind>(shown.sniff.as);
  useEffect(() => setMode(shown.sniff.as), [documentId, shown.sniff.as]);

  const decompressed = state.kind === 'done' && !showCompressed;
  const sizeText = statusLine(shown.size, shown.complete, shown.bytes.length);
  const status = decompressed ? m.decompressedFrom(formatName(state.result.format), shown.sniff.label, sizeText) : m.detected(shown.sniff.label, sizeText);
  const text = useMemo(() => (mode === 'text' || mode === 'json' ? new TextDecoder('utf-8').decode(shown.bytes) : ''), [mode, shown.bytes]);
  const objectUrl = useMemo(
    () => (mode === 'image' || mode === 'pdf' ? URL.createObjectURL(new Blob([shown.bytes.slice()], { type: mode === 'pdf' ? 'application/pdf' : shown.sniff.mime ?? 'image/png' })) : null),
    [mode, shown.bytes, shown.sniff.mime],
  );
  useEffect(() => () => void (objectUrl && URL.revokeObjectURL(objectUrl)), [objectUrl]);
  const [imageFailed, setImageFailed] = useState(false);
  useEffect(() => setImageFailed(false), [objectUrl]);

  let body;
  if (mode === 'text' || mode === 'json') {
    body = <TextPreview content={text} fileName={name} fileType={mode === 'json' ? 'json' : undefined} documentId={`${documentId}:${decompressed ? state.result.format : 'raw'}:${mode}`} onOpenS3Uri={onOpenS3Uri} />;
  } else if (mode === 'image') {
    body = imageFailed ? <Notice tone="warning">{m.notImage}</Notice> : <div style={{ display: 'grid', placeItems: 'center', padding: 16 }}><img src={objectUrl ?? ''} alt={name} onError={() => setImageFailed(true)} style={{ maxWidth: '100%' }} /></div>;
  } else if (mode === 'pdf') {
    body = <embed src={objectUrl ?? ''} type="application/pdf" style={{ width: '100%', height: '100%' }} />;
  } else {
    const dump = hexDump(shown.bytes);
    body = (
      <div style={{ overflow: 'auto', height: '100%', padding: 10 }}>
        {dump.truncated && <p className="tone-muted" style={{ margin: '0 0 6px' }}>{m.hexTruncated}</p>}
        <pre className="mono" style={{ margin: 0, fontSize: 12 }}>{dump.text}</pre>
      </div>
    );
  }

  return (
    <div style={{ display: 'flex', flexDirection: 'column', height: '100%', minHeight: 0 }}>
      <Toolbar>
        <SegmentedControl
          label={m.openAs}
          value={mode}
          onChange={setMode}
          options={MODES.map((o) => ({ ...o, disabled: !shown.complete && (o.value === 'json' || o.value === 'image' || o.value === 'pdf') }))}
        />
        <span className="spacer" />
        {state.kind === 'done' && (
          <Button variant="ghost" onClick={() => setShowCompressed((s) => !s)}>{showCompressed ? m.showDecompressed : m.showCompressed}</Button>
        )}
        <RD.Root>
          <RD.Trigger asChild>
            <Button variant="ghost" disabled={state.kind === 'busy'} title={m.decompressTip}>
              {state.kind === 'busy' ? m.decompressing : m.decompressAs}
              <ChevronDown size={12} aria-hidden />
            </Button>
          </RD.Trigger>
          <RD.Portal>
            <RD.Content className="popover" align="end" sideOffset={6}>
              {COMPRESSION_FORMATS.map(([key, label]) => (
                <RD.Item key={key} className="menu-item" onSelect={() => void decompress(key)}>{label}</RD.Item>
              ))}
            </RD.Content>
          </RD.Portal>
        </RD.Root>
        <span className="tone-muted" style={{ fontSize: 'var(--text-meta)' }} title={shown.complete ? undefined : m.partialTip}>{status}</span>
      </Toolbar>
      {state.kind === 'failed' && <Notice tone="warning">{`${formatName(state.format)}: ${state.error}`}</Notice>}
      {state.kind === 'done' && state.result.note && <div className="info-line">{state.result.note}</div>}
      <div style={{ flex: 1, minHeight: 0 }}>{body}</div>
    </div>
  );
}

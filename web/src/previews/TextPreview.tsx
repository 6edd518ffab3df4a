import { Check, Copy } from 'lucide-react';
import { useEffect, useMemo, useState } from 'react';
import { CodeView } from '../components/code/CodeView';
import { Button, SegmentedControl, Toolbar } from '../kit';
import { writeClipboard } from '../lib/clipboard';
import { previewMessages as m } from './messages';
import { prettyJsonText } from './prettyJson';

export function TextPreview({ content, fileName, fileType, documentId, onOpenS3Uri }: {
  content: string;
  fileName: string;
  fileType?: string;
  documentId?: string;
  onOpenS3Uri?: (uri: string) => void;
}) {
  const svg = fileType === 'image' && fileName.toLowerCase().endsWith('.svg');
  const [mode, setMode] = useState<'preview' | 'code'>('preview');
  const [wrap, setWrap] = useState(true);
  const [copied, setCopied] = useState(false);
  const [error, setError] = useState<string | null>(null);
  useEffect(() => {
    setMode('preview');
    setWrap(true);
  }, [documentId, fileName]);
  const text = useMemo(() => prettyJsonText(content, fileName, fileType), [content, fileName, fileType]);
  const svgUrl = useMemo(() => (svg ? URL.createObjectURL(new Blob([content], { type: 'image/svg+xml' })) : null), [svg, content]);
  useEffect(() => () => void (svgUrl && URL.revokeObjectURL(svgUrl)), [svgUrl]);

  const copy = async () => {
    try {
      await writeClipboard(content);
      setError(null);
      setCopied(true);
      setTimeout(() => setCopied(false), 2000);
    } catch {
      setError(m.copyFailed);
    }
  };

  return (
    <div style={{ display: 'flex', flexDirection: 'column', height: '100%', minHeight: 0 }}>
      <Toolbar>
        {svg && <SegmentedControl label={m.preview} value={mode} onChange={setMode} options={[{ value: 'preview', label: m.preview }, { value: 'code', label: m.code }]} />}
        <span className="spacer" />
        <Button variant="ghost" pressed={wrap} onClick={() => setWrap((w) => !w)}>{m.wrap}</Button>
        <Button variant="ghost" onClick={() => void copy()}>
          {copied ? <Check size={13} aria-hidden /> : <Copy size={13} aria-hidden />}
          {copied ? m.contentCopied : m.copyContent}
        </Button>
      </Toolbar>
      {error && <div className="notice notice--error" role="alert">{error}</div>}
      <div style={{ flex: 1, minHeight: 0 }}>
        {svg && mode === 'preview' && svgUrl ? (
          <div style={{ display: 'grid', placeItems: 'center', height: '100%', padding: 16 }}>
            <img src={svgUrl} alt={m.previewLabel(fileName)} style={{ maxWidth: '100%', maxHeight: '100%' }} />
          </div>
        ) : (
          <CodeView value={text} fileName={fileName} language={fileType === 'json' ? 'json' : undefined} readOnly wrap={wrap} label={m.previewLabel(fileName)} documentId={`${documentId ?? fileName}:${wrap}`} onOpenS3Uri={onOpenS3Uri} style={{ height: '100%' }} />
        )}
      </div>
    </div>
  );
}

import { ArrowLeft, Download, Info, Maximize2, Minimize2, X } from 'lucide-react';
import { useEffect, useLayoutEffect, useRef, useState } from 'react';
import { errorText } from '../../commands/errorText';
import { Button, EmptyState, focusLost, IconButton, LoadingLine } from '../../kit';
import { formatDateTime, formatSize } from '../../lib/format';
import { visibleSegment, visibleText } from '../../lib/visibleText';
import { BytesPreview } from '../../previews/BytesPreview';
import { TextPreview } from '../../previews/TextPreview';
import { decodeStrictUtf8, sniffBytes, type SniffResult } from '../../previews/sniff';
import { s3, type Where } from './commands';
import { m } from './messages';
import { mediaTypeOf, previewPlan, splitPreview, type Compression, type S3Object } from './s3Model';
import { ParquetView } from './ParquetView';
import { VisibleText } from '../../lib/VisibleText';
import { useStateFor } from '../../lib/useStateFor';

interface Preview {
  key: string;
  url?: string;
  content?: string;
  bytes?: Uint8Array;
  sniff?: SniffResult;
  complete: boolean;
  compression: Compression;
}

async function loadPreview(where: Where, object: S3Object): Promise<Preview> {
  const plan = previewPlan(object);
  if (plan.how === 'parquet') return { key: object.key, complete: true, compression: 'none' };
  const { compression, bytes } = splitPreview(await s3.getFilePreview(where, object.key, plan.maxBytes));
  const base = { key: object.key, compression, complete: true };
  if (plan.how === 'media') {
    const url = URL.createObjectURL(new Blob([bytes.slice()], { type: mediaTypeOf(object.name) }));
    const svg = object.name.toLowerCase().endsWith('.svg');
    const content = svg ? decodeStrictUtf8(bytes, true) ?? undefined : undefined;
    return { ...base, url, content };
  }
  if (plan.how === 'text') {
    const content = decodeStrictUtf8(bytes, true);
    if (content === null) throw new Error('The file is not valid UTF-8 text.');
    return { ...base, content };
  }
  return { ...base, bytes, complete: plan.complete, sniff: sniffBytes(bytes, plan.complete) };
}

/** The gallery's viewer while no file of the listing is selected. */
export function EmptyViewer() {
  return (
    <section className="s3-viewer" aria-label={m.preview}>
      <header className="s3-viewer__head">
        <h2 className="s3-viewer__name">{m.preview}</h2>
      </header>
      <div className="s3-viewer__main">
        <div className="s3-viewer__body">
          <EmptyState title={m.selectFile} />
        </div>
      </div>
    </section>
  );
}

/** The viewer of one object: its preview, a status line and, on request, its details. */
export function ObjectViewer({ where, accountName, object, mode = 'max', focusOnShow = 'first', onClose, onOpenS3Uri, onDownload, onMode }: {
  where: Where;
  /** The account's name, shown with the bucket in a maximised viewer on wide windows. */
  accountName?: string;
  object: S3Object;
  /** Maximised over the workspace, or beside the file list. */
  mode?: 'max' | 'gallery';
  /**
   * What takes the focus as the viewer comes on screen, when what had it went with the view
   * before: its first control (opened from the list), or its mode button (after a switch of mode).
   */
  focusOnShow?: 'first' | 'mode';
  onClose: () => void;
  onOpenS3Uri?: (uri: string) => void;
  onDownload?: () => void;
  onMode?: (mode: 'max' | 'gallery') => void;
}) {
  // Kept with the object they were read for, so that nothing of the last file is drawn under
  // this one's name (a text preview of it would build an editor of the wrong text).
  const readFor = `${where.profile}\n${where.bucket}\n${object.key}\n${object.size}`;
  // The preview, or why it failed: the back end's sentence, '' when it gave none.
  const [read, setRead] = useStateFor<{ preview?: Preview; failed?: string }>(readFor);
  const [retry, setRetry] = useState(0);
  const [details, setDetails] = useState(false);
  const [opened, setOpened] = useStateFor<{ schema: { name: string; dataType: string }[]; compression: string }>(readFor);
  const isParquet = object.type === 'parquet';
  const preview = read?.preview ?? null;
  const failed = read?.failed ?? null;
  const schema = opened?.schema ?? null;
  const parquetCompression = opened?.compression ?? null;

  useEffect(() => {
    let live = true;
    let url: string | undefined;
    setRead(null);
    setOpened(null);
    if (isParquet) return;
    loadPreview(where, object).then(
      (p) => {
        url = p.url;
        if (live) setRead({ preview: p });
        else if (url) URL.revokeObjectURL(url);
      },
      (error) => {
        if (!live) return;
        console.error(m.previewLog, errorText(error, ''));
        setRead({ failed: errorText(error, '') });
      },
    );
    return () => {
      live = false;
      if (url) URL.revokeObjectURL(url);
    };
  }, [where.profile, where.bucket, object.key, object.size, retry, isParquet]);

  const head = useRef<HTMLElement>(null);
  useLayoutEffect(() => {
    if (!focusLost()) return;
    const buttons = [...(head.current?.querySelectorAll<HTMLElement>('button') ?? [])];
    const modeLabel = mode === 'max' ? m.restoreViewer : m.maximize;
    const modeButton = focusOnShow === 'mode' ? buttons.find((b) => b.getAttribute('aria-label') === modeLabel) : undefined;
    (modeButton ?? buttons[0])?.focus();
    // Only as the viewer comes on screen.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, []);

  const uri = `s3://${where.bucket}/${object.key}`;
  const shownName = visibleSegment(object.name);
  let body;
  if (isParquet)
    // One view per object, so that nothing of the last file's table is drawn under this one's name.
    body = (
      <ParquetView
        key={`${where.profile}\n${where.bucket}\n${object.key}`}
        where={where}
        objectKey={object.key}
        size={object.size}
        onDownload={onDownload}
        onOpened={(columns, compression) => setOpened({ schema: columns, compression })}
      />
    );
  else if (failed !== null)
    body = <EmptyState title={failed || m.couldNotLoad} description={m.couldNotLoadBody} action={<Button onClick={() => setRetry((r) => r + 1)}>{m.retryPreview}</Button>} />;
  else if (!preview) body = <LoadingLine label={m.loadingFile} />;
  else if (preview.content !== undefined) body = <TextPreview content={preview.content} fileName={object.name} fileType={object.type} documentId={uri} onOpenS3Uri={onOpenS3Uri} />;
  else if (preview.url && object.type === 'image') body = <img className="s3-viewer__image" src={preview.url} alt={shownName} />;
  else if (preview.url) body = <iframe className="s3-viewer__pdf" src={preview.url} title={shownName} />;
  else if (preview.bytes && preview.sniff)
    body = <BytesPreview data={preview.bytes} name={object.name} documentId={uri} sniff={preview.sniff} complete={preview.complete} size={object.size} onOpenS3Uri={onOpenS3Uri} />;
  else body = <EmptyState title={m.unavailable} description={m.unavailableBody} />;

  const compression = isParquet ? parquetCompression : preview?.compression;
  return (
    <section className="s3-viewer" aria-label={m.fileLabel(shownName)}>
      <header className="s3-viewer__head" ref={head}>
        {mode === 'max' && <IconButton label={m.backToList} icon={<ArrowLeft size={14} />} onClick={onClose} />}
        <h2 className="s3-viewer__name" title={visibleText(object.key)}><VisibleText text={object.name} segment /></h2>
        {mode === 'max' && accountName && <span className="s3-viewer__account">{m.accountLine(accountName, where.bucket)}</span>}
        {onDownload && <IconButton label={m.downloadFile} icon={<Download size={14} />} onClick={onDownload} />}
        <Button aria-pressed={details} onClick={() => setDetails((d) => !d)}><Info size={14} aria-hidden /> {details ? m.hideDetails : m.showDetails}</Button>
        {onMode && (mode === 'max' ? <IconButton label={m.restoreViewer} icon={<Minimize2 size={14} />} onClick={() => onMode('gallery')} /> : <IconButton label={m.maximize} icon={<Maximize2 size={14} />} onClick={() => onMode('max')} />)}
        {mode === 'max' && <IconButton label={m.closeFile} icon={<X size={14} />} onClick={onClose} />}
      </header>
      <div className="s3-viewer__main">
        <div className="s3-viewer__body">{body}</div>
        {details && (
          <aside className="s3-viewer__details" aria-label={m.details}>
            <h3>{m.object}</h3>
            <dl>
              <dt>{m.detailName}</dt><dd><VisibleText text={object.name} segment /></dd>
              <dt>{m.detailSize}</dt><dd>{formatSize(object.size)}</dd>
              <dt>{m.detailModified}</dt><dd>{formatDateTime(object.lastModified || null)}</dd>
              <dt>{m.detailType}</dt><dd>{object.type}</dd>
              {compression && (<><dt>{m.detailCompression}</dt><dd>{compression}</dd></>)}
              <dt>{m.detailUri}</dt><dd className="s3-viewer__uri"><VisibleText text={uri} /></dd>
            </dl>
            {schema && (
              <>
                <h3>{m.schema}</h3>
                <ul className="s3-viewer__schema">{schema.map((c) => <li key={c.name}><span>{c.name}</span> <code>{c.dataType}</code></li>)}</ul>
              </>
            )}
          </aside>
        )}
      </div>
      <footer className="s3-viewer__status">
        <span><VisibleText text={uri} /></span>
        <span>{m.statusLine(formatSize(object.size), object.type)}</span>
      </footer>
    </section>
  );
}

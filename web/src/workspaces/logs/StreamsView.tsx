import { ArrowLeft, Radio } from 'lucide-react';
import { formatDateTimeSeconds } from '../../lib/format';
import { useEffect, useState } from 'react';
import { errorText } from '../../commands/errorText';
import { LogLine } from '../../components/log/LogLine';
import { Banner, Button, EmptyState, LoadingLine, Notice, VirtualList } from '../../kit';
import { useLatestRequest } from '../../lib/useLatestRequest';
import { logs } from './commands';
import { m } from './messages';
import { firstRead, newerRead, olderLimit, olderRead, STREAM_PAGE, type StreamPage, type StreamReading } from './streamReader';

// The Streams view of the open group: its streams, latest activity first or by name under a
// prefix, and the reader of one stream.

const streamKey = (s: { name: string }) => s.name;

interface StreamInfo {
  name: string;
  lastEventTime: number | null;
}

function lastEventText(ms: number): string {
  return formatDateTimeSeconds(ms);
}

export function StreamsView({ profile, region, group, active, request, onTail }: {
  profile: string;
  region: string;
  group: string;
  active: boolean;
  /** A stream asked for from outside (an open request), read at once. */
  request: { name: string; nonce: number } | null;
  onTail: (stream: string) => void;
}) {
  const [input, setInput] = useState('');
  const [prefix, setPrefix] = useState('');
  const [streams, setStreams] = useState<StreamInfo[] | null>(null);
  const [token, setToken] = useState<string | null>(null);
  const [error, setError] = useState<string | null>(null);
  const [loading, setLoading] = useState(false);
  const [started, setStarted] = useState(false);
  const [reading, setReading] = useState<string | null>(null);
  const requests = useLatestRequest();

  const load = async (wanted: string, more: boolean) => {
    const latest = requests.begin();
    setLoading(true);
    if (!more) {
      setStreams(null);
      setToken(null);
    }
    setError(null);
    try {
      const page = (await logs.listStreams(profile, region, group, wanted, more ? token : null)) as { streams: StreamInfo[]; nextToken: string | null };
      if (!latest()) return;
      setStreams((old) => (more && old ? [...old, ...page.streams] : page.streams));
      setToken(page.nextToken);
    } catch (e) {
      if (latest()) setError(errorText(e, m.streamsFailed));
    } finally {
      if (latest()) setLoading(false);
    }
  };

  // The list loads the first time the view is shown for this group.
  useEffect(() => {
    if (active && !started) {
      setStarted(true);
      void load(prefix, false);
    }
  }, [active, started]);

  useEffect(() => {
    if (request) setReading(request.name);
  }, [request?.nonce]);

  if (reading) {
    return <StreamReader key={reading} profile={profile} region={region} group={group} stream={reading} onBack={() => setReading(null)} onTail={() => onTail(reading)} />;
  }

  const find = () => {
    const p = input.trim();
    setPrefix(p);
    void load(p, false);
  };
  let body;
  if (error) body = <Notice>{error}</Notice>;
  else if (!streams) body = <LoadingLine label={m.streamsLoading} />;
  else if (streams.length === 0) body = prefix ? <EmptyState title={m.noPrefixStreams} description={m.noPrefixStreamsHint} /> : <EmptyState title={m.noStreams} description={m.noStreamsHint} />;
  else
    body = (
      <>
        <VirtualList
          items={streams}
          itemKey={streamKey}
          label={m.streamsLabel}
          rowHeight={44}
          role="list"
          className="logs__streams-list"
          itemClassName="logs__item logs__stream"
          onOpen={(s) => setReading(s.name)}
          itemProps={(s) => ({ 'data-stream': s.name })}
          renderItem={(s) => (
            <>
              <span className="logs__item-title mono">{s.name}</span>
              <span className="logs__item-sub">{s.lastEventTime ? lastEventText(s.lastEventTime) : m.noEventsYet}</span>
            </>
          )}
        />
        {token && <Button variant="ghost" onClick={() => void load(prefix, true)} disabled={loading}>{m.loadMoreStreams}</Button>}
      </>
    );
  return (
    <div className="logs__view" aria-busy={loading}>
      <form className="logs__form" onSubmit={(e) => { e.preventDefault(); find(); }}>
        <input className="input input--mono logs__pattern" aria-label={m.streamPrefixPlaceholder} placeholder={m.streamPrefixPlaceholder} value={input} onChange={(e) => setInput(e.target.value)} />
        <Button type="submit" isLoading={loading}>{m.find}</Button>
      </form>
      {body}
      {streams && streams.length > 0 && (
        <div className="status-bar logs__status">
          <span>{m.streamsStatus(streams.length, prefix)}</span>
        </div>
      )}
    </div>
  );
}

function StreamReader({ profile, region, group, stream, onBack, onTail }: {
  profile: string;
  region: string;
  group: string;
  stream: string;
  onBack: () => void;
  onTail: () => void;
}) {
  const [reading, setReading] = useState<StreamReading | null>(null);
  const [busy, setBusy] = useState<'first' | 'older' | 'newer' | null>('first');
  const [error, setError] = useState<string | null>(null);
  const [info, setInfo] = useState<string | null>(null);
  const requests = useLatestRequest();

  const read = async (kind: 'first' | 'older' | 'newer') => {
    const r = reading;
    const options =
      kind === 'first' ? { limit: STREAM_PAGE, nextToken: null, startFromHead: false }
      : kind === 'older' ? { limit: r ? olderLimit(r) : 0, nextToken: r?.backward ?? null, startFromHead: false }
      : { limit: STREAM_PAGE, nextToken: r?.forward ?? null, startFromHead: true };
    if (kind !== 'first' && (!r || !options.nextToken || options.limit <= 0)) return;
    const latest = requests.begin();
    setBusy(kind);
    setError(null);
    setInfo(null);
    try {
      const page = (await logs.readStream(profile, region, group, stream, options)) as StreamPage;
      if (!latest()) return;
      if (kind === 'first') setReading(firstRead(page));
      else if (kind === 'older') {
        const next = olderRead(r!, page);
        setReading(next);
        if (next.capped) setInfo(m.streamCapped);
      } else {
        const next = newerRead(r!, page);
        if (next) setReading(next);
        else setInfo(m.noNewerEvents);
      }
    } catch (e) {
      if (latest()) setError(errorText(e, kind === 'first' ? m.streamReadFailed : kind === 'older' ? m.olderFailed : m.newerFailed));
    } finally {
      if (latest()) setBusy(null);
    }
  };

  useEffect(() => {
    void read('first');
  }, []);

  const events = reading?.events ?? [];
  const days = events.length > 0 && new Date(events[0].timestamp).toDateString() !== new Date(events[events.length - 1].timestamp).toDateString();
  return (
    <div className="logs__view logs__reader" aria-busy={busy !== null}>
      <div className="logs__form" role="toolbar" aria-label={m.readerToolbar}>
        <Button variant="ghost" onClick={onBack}><ArrowLeft size={13} aria-hidden /> {m.backToStreams}</Button>
        <span className="logs__reader-name mono" title={stream}>{stream}</span>
        <span className="spacer" />
        <Button onClick={() => void read('newer')} disabled={busy !== null || !reading?.forward}>{m.loadNewer}</Button>
        <Button title={m.tailStreamHint} onClick={onTail}><Radio size={13} aria-hidden /> {m.tailStream}</Button>
      </div>
      {error && <Notice>{error}</Notice>}
      {info && <Banner>{info}</Banner>}
      {busy === 'first' && <LoadingLine label={m.readingStream} />}
      {reading && events.length === 0 && busy !== 'first' && <EmptyState title={m.emptyStream} description={m.emptyStreamHint} />}
      {events.length > 0 && (
        <div className="logs__lines" role="log" aria-label={m.streamEventsLabel}>
          {events.map((e, i) => <LogLine key={`${e.timestamp}-${e.ingestionTime ?? ''}-${i}`} timestamp={e.timestamp} message={e.message} showDate={days} />)}
        </div>
      )}
      {reading && events.length > 0 && (
        <div className="status-bar logs__status">
          <span>{m.readerStatus(events.length)}</span>
          <span className="spacer" />
          {reading.backward ? (
            <Button variant="ghost" onClick={() => void read('older')} disabled={busy !== null}>{m.loadOlder}</Button>
          ) : (
            <span>{m.startOfStream}</span>
          )}
        </div>
      )}
    </div>
  );
}

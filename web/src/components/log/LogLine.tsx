import { DEEP_NOTE, tooDeep } from '../../lib/jsonDepth';
import { formatMoment } from '../../lib/format';
import { visibleLines, visibleText } from '../../lib/visibleText';
import { useState } from 'react';
import { classifyLevel, cutLine, prettyJson, shownSize } from './logText';
import './log.css';
import { VisibleText } from '../../lib/VisibleText';

// One log event on screen: time, level, optional source and the text, cut at 16 KiB with
// "Show all", and a JSON view for messages that are JSON. Escape sequences, other control
// characters and bidirectional controls show as marks; markup shows as its text.

function timeText(ms: number, withDate: boolean): string {
  const time = formatMoment(ms, 'timeOfDay');
  return withDate ? `${formatMoment(ms, 'monthDay')} ${time}` : time;
}

export function LogLine({ timestamp, message, display, source, showSource = false, showDate = false }: {
  timestamp: number;
  message: string;
  display?: string;
  source?: string;
  showSource?: boolean;
  showDate?: boolean;
}) {
  const [all, setAll] = useState(false);
  const [json, setJson] = useState(false);
  const level = classifyLevel(message);
  const text = display ?? message;
  const shown = all ? { text, cut: false } : cutLine(text);
  const jsonLike = /^\s*[[{]/.test(message);
  const iso = new Date(timestamp).toISOString();
  return (
    <div className={`log-line${level === 'ERROR' ? ' log-line--error' : ''}`} data-level={level || undefined}>
      <span className="log-line__time" title={source ? `${iso} · ${visibleText(source)}` : iso}>{timeText(timestamp, showDate)}</span>
      <span className={`log-line__level log-line__level--${level.toLowerCase() || 'none'}`}>{level}</span>
      {showSource && <span className="log-line__source">{visibleText(source ?? '')}</span>}
      <span className="log-line__text">
        <VisibleText text={shown.text} lines />
        {(shown.cut || all) && (
          <button type="button" className="log-line__more" onClick={() => setAll(!all)}>
            {all ? 'Show less' : `Show all ${shownSize(text)}`}
          </button>
        )}
        {jsonLike && (
          <button type="button" className="log-line__more" aria-pressed={json} onClick={() => setJson(!json)}>
            {json ? 'Hide JSON' : 'JSON'}
          </button>
        )}
      </span>
      {json && tooDeep(message) && <div className="log-line__note">{DEEP_NOTE}</div>}
      {json && <pre className="log-line__json" aria-label="Log event as JSON">{visibleLines(prettyJson(message) ?? message)}</pre>}
    </div>
  );
}

import { visibleParts, visibleSegment } from './visibleText';

// Outside text on screen with each hidden character drawn as a small mark apart from the letters
// around it (class "text-mark"), so "invoice⟨RLO⟩fdp.exe" cannot be read as a name with brackets in
// it. Its text is the one `visibleText` gives but for the C0 controls, which read by name.

// In a mark the C0 controls read by their short names ("ESC", "BEL"): their control pictures are
// too small to read at the size of a mark.
const C0_NAMES = 'NUL SOH STX ETX EOT ENQ ACK BEL BS HT LF VT FF CR SO SI DLE DC1 DC2 DC3 DC4 NAK SYN ETB CAN EM SUB ESC FS GS RS US'.split(' ');

function markText(mark: string): string {
  const code = mark.charCodeAt(0);
  if (mark.length === 1 && code >= 0x2400 && code < 0x2420) return C0_NAMES[code - 0x2400];
  if (mark === '\u2421') return 'DEL';
  return mark;
}

export function VisibleText({ text, lines = false, segment = false }: {
  text: string;
  /** Keep line breaks and tabs (a log event, a description). */
  lines?: boolean;
  /** A path segment: one that is empty or only dots shows in quotes. */
  segment?: boolean;
}) {
  if (segment && /^\.*$/.test(text)) return <>{visibleSegment(text)}</>;
  const parts = visibleParts(text, lines);
  if (parts.length === 1 && !parts[0].mark) return <>{text}</>;
  return (
    <>
      {parts.map((p, i) =>
        p.mark ? (
          <span key={i} className="text-mark">
            {markText(p.text)}
          </span>
        ) : (
          p.text
        ),
      )}
    </>
  );
}

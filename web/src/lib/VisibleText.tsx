import { visibleParts, visibleSegment } from './visibleText';

// Outside text on screen with each hidden character drawn as a small mark apart from the letters
// around it (class "text-mark"), so "invoice⟨RLO⟩fdp.exe" cannot be read as a name with brackets in
// it. The text content is the one `visibleText` gives, for copying and for tests alike.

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
            {p.text}
          </span>
        ) : (
          p.text
        ),
      )}
    </>
  );
}

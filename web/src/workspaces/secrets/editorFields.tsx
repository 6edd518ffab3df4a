import { useEffect, useRef, useState, type KeyboardEvent } from 'react';
import { parseValueText, type EditResult } from './editorModel';
import { compactJsonTree, type JsonTree } from './jsonTree';

// The two kinds of field of the structured editor that keep their own draft text.

/** A text field committed on Enter or leaving it; Escape puts the committed text back. */
export function CommitField({ value, label, onCommit, className }: {
  value: string;
  label: string;
  onCommit: (text: string) => EditResult | null;
  className?: string;
}) {
  const [draft, setDraft] = useState(value);
  const [error, setError] = useState<string | null>(null);
  useEffect(() => setDraft(value), [value]);
  const commit = () => {
    const result = onCommit(draft);
    setError(result && !result.ok ? result.error : null);
  };
  return (
    <span className={['secrets-commit', className].filter(Boolean).join(' ')}>
      <input
        className="input"
        aria-label={label}
        value={draft}
        aria-invalid={!!error || undefined}
        onChange={(e) => setDraft(e.target.value)}
        onBlur={commit}
        onKeyDown={(e: KeyboardEvent<HTMLInputElement>) => {
          if (e.key === 'Enter') commit();
          if (e.key === 'Escape') {
            setDraft(value);
            setError(null);
          }
        }}
      />
      {error && <small className="secrets-field-error">{error}</small>}
    </span>
  );
}

/** A non-string value edited as JSON text; text that does not parse keeps the last valid value. */
export function JsonValueField({ value, label, onValue }: { value: JsonTree; label: string; onValue: (v: JsonTree) => void }) {
  const compact = compactJsonTree(value);
  const [draft, setDraft] = useState(compact);
  const [error, setError] = useState<string | null>(null);
  const last = useRef(compact);
  useEffect(() => {
    if (compact !== last.current) {
      last.current = compact;
      setDraft(compact);
      setError(null);
    }
  }, [compact]);
  return (
    <span className="secrets-commit">
      <input
        aria-label={label}
        className="input input--mono"
        value={draft}
        aria-invalid={!!error || undefined}
        onChange={(e) => {
          setDraft(e.target.value);
          const parsed = parseValueText(e.target.value);
          if (parsed.ok) {
            setError(null);
            last.current = compactJsonTree(parsed.value);
            onValue(parsed.value);
          } else setError(parsed.error);
        }}
      />
      {error && <small className="secrets-field-error">{error}</small>}
    </span>
  );
}


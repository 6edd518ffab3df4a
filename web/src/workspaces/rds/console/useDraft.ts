import { useCallback, useEffect, useRef, useState } from 'react';
import { errorText } from '../../../commands/errorText';
import { postgres } from '../commands';
import { m } from './messages';
import { appendStatement } from './model';

// The SQL draft of a target: read when the target changes, saved a moment after each edit and
// when leaving, and a statement the workspace asks to insert added once per nonce, after the
// draft is in.

export function useDraft(
  targetKey: string,
  saveDelayMs: number,
  insert: { sql: string; nonce: number } | null,
  onSaveError: (message: string) => void,
  onInserted: (message: string) => void,
) {
  const [text, setText] = useState('');
  const [loaded, setLoaded] = useState(false);
  const dirty = useRef(false);
  const latestText = useRef('');
  latestText.current = text;

  useEffect(() => {
    let live = true;
    setLoaded(false);
    dirty.current = false;
    postgres.getDraft(targetKey).then(
      (draft) => live && (setText(typeof draft === 'string' ? draft : ''), setLoaded(true)),
      () => live && setLoaded(true),
    );
    return () => {
      live = false;
      if (dirty.current) void postgres.saveDraft(targetKey, latestText.current).catch(() => {});
      dirty.current = false;
    };
  }, [targetKey]);

  useEffect(() => {
    if (!dirty.current) return;
    const timer = setTimeout(() => {
      dirty.current = false;
      postgres.saveDraft(targetKey, text).catch((e) => onSaveError(m.draftNotSaved(errorText(e, 'error'))));
    }, saveDelayMs);
    return () => clearTimeout(timer);
  }, [text, targetKey, saveDelayMs]);

  const edit = useCallback((value: string) => {
    if (value === latestText.current) return;
    dirty.current = true;
    setText(value);
  }, []);

  const appliedNonce = useRef<number | null>(null);
  useEffect(() => {
    if (!insert || !loaded || appliedNonce.current === insert.nonce) return;
    appliedNonce.current = insert.nonce;
    const sql = insert.sql.trim();
    if (sql === '') return;
    dirty.current = true;
    setText((current) => appendStatement(current, sql));
    onInserted(m.inserted);
  }, [insert, loaded]);

  /** Adds a statement at the end of the draft. */
  const append = (statement: string) => {
    edit(appendStatement(latestText.current, statement.trim()));
  };

  return { text, loaded, edit, append, latestText };
}

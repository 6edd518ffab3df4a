import { Copy, Eye, EyeOff, Plus, Trash2 } from 'lucide-react';
import { useEffect, useRef, useState } from 'react';
import { Button, IconButton } from '../../kit';
import { writeClipboard } from '../../lib/clipboard';
import type { DocumentIssue } from './documentModel';
import { CommitField, JsonValueField } from './editorFields';
import { DESCRIPTION_KEY, addKey, copyText, keyIssueText, removeKey, renameKey, setDescription, setKeyValue } from './editorModel';
import { editorTexts } from './editorTexts';
import { isMetaKey, type JsonTree } from './jsonTree';

// The keys of one secret: its description, a row per key with a masked value (one revealed at a
// time), copy and remove, a row that adds a key, and the meta members that are never deployed.

export function SecretKeys({ tree, wrapper, name, members, issues, onTree, copiedMs }: {
  tree: JsonTree;
  wrapper: string;
  name: string;
  members: [string, JsonTree][];
  issues: DocumentIssue[];
  onTree: (tree: JsonTree) => void;
  copiedMs: number;
}) {
  const [revealed, setRevealed] = useState<string | null>(null);
  const [copied, setCopied] = useState<string | null>(null);
  const [newKey, setNewKey] = useState('');
  const [newKeyError, setNewKeyError] = useState<string | null>(null);
  const timer = useRef<ReturnType<typeof setTimeout> | null>(null);
  useEffect(() => () => {
    if (timer.current) clearTimeout(timer.current);
  }, []);
  const description = members.find(([k]) => k === DESCRIPTION_KEY)?.[1];
  const keys = members.filter(([k]) => !isMetaKey(k));
  const metas = members.filter(([k]) => isMetaKey(k) && k !== DESCRIPTION_KEY);
  const copy = (key: string, value: JsonTree) => {
    void writeClipboard(copyText(value)).catch(() => {});
    setCopied(key);
    if (timer.current) clearTimeout(timer.current);
    timer.current = setTimeout(() => setCopied(null), copiedMs);
  };
  const submitKey = () => {
    const result = addKey(tree, wrapper, name, newKey);
    if (!result.ok) return setNewKeyError(result.error);
    onTree(result.tree);
    setRevealed(newKey);
    setNewKey('');
    setNewKeyError(null);
  };
  const row = ([key, value]: [string, JsonTree]) => {
    const keyIssues = issues.filter((i) => i.key === key);
    return (
      <tr key={key}>
        <td>
          <CommitField label={editorTexts.keyNameLabel(key)} value={key} onCommit={(text) => {
            const result = renameKey(tree, wrapper, name, key, text);
            if (result.ok && text !== key) {
              onTree(result.tree);
              if (revealed === key) setRevealed(text);
            }
            return result;
          }} />
          {keyIssues.map((i) => (
            <small key={i.message} className={i.level === 'error' ? 'secrets-field-error' : 'secrets-field-warning'}>{keyIssueText(i)}</small>
          ))}
        </td>
        <td>
          {value.kind === 'string' ? (
            <input
              aria-label={editorTexts.valueOf(key)}
              type={revealed === key ? 'text' : 'password'}
              className="input input--mono"
              autoComplete="off"
              value={value.value}
              onChange={(e) => onTree(setKeyValue(tree, wrapper, name, key, { kind: 'string', value: e.target.value }))}
            />
          ) : (
            <JsonValueField label={editorTexts.valueOf(key)} value={value} onValue={(v) => onTree(setKeyValue(tree, wrapper, name, key, v))} />
          )}
        </td>
        <td className="secrets-key-actions">
          {value.kind === 'string' && (
            <IconButton
              label={revealed === key ? editorTexts.hide(key) : editorTexts.reveal(key)}
              icon={revealed === key ? <EyeOff size={14} /> : <Eye size={14} />}
              onClick={() => setRevealed(revealed === key ? null : key)}
            />
          )}
          <IconButton label={copied === key ? editorTexts.copied : editorTexts.copy(key)} icon={<Copy size={14} />} onClick={() => copy(key, value)} />
          <IconButton label={editorTexts.removeKey(key)} icon={<Trash2 size={14} />} onClick={() => onTree(removeKey(tree, wrapper, name, key))} />
          {copied === key && <span className="secrets-copied" role="status">{editorTexts.copied}</span>}
        </td>
      </tr>
    );
  };
  return (
    <div className="secrets-keys">
      <label className="secrets-field" title={editorTexts.descriptionTip}>
        <span>{editorTexts.description}</span>
        <input
          className="input"
          placeholder={editorTexts.descriptionPlaceholder}
          value={description?.kind === 'string' ? description.value : ''}
          onChange={(e) => onTree(setDescription(tree, wrapper, name, e.target.value))}
        />
      </label>
      <table className="secrets-keys-table">
        <caption>{`Keys of ${name}`}</caption>
        <thead>
          <tr>
            <th>{editorTexts.key}</th>
            <th>{editorTexts.value}</th>
            <th aria-label={editorTexts.actions} />
          </tr>
        </thead>
        <tbody>
          {keys.map(row)}
          <tr className="secrets-new-key">
            <td>
              <input
                className="input input--mono"
                aria-label={editorTexts.newKeyLabel}
                placeholder="NEW_KEY"
                value={newKey}
                onChange={(e) => setNewKey(e.target.value)}
                onKeyDown={(e) => {
                  if (e.key === 'Enter') submitKey();
                }}
              />
              {newKeyError && <small className="secrets-field-error">{newKeyError}</small>}
            </td>
            <td colSpan={2}>
              <Button onClick={submitKey}>
                <Plus size={13} aria-hidden />
                {editorTexts.addKey}
              </Button>
            </td>
          </tr>
        </tbody>
      </table>
      {metas.length > 0 && (
        <table className="secrets-keys-table secrets-meta-table">
          <caption>{editorTexts.metaTitle}</caption>
          <tbody>{metas.map(row)}</tbody>
        </table>
      )}
      <p className="secrets-muted">{editorTexts.keysNote}</p>
    </div>
  );
}

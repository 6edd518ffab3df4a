import { AlertCircle, ArrowDown, ArrowUp, Copy, Eye, EyeOff, MessageSquare, Plus, Trash2 } from 'lucide-react';
import { useEffect, useRef, useState, type KeyboardEvent } from 'react';
import { Button, IconButton } from '../../kit';
import { writeClipboard } from '../../lib/clipboard';
import type { DocumentIssue } from './documentModel';
import {
  DESCRIPTION_KEY, addComment, addKey, addSecret, copyText, filterEntries, keyIssueText, moveEntry,
  parseValueText, removeEntry, removeKey, renameEntry, renameKey, secretsFooter, selectedEntry, setDescription,
  setEntryValue, setKeyValue, splitName, wrapperMembers, type EditResult,
} from './editorModel';
import { compactJsonTree, isMetaKey, type JsonTree } from './jsonTree';
import { editorTexts } from './editorTexts';
import './editor.css';

export type EditorTab = 'structured' | 'raw';

export interface StructuredEditorProps {
  /** "{file id}:{ETag}": a new id resets the selection, reveals, raw permission and filter. */
  documentId: string;
  /** The parsed raw text, or null while it does not parse. */
  tree: JsonTree | null;
  raw: string;
  rawError: string | null;
  wrapper: string;
  issues: DocumentIssue[];
  tab: EditorTab;
  onTab: (tab: EditorTab) => void;
  onTree: (tree: JsonTree) => void;
  onRaw: (text: string) => void;
  /** How long "Copied" shows on a copy button. */
  copiedMs?: number;
}

export function StructuredEditor(props: StructuredEditorProps) {
  return <EditorBody key={props.documentId} {...props} />;
}

function EditorBody({ tree, raw, rawError, wrapper, issues, tab, onTab, onTree, onRaw, copiedMs = 1400 }: StructuredEditorProps) {
  const [rawAllowed, setRawAllowed] = useState(false);
  const shown: EditorTab = tree ? tab : 'raw';
  return (
    <div className="secrets-doc-editor">
      <div className="secrets-tabs" role="tablist" aria-label={editorTexts.tabsLabel}>
        <button type="button" role="tab" aria-selected={shown === 'structured'} disabled={!tree} onClick={() => onTab('structured')}>
          {editorTexts.structured}
        </button>
        <button type="button" role="tab" aria-selected={shown === 'raw'} onClick={() => onTab('raw')}>
          {editorTexts.rawJson}
        </button>
        {!tree && <span className="secrets-muted">{editorTexts.fixJson}</span>}
      </div>
      {shown === 'structured' && tree && (
        <SecretsTree tree={tree} wrapper={wrapper} issues={issues} onTree={onTree} copiedMs={copiedMs} />
      )}
      {shown === 'raw' && !rawAllowed && (
        <div className="secrets-raw-gate">
          <h3>{editorTexts.rawGateTitle}</h3>
          <p>{editorTexts.rawGateNote}</p>
          <Button onClick={() => setRawAllowed(true)}>{editorTexts.showRaw}</Button>
        </div>
      )}
      {shown === 'raw' && rawAllowed && (
        <label className="secrets-raw">
          <span className="secrets-muted">secrets.json</span>
          {rawError && <span className="secrets-parse-error">{rawError}</span>}
          <textarea aria-label={editorTexts.rawJson} spellCheck={false} value={raw} onChange={(e) => onRaw(e.target.value)} />
        </label>
      )}
    </div>
  );
}

function SecretsTree({ tree, wrapper, issues, onTree, copiedMs }: {
  tree: JsonTree;
  wrapper: string;
  issues: DocumentIssue[];
  onTree: (tree: JsonTree) => void;
  copiedMs: number;
}) {
  const [filter, setFilter] = useState('');
  const [chosen, setChosen] = useState<string | null>(null);
  const members = wrapperMembers(tree, wrapper);
  if (!members) {
    return (
      <div className="secrets-no-wrapper">
        <h3>{`No "${wrapper}" object`}</h3>
        <p>{editorTexts.noWrapperNote}</p>
      </div>
    );
  }
  const visible = filterEntries(members, filter);
  const selected = selectedEntry(members, chosen);
  const erroneous = new Set(issues.filter((i) => i.level === 'error' && i.secret !== undefined).map((i) => i.secret));
  const add = (made: { tree: JsonTree; name: string }) => {
    onTree(made.tree);
    setChosen(made.name);
  };
  return (
    <div className="secrets-tree">
      <div className="secrets-tree-list">
        <div className="secrets-tree-tools">
          <input className="input" aria-label={editorTexts.filter} placeholder={editorTexts.filter} value={filter} onChange={(e) => setFilter(e.target.value)} />
          <Button onClick={() => add(addSecret(tree, wrapper))}>
            <Plus size={13} aria-hidden />
            {editorTexts.addSecret}
          </Button>
          <Button title={editorTexts.addCommentTip} onClick={() => add(addComment(tree, wrapper))}>
            <Plus size={13} aria-hidden />
            {editorTexts.addComment}
          </Button>
        </div>
        <ul role="listbox" aria-label={editorTexts.secretsLabel}>
          {visible.map(([name, value]) => {
            const meta = isMetaKey(name);
            const [path, leaf] = splitName(name);
            const keys = value.kind === 'object' ? value.members.filter(([k]) => !isMetaKey(k)).length : null;
            return (
              <li key={name} role="option" aria-selected={name === selected}>
                <button type="button" className={name === selected ? 'secrets-entry selected' : 'secrets-entry'} onClick={() => setChosen(name)}>
                  {meta ? (
                    <>
                      <MessageSquare size={13} aria-hidden />
                      <span className="secrets-entry-name">{value.kind === 'string' && value.value ? `${name} ${value.value}` : name}</span>
                    </>
                  ) : (
                    <>
                      <span className="secrets-entry-name">
                        <span className="secrets-dim">{path}</span>
                        {leaf}
                      </span>
                      {erroneous.has(name) ? (
                        <AlertCircle size={13} className="secrets-error-mark" aria-label={editorTexts.hasErrors}>
                          <title>{editorTexts.hasErrors}</title>
                        </AlertCircle>
                      ) : (
                        keys !== null && <span className="secrets-count">{keys}</span>
                      )}
                    </>
                  )}
                </button>
              </li>
            );
          })}
        </ul>
        {!visible.length && <p className="secrets-muted">{members.length ? editorTexts.noMatches : editorTexts.noSecrets}</p>}
        <div className="secrets-tree-footer">{secretsFooter(members, wrapper)}</div>
      </div>
      <div className="secrets-tree-detail">
        {selected !== null && (
          <EntryView
            key={selected}
            tree={tree}
            wrapper={wrapper}
            name={selected}
            value={members.find(([k]) => k === selected)![1]}
            index={members.findIndex(([k]) => k === selected)}
            count={members.length}
            issues={issues.filter((i) => i.secret === selected)}
            onTree={onTree}
            onRenamed={setChosen}
            copiedMs={copiedMs}
          />
        )}
      </div>
    </div>
  );
}

/** A text field committed on Enter or leaving it; Escape puts the committed text back. */
function CommitField({ value, label, onCommit, className }: {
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
function JsonValueField({ value, label, onValue }: { value: JsonTree; label: string; onValue: (v: JsonTree) => void }) {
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

function EntryView({ tree, wrapper, name, value, index, count, issues, onTree, onRenamed, copiedMs }: {
  tree: JsonTree;
  wrapper: string;
  name: string;
  value: JsonTree;
  index: number;
  count: number;
  issues: DocumentIssue[];
  onTree: (tree: JsonTree) => void;
  onRenamed: (name: string) => void;
  copiedMs: number;
}) {
  const [armed, setArmed] = useState(false);
  const meta = isMetaKey(name);
  const own = issues.filter((i) => i.key === undefined);
  return (
    <div className="secrets-entry-view">
      <div className="secrets-entry-head">
        <CommitField
          className="secrets-entry-title"
          label={editorTexts.nameLabel}
          value={name}
          onCommit={(text) => {
            const result = renameEntry(tree, wrapper, name, text);
            if (result.ok && text !== name) {
              onTree(result.tree);
              onRenamed(text);
            }
            return result;
          }}
        />
        <IconButton label={editorTexts.moveUp} icon={<ArrowUp size={14} />} disabled={index <= 0} onClick={() => onTree(moveEntry(tree, wrapper, name, -1))} />
        <IconButton label={editorTexts.moveDown} icon={<ArrowDown size={14} />} disabled={index >= count - 1} onClick={() => onTree(moveEntry(tree, wrapper, name, 1))} />
        <Button
          variant={armed ? 'danger' : 'ghost'}
          onBlur={() => setArmed(false)}
          onClick={() => (armed ? onTree(removeEntry(tree, wrapper, name)) : setArmed(true))}
        >
          <Trash2 size={13} aria-hidden />
          {armed ? (meta ? editorTexts.removeEntryConfirm : editorTexts.removeSecretConfirm) : editorTexts.remove}
        </Button>
      </div>
      {own.map((i) => (
        <p key={i.message} className={i.level === 'error' ? 'secrets-issue error' : 'secrets-issue'}>{i.message}</p>
      ))}
      {value.kind !== 'object' ? (
        <div className="secrets-scalar">
          <p className="secrets-muted">{meta ? editorTexts.metaEntryNote : editorTexts.notObjectNote}</p>
          {value.kind === 'string' ? (
            <input className="input" aria-label={editorTexts.valueLabel} value={value.value} onChange={(e) => onTree(setEntryValue(tree, wrapper, name, { kind: 'string', value: e.target.value }))} />
          ) : (
            <JsonValueField label={editorTexts.valueLabel} value={value} onValue={(v) => onTree(setEntryValue(tree, wrapper, name, v))} />
          )}
        </div>
      ) : (
        <SecretKeys tree={tree} wrapper={wrapper} name={name} members={value.members} issues={issues} onTree={onTree} copiedMs={copiedMs} />
      )}
    </div>
  );
}

function SecretKeys({ tree, wrapper, name, members, issues, onTree, copiedMs }: {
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


import { AlertCircle, ArrowDown, ArrowUp, MessageSquare, Plus, Trash2 } from 'lucide-react';
import { useState } from 'react';
import { Button, IconButton } from '../../kit';
import type { DocumentIssue } from './documentModel';
import { CommitField, JsonValueField } from './editorFields';
import {
  addComment, addSecret, filterEntries, moveEntry, removeEntry, renameEntry, secretsFooter, selectedEntry,
  setEntryValue, splitName, wrapperMembers,
} from './editorModel';
import { isMetaKey, type JsonTree } from './jsonTree';
import { SecretKeys } from './SecretKeys';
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

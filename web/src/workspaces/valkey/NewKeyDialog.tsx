import { useState } from 'react';
import { ModalDialog, Notice, SegmentedControl } from '../../kit';
import { WriteButton, WriteConfirm } from './ConnectionBar';
import { keysMessages as k } from './keysMessages';
import { checkNewKey, newKeyCaution, newKeyOp, newKeyOperation, rowsSize, typeLabel, utf8Bytes, type NewKeyType, type Row } from './keysModel';
import { emptyRows, RowsEditor } from './RowsEditor';
import { sessionMessages as s } from './sessionMessages';
import { permissionHint } from './sessionModel';
import type { ValkeySession } from './useValkeySession';
import type { CacheUser } from './valkeyModel';

// "New key": a key of one type with its first value or rows, created only after confirmation.

const TYPES: NewKeyType[] = ['string', 'hash', 'list', 'set', 'zset', 'stream'];
const COLUMNS: Record<Exclude<NewKeyType, 'string'>, string[]> = {
  hash: [k.colField, k.colValue],
  list: [k.colValue],
  set: [k.colMember],
  zset: [k.colScore, k.colMember],
  stream: [k.colField, k.colValue],
};
const COMMAND: Record<NewKeyType, string> = { string: 'set', hash: 'hset', list: 'rpush', set: 'sadd', zset: 'zadd', stream: 'xadd' };

export function NewKeyDialog({ session, user, cacheId, onClose, onCreated }: { session: ValkeySession; user: CacheUser | null; cacheId: string; onClose: () => void; onCreated: (name: string) => void }) {
  const [type, setType] = useState<NewKeyType>('string');
  const [name, setName] = useState('');
  const [value, setValue] = useState('');
  const [ttl, setTtl] = useState('');
  const [rows, setRows] = useState<Row[]>(emptyRows(2));
  const check = checkNewKey(type, name, value, ttl, rows);
  const caution = newKeyCaution(type);
  const hint = name ? permissionHint(user, COMMAND[type], name) : null;
  const blocked = !session.writesAllowed || !!user?.access.readOnly;

  const changeType = (t: NewKeyType) => {
    setType(t);
    if (t !== 'string') setRows(emptyRows(COLUMNS[t].length));
  };
  const create = () => {
    if (check) return;
    session.requestWrite({
      title: k.createKeyTitle,
      operation: newKeyOperation(type, name),
      size: type === 'string' ? utf8Bytes(value) : rowsSize(rows),
      caution,
      op: newKeyOp(type, name, value, ttl, rows),
      onDone: () => onCreated(name),
    });
  };

  return (
    <ModalDialog
      open
      title={k.newKeyDialog}
      onClose={onClose}
      busy={session.writing}
      footer={
        <>
          <span className="grow valkey__hint">{check ?? caution}</span>
          <WriteButton session={session} variant="primary" disabled={blocked || !!check} onClick={create}>
            {k.create}
          </WriteButton>
        </>
      }
    >
      <div className="valkey__form">
        <SegmentedControl label={k.type} value={type} onChange={changeType} options={TYPES.map((t) => ({ value: t, label: typeLabel(t) }))} />
        <label className="valkey__field">
          <span>{k.name}</span>
          <input className="input mono" aria-label={k.name} value={name} onChange={(e) => setName(e.target.value)} />
          <span className="valkey__hint">{k.nameHint}</span>
        </label>
        {type === 'string' ? (
          <>
            <label className="valkey__field">
              <span>{k.value}</span>
              <textarea className="input mono valkey__editor" aria-label={k.value} value={value} onChange={(e) => setValue(e.target.value)} />
              <span className="valkey__hint">{k.textEditor(utf8Bytes(value))}</span>
            </label>
            <label className="valkey__field">
              <span>{k.ttlSeconds}</span>
              <input className="input" aria-label={k.ttlSeconds} value={ttl} onChange={(e) => setTtl(e.target.value)} />
              <span className="valkey__hint">{k.ttlHint}</span>
            </label>
          </>
        ) : (
          <RowsEditor columns={COLUMNS[type]} rows={rows} onChange={setRows} label={type === 'stream' ? k.firstEntryRows : COLUMNS[type].join(' and ')} />
        )}
        {hint && <p className="valkey__hint">{hint}</p>}
        {!session.writesAllowed && <Notice tone="warning">{s.writesOffForm(k.creatingKey)}</Notice>}
        <WriteConfirm session={session} cacheId={cacheId} user={user} />
      </div>
    </ModalDialog>
  );
}

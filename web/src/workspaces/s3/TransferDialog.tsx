import { AlertTriangle } from 'lucide-react';
import { useState } from 'react';
import { Button, ModalDialog } from '../../kit';
import type { S3Account } from './s3Model';
import { destinationChoices, destinationsText, itemsText, type Destination } from './transfersModel';

// "Copy to bucket": choose destinations among the loaded accounts, then confirm.

export function TransferDialog({ count, accounts, sourceId, onCancel, onStart }: {
  count: number;
  accounts: readonly S3Account[];
  sourceId: string | null;
  onCancel: () => void;
  onStart: (destinations: Destination[]) => void;
}) {
  const [step, setStep] = useState<'select' | 'confirm'>('select');
  const [search, setSearch] = useState('');
  const [chosen, setChosen] = useState<Map<string, Destination>>(new Map());
  const choices = destinationChoices(accounts, sourceId, search);
  const toggle = (a: S3Account) =>
    setChosen((cur) => {
      const next = new Map(cur);
      if (next.has(a.id)) next.delete(a.id);
      else next.set(a.id, { accountId: a.id, bucketName: a.bucketName, targetFolder: '' });
      return next;
    });
  const setFolder = (id: string, folder: string) =>
    setChosen((cur) => {
      const next = new Map(cur);
      const d = next.get(id);
      if (d) next.set(id, { ...d, targetFolder: folder });
      return next;
    });
  const list = [...chosen.values()];
  const footer =
    step === 'select' ? (
      <>
        <span className="s3-transfer__count">{destinationsText(list.length)}</span>
        <Button onClick={onCancel}>Cancel</Button>
        <Button variant="primary" disabled={list.length === 0} onClick={() => setStep('confirm')}>Continue</Button>
      </>
    ) : (
      <>
        <Button onClick={() => setStep('select')}>Back</Button>
        <Button variant="primary" onClick={() => onStart(list)}>Start Copy</Button>
      </>
    );
  return (
    <ModalDialog open title={step === 'select' ? 'Copy to bucket' : 'Confirm Copy'} onClose={onCancel} footer={footer} className="s3-transfer">
      {step === 'select' ? (
        <>
          <p>{`${itemsText(count)} selected`}</p>
          <input className="input" type="search" aria-label="Search destination buckets or connections" placeholder="Search buckets or connections" value={search} onChange={(e) => setSearch(e.target.value)} />
          <div className="s3-transfer__choices" role="group" aria-label="Destinations">
            {choices.length === 0 && <p>No buckets found</p>}
            {choices.map((a) => (
              <div key={a.id} className="s3-transfer__choice">
                <button type="button" aria-pressed={chosen.has(a.id)} disabled={a.accessMode === 'read-only'} onClick={() => toggle(a)}>
                  <strong>{a.awsProfile}</strong> <span>{a.bucketName}</span>
                  {a.accessMode === 'read-only' && <span className="chip chip--muted">Read-Only</span>}
                </button>
                {chosen.has(a.id) && (
                  <label className="field">
                    <span>Destination path (optional)</span>
                    <input className="input" value={chosen.get(a.id)?.targetFolder ?? ''} onChange={(e) => setFolder(a.id, e.target.value)} />
                    <small>Leave empty to copy/move to the bucket root.</small>
                  </label>
                )}
              </div>
            ))}
          </div>
        </>
      ) : (
        <>
          <p>{`You are about to copy ${itemsText(count)} to:`}</p>
          <ul>
            {list.map((d) => (
              <li key={d.accountId}>
                <strong>{d.bucketName}</strong> {d.targetFolder.trim() || 'Root directory'}
              </li>
            ))}
          </ul>
          <div className="notice notice--warning">
            <AlertTriangle size={14} aria-hidden /> <strong>Egress Cost Warning</strong>
            <p>Transferring data between different providers or regions may incur egress fees from your source provider. Please ensure you are aware of potential data transfer costs.</p>
          </div>
          <p className="s3-transfer__tip">Tip: Items without a destination path will be placed in the bucket's root.</p>
        </>
      )}
    </ModalDialog>
  );
}

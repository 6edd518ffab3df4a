import { useRef, useState } from 'react';
import { Button, ModalDialog } from '../kit';
import { catalogueIds } from './catalogue';
import { frameMessages as m } from './messages';
import { ServiceChooser } from './ServiceChooser';

/** The first-run dialog: the services chosen here appear in the sidebar. */
export function WelcomeChooser({ onDone }: { onDone: (hidden: string[]) => void }) {
  const [selected, setSelected] = useState<Set<string>>(() => new Set(catalogueIds));
  const none = selected.size === 0;
  const continueRef = useRef<HTMLButtonElement>(null);
  const finish = () => onDone(catalogueIds.filter((id) => !selected.has(id)));
  return (
    <ModalDialog
      open
      title={m.welcomeTitle}
      onClose={() => onDone([])}
      onEnter={() => !none && finish()}
      initialFocusRef={continueRef}
      returnFocusTo={() => document.querySelector<HTMLElement>('.rail [aria-current="page"]') ?? document.getElementById('workspace')}
      footer={
        <>
          <Button variant="ghost" onClick={() => setSelected(none ? new Set(catalogueIds) : new Set())}>
            {none ? m.selectAll : m.clear}
          </Button>
          <span className="spacer tone-muted">{none ? m.pickOne : m.selectedOf(selected.size, catalogueIds.length)}</span>
          <Button ref={continueRef} variant="primary" disabled={none} onClick={finish}>
            {m.continue}
          </Button>
        </>
      }
    >
      <p style={{ margin: 0 }}>{m.welcomeText}</p>
      <ServiceChooser selected={selected} onChange={setSelected} />
    </ModalDialog>
  );
}

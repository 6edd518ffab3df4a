import { act, useState } from 'react';
import { afterAll, afterEach, beforeAll, describe, expect, it } from 'vitest';
import { cleanup, render } from '../../testing/render';
import { ListView, type ListViewProps } from './ListView';
import { ObjectList, ROW_HEIGHT, trashExpiry } from './ObjectList';
import { DELETE_NAMES_SHOWN, DeleteDialog } from './Dialogs';
import { EmptyViewer } from './ObjectViewer';
import { deleteQuestion } from './operations';
import { OperationOverlay } from './OperationOverlay';
import { ParquetView } from './ParquetView';
import type { S3Object } from './s3Model';

afterEach(cleanup);

// happy-dom lays nothing out: the list's scroll box is given a height and each row its height,
// so the virtual list has a window to fill as it has in a browser.
const LIST_HEIGHT = 600;
const sized: [string, PropertyDescriptor | undefined][] = [];
beforeAll(() => {
  const box = (prop: 'clientHeight' | 'clientWidth' | 'offsetHeight', size: (el: HTMLElement) => number | null) => {
    const own = Object.getOwnPropertyDescriptor(HTMLElement.prototype, prop) ?? Object.getOwnPropertyDescriptor(Element.prototype, prop);
    sized.push([prop, Object.getOwnPropertyDescriptor(HTMLElement.prototype, prop)]);
    Object.defineProperty(HTMLElement.prototype, prop, {
      configurable: true,
      get(this: HTMLElement) {
        return size(this) ?? (own?.get ? own.get.call(this) : 0);
      },
    });
  };
  box('clientHeight', (el) => (el.classList.contains('s3-list__scroll') ? LIST_HEIGHT : null));
  box('clientWidth', (el) => (el.classList.contains('s3-list__scroll') ? 900 : null));
  box('offsetHeight', (el) => (el.tagName === 'TR' && el.hasAttribute('data-key') ? ROW_HEIGHT : null));
});
afterAll(() => {
  for (const [prop, d] of sized.reverse()) {
    if (d) Object.defineProperty(HTMLElement.prototype, prop, d);
    else delete (HTMLElement.prototype as unknown as Record<string, unknown>)[prop];
  }
});

const file = (key: string, lastModified = Date.UTC(2026, 0, 1, 12)): S3Object => ({ key, name: key.split('/').pop() as string, size: 10, type: 'text', lastModified, isFolder: false });
const noop = () => undefined;

function listProps(over: Partial<ListViewProps>): ListViewProps {
  return {
    objects: [file('a.txt'), file('b.txt')], prefix: '', searching: false, trash: false, readOnly: false, loading: false, revalidating: false, notice: null,
    complete: true, loadingMore: false, listError: null, onRetry: noop, onNearEnd: noop,
    address: 's3://b/', onAddress: noop, onOpenAddress: noop, onResetAddress: noop, canBack: false, canForward: false, onBack: noop, onForward: noop, onUp: noop,
    favourite: false, onToggleFavourite: noop, filter: '', onFilter: noop, onSearch: noop, selected: new Set(), selectedObjects: [], onSelect: noop, cut: new Set(),
    sort: { field: 'name', order: 'asc' }, onSort: noop, onOpen: noop, onPrefetch: noop, menuFor: () => [], backgroundMenu: [], markFor: () => null, onDragItems: noop,
    onDownloadSelected: noop, onLinkSelected: noop, onDeleteSelected: noop, onNewFolder: noop, onNewFile: noop, onSelectAll: noop, onUpload: noop, onEmptyTrash: noop,
    onRefresh: noop, mappingsButton: null, ...over,
  };
}

async function openFileActions(host: HTMLElement): Promise<string[]> {
  const trigger = host.querySelector('button[aria-label="File actions"]') as HTMLElement;
  expect(trigger).toBeTruthy();
  await act(async () => trigger.dispatchEvent(new KeyboardEvent('keydown', { key: 'Enter', bubbles: true })));
  const menu = document.querySelector('[role="menu"][aria-label="File actions"]');
  expect(menu).toBeTruthy();
  return [...(menu as Element).querySelectorAll('.menu-label, [role="menuitem"]')].map((e) => e.textContent ?? '');
}

describe('S3 list view', () => {
  it.each([
    ['without a selection', new Set<string>(), ['Actions', 'Select All', 'New File', 'New Folder']],
    ['with a selection', new Set(['a.txt']), ['Actions', 'Download', 'Delete', 'Clear Selection', 'New File', 'New Folder']],
  ])('the narrow "File actions" menu %s', async (_, selected, want) => {
    const host = await render(<ListView {...listProps({ selected, selectedObjects: [...selected].map((k) => file(k)) })} />);
    expect(await openFileActions(host)).toEqual(want);
  });

  it('the trash view adds "Expiry", 30 days after the deletion', async () => {
    const deleted = Date.UTC(2026, 0, 1, 12);
    const host = await render(
      <ObjectList objects={[file('.trash/a.txt', deleted)]} searching={false} trash sort={{ field: 'name', order: 'asc' }} onSort={noop} selected={new Set()} onSelect={noop} onOpen={noop} onPrefetch={noop} menuFor={() => []} />,
    );
    const heads = [...host.querySelectorAll('th')].map((t) => t.textContent);
    expect(heads.slice(1)).toEqual(['Name', 'Size', 'Date Deleted', 'Type', 'Expiry']);
    expect(host.querySelectorAll('col')).toHaveLength(6);
    expect(trashExpiry(deleted)).toBe(Date.UTC(2026, 0, 31, 12));
    expect(trashExpiry(0)).toBeNull();
    const cell = host.querySelector('td.s3-list__expiry');
    expect(cell?.textContent).toContain('2026');
    expect(cell?.textContent).toContain('31');
  });

  it('outside the trash there is no "Expiry"', async () => {
    const host = await render(
      <ObjectList objects={[file('a.txt')]} searching={false} trash={false} sort={{ field: 'name', order: 'asc' }} onSort={noop} selected={new Set()} onSelect={noop} onOpen={noop} onPrefetch={noop} menuFor={() => []} />,
    );
    expect([...host.querySelectorAll('th')].map((t) => t.textContent)).not.toContain('Expiry');
  });

  it.each([
    ['processing', '.spin'],
    ['completed', '.s3-operation__ok'],
    ['error', '.s3-operation__error'],
  ] as const)('the operation overlay while %s', async (status, icon) => {
    const host = await render(<OperationOverlay state={{ name: 'Copying 2 items', status }} />);
    const box = host.querySelector('[role="status"]');
    expect(box?.textContent).toBe('Copying 2 items');
    expect(box?.getAttribute('data-status')).toBe(status);
    expect(box?.querySelector(icon)).toBeTruthy();
  });

  it('the gallery without a selected file: "Preview" and "Select a file to preview"', async () => {
    const host = await render(<EmptyViewer />);
    expect(host.querySelector('section')?.getAttribute('aria-label')).toBe('Preview');
    expect(host.querySelector('h2')?.textContent).toBe('Preview');
    expect(host.querySelector('.empty-state h3')?.textContent).toBe('Select a file to preview');
  });
});

describe('ParquetView', () => {
  it('asks before previewing a file above the size limit, with its real size, and offers the download', async () => {
    let downloads = 0;
    const container = await render(
      <ParquetView where={{ profile: 'p', bucket: 'b' }} objectKey="big.parquet" size={30 * 1024 ** 3} onOpened={noop} onDownload={() => downloads++} />,
    );
    expect(container.textContent).toContain('This file is 30 GB. Download it instead?');
    expect(container.textContent).toContain('at most 2 GB');
    const button = [...container.querySelectorAll('button')].find((b) => b.textContent === 'Download') as HTMLButtonElement;
    expect(button).toBeTruthy();
    await act(async () => button.click());
    expect(downloads).toBe(1);
  });
});

describe('S3 list of a large folder', () => {
  const many = Array.from({ length: 10_000 }, (_, i) => file(`many/k${String(i).padStart(5, '0')}`));
  const props = { searching: false, trash: false, sort: { field: 'name', order: 'asc' } as const, onSort: noop, selected: new Set<string>(), onSelect: noop, onOpen: noop, onPrefetch: noop, menuFor: () => [] };

  it('puts only the rows in view in the page, asks for more near the end and shows the last key there', async () => {
    let asked = 0;
    const host = await render(<ObjectList objects={many} {...props} onNearEnd={() => asked++} />);
    const rows = () => [...host.querySelectorAll('tr[data-key]')].map((r) => r.getAttribute('data-key'));
    expect(rows().length).toBeGreaterThan(LIST_HEIGHT / ROW_HEIGHT - 1);
    expect(rows().length).toBeLessThan(60);
    expect(rows()[0]).toBe('many/k00000');
    expect(asked).toBe(0);
    const scroller = host.querySelector('.s3-list__scroll') as HTMLElement;
    await act(async () => {
      scroller.scrollTop = many.length * ROW_HEIGHT - LIST_HEIGHT;
      scroller.dispatchEvent(new Event('scroll'));
    });
    await act(async () => new Promise((r) => setTimeout(r, 0)));
    expect(rows()).toContain('many/k09999');
    expect(rows().length).toBeLessThan(60);
    expect(asked).toBeGreaterThan(0);
  });

  it("rows are drawn once while the list around them renders again; a row's menu is what is true as it opens", async () => {
    // A row's name is read only where the row is drawn: the reads tell which rows were drawn.
    const drawn: string[] = [];
    const objects = many.slice(0, 100).map((o) => {
      const copy = { ...o };
      Object.defineProperty(copy, 'name', { get: () => (drawn.push(o.key), o.name) });
      return copy;
    });
    let label = 'Download';
    let menus = 0;
    let again: () => void = () => {};
    let pick: (key: string) => void = () => {};
    function Workspace() {
      const [n, setN] = useState(0);
      const [picked, setPicked] = useState('many/k00003');
      again = () => setN((x) => x + 1);
      pick = setPicked;
      // Fresh sets and handlers on every render, as the workspace builds them.
      return (
        <div data-n={n}>
          <ObjectList objects={[...objects]} {...props} selected={new Set([picked])} cut={new Set()} markFor={() => null} menuFor={() => (menus++, [{ label, onSelect: noop }])} />
        </div>
      );
    }
    const host = await render(<Workspace />);
    expect(new Set(drawn).size).toBeGreaterThan(10);
    const first = drawn.length;
    for (let i = 0; i < 5; i++) await act(async () => again());
    expect(drawn.length).toBe(first);
    // Another row picked: the two rows whose tick changed are drawn again, no other.
    await act(async () => pick('many/k00005'));
    expect([...new Set(drawn.slice(first))].sort()).toEqual(['many/k00003', 'many/k00005']);
    expect(menus).toBe(0);

    label = 'Download now';
    const row = host.querySelector('tr[data-key="many/k00002"]') as HTMLElement;
    await act(async () => void row.dispatchEvent(new MouseEvent('contextmenu', { bubbles: true, cancelable: true, clientX: 5, clientY: 5 })));
    expect(document.querySelector('[role="menu"]')?.textContent).toContain('Download now');
  });

  it('the header check box selects the whole folder through onSelectAll, not the loaded rows', async () => {
    let all = 0;
    const picked: Set<string>[] = [];
    const host = await render(<ObjectList objects={many.slice(0, 1000)} {...props} onSelect={(k) => picked.push(k)} onSelectAll={() => all++} />);
    const box = host.querySelector('input[aria-label="Select all"]') as HTMLInputElement;
    await act(async () => box.click());
    expect(all).toBe(1);
    expect(picked).toEqual([]);
  });

  // The control shows as a mark of its own, named, beside the letters.
  it.each([
    ['a BEL', 'ring\u0007.txt', 'ringBEL.txt', 'BEL'],
    ['a TAB', 'tab\there.txt', 'tabHThere.txt', 'HT'],
    ['a right-to-left override', 'invoice\u202Efdp.exe', 'invoice⟨RLO⟩fdp.exe', '⟨RLO⟩'],
  ])('a name with %s shows it visibly', async (_, name, shown, mark) => {
    const host = await render(<ObjectList objects={[file(name)]} {...props} />);
    expect(host.querySelector('.s3-list__name span')?.textContent).toBe(shown);
    expect(host.querySelector('.s3-list__name .text-mark')?.textContent).toBe(mark);
  });

  it.each([
    [false, '1,000+ items'],
    [true, '1,000 items'],
  ])('the status line while complete is %s: "%s"', async (complete, text) => {
    const host = await render(<ListView {...listProps({ objects: many.slice(0, 1000), complete })} />);
    expect(host.querySelector('.s3-list__status span')?.textContent).toBe(text);
  });

  it('a failed listing shows its sentence in the list with a Retry', async () => {
    let retried = 0;
    const host = await render(<ListView {...listProps({ objects: [], listError: 'Failed to list objects: AccessDenied: no ListBucket', onRetry: () => retried++ })} />);
    expect(host.querySelector('[role="alert"]')?.textContent).toBe('Failed to list objects: AccessDenied: no ListBucket');
    expect(host.textContent).not.toContain('Empty Folder');
    const retry = [...host.querySelectorAll('button')].find((b) => b.textContent === 'Retry') as HTMLButtonElement;
    await act(async () => retry.click());
    expect(retried).toBe(1);
  });
});

describe('S3 delete dialog', () => {
  const many = Array.from({ length: 10_000 }, (_, i) => file(`many/k${String(i).padStart(5, '0')}`));

  it('says how many, lists a bounded number of names and shows the count done with a Cancel that stops', async () => {
    let stops = 0;
    let cancels = 0;
    const host = await render(
      <DeleteDialog items={many} question={deleteQuestion(many, false)} busy progress={1234} onCancel={() => cancels++} onStop={() => stops++} onConfirm={noop} />,
    );
    const dialog = document.querySelector('[role="dialog"]') as HTMLElement;
    void host;
    expect(dialog.textContent).toContain('Are you sure you want to delete 10000 items? This cannot be undone.');
    expect(dialog.querySelectorAll('.s3-dialog__names li')).toHaveLength(DELETE_NAMES_SHOWN + 1);
    expect(dialog.textContent).toContain('…and 9,950 more');
    expect(dialog.querySelector('[role="status"]')?.textContent).toBe('Deleting… 1,234 of 10,000');
    const cancel = [...dialog.querySelectorAll('button')].find((b) => b.textContent === 'Cancel') as HTMLButtonElement;
    expect(cancel.disabled).toBe(false);
    await act(async () => cancel.click());
    expect(stops).toBe(1);
    expect(cancels).toBe(0);
  });
});

import { act, useLayoutEffect, useState } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { RecordingTransport } from '../../bridge/testTransport';
import { heldAnswers } from '../../testing/heldAnswers';
import { cleanup, render, settleUntil } from '../../testing/render';
import type { Where } from './commands';
import type { S3Object } from './s3Model';

// Every render of a text preview, and of a Parquet view with the object it was first drawn for.
const drawn = vi.hoisted(() => ({
  texts: [] as { content: string; documentId?: string }[],
  parquet: [] as { mountedFor: string; objectKey: string }[],
  opened: [] as string[],
}));
vi.mock('../../previews/TextPreview', () => ({
  TextPreview: ({ content, documentId }: { content: string; documentId?: string }) => {
    drawn.texts.push({ content, documentId });
    return <pre>{content}</pre>;
  },
}));
vi.mock('./ParquetView', async () => {
  const { useEffect, useState } = await import('react');
  return {
    ParquetView: ({ objectKey, onOpened }: { objectKey: string; onOpened: (columns: { name: string; dataType: string }[], compression: string) => void }) => {
      const [mountedFor] = useState(objectKey);
      drawn.parquet.push({ mountedFor, objectKey });
      // Only the first file opens during the test, once its answer has come; the second stays opening.
      useEffect(() => {
        if (objectKey !== 'a.parquet') return;
        const opening = setTimeout(() => {
          drawn.opened.push(objectKey);
          onOpened([{ name: `column-of-${objectKey}`, dataType: 'INT64' }], 'snappy');
        }, 0);
        return () => clearTimeout(opening);
        // eslint-disable-next-line react-hooks/exhaustive-deps
      }, [objectKey]);
      return <div data-parquet={objectKey} />;
    },
  };
});

// The files of a worker share one module graph: a file before this one may have loaded the viewer
// with the real previews. It is loaded again here, with the mocks, and with the bridge it calls.
vi.resetModules();
const { useTransport } = await import('../../bridge');
const { ObjectViewer } = await import('./ObjectViewer');

const where: Where = { profile: 'p', bucket: 'bkt' };
const file = (key: string, type: S3Object['type']): S3Object => ({ key, name: key, size: 20, type, lastModified: Date.UTC(2026, 0, 1), isFolder: false });
// A preview answer: the compression flag (0: none), then the bytes.
const answer = (text: string) => new Uint8Array([0, ...new TextEncoder().encode(text)]).buffer;


// The viewer on a file the test can change, and what every commit of that change put on screen.
let choose: (object: S3Object) => void = () => {};
const screens: string[] = [];
function Chooser({ first }: { first: S3Object }) {
  const [object, setObject] = useState(first);
  choose = setObject;
  return (
    <>
      <ObjectViewer where={where} object={object} onClose={() => {}} />
      <Screen />
    </>
  );
}
// Drawn after the viewer in the same commit: what the viewer shows at that moment.
function Screen() {
  useLayoutEffect(() => {
    screens.push(document.querySelector('.s3-viewer')?.textContent ?? '');
  });
  return null;
}

describe('the object viewer shows nothing of the last file while the next one is read', () => {
  let held: ReturnType<typeof heldAnswers>;
  beforeEach(() => {
    drawn.texts.length = 0;
    drawn.parquet.length = 0;
    drawn.opened.length = 0;
    screens.length = 0;
    held = heldAnswers();
    useTransport(
      new RecordingTransport((cmd, args) => {
        if (cmd !== 'get_file_preview') return null;
        return args.key === 'a.txt' ? answer('alpha text') : held.hold(args.key, answer('beta text'));
      }),
    );
  });
  afterEach(async () => {
    await cleanup();
  });

  it("keeps the last file's text out of the next one's preview", async () => {
    const host = await render(<Chooser first={file('a.txt', 'text')} />);
    await settleUntil(() => drawn.texts.length > 0);
    expect(drawn.texts).toEqual([{ content: 'alpha text', documentId: 's3://bkt/a.txt' }]);
    drawn.texts.length = 0;
    screens.length = 0;

    await act(async () => choose(file('b.txt', 'text')));
    expect(drawn.texts).toEqual([]);
    expect(screens.length).toBeGreaterThan(0);
    for (const screen of screens) expect(screen).not.toContain('alpha text');
    expect(host.textContent).toContain('Loading file…');

    await held.release('b.txt');
    expect(drawn.texts).toEqual([{ content: 'beta text', documentId: 's3://bkt/b.txt' }]);
  });

  it("gives each Parquet file a view of its own and keeps the last one's schema out of the details", async () => {
    const host = await render(<Chooser first={file('a.parquet', 'parquet')} />);
    await settleUntil(() => drawn.opened.length > 0);
    await act(async () => (host.querySelector('button[aria-pressed]') as HTMLElement).click());
    expect(host.querySelector('.s3-viewer__schema')?.textContent).toContain('column-of-a.parquet');
    screens.length = 0;

    await act(async () => choose(file('b.parquet', 'parquet')));
    expect(drawn.parquet.length).toBeGreaterThan(1);
    for (const r of drawn.parquet) expect(r.mountedFor).toBe(r.objectKey);
    expect(screens.length).toBeGreaterThan(0);
    for (const screen of screens) expect(screen).not.toContain('column-of-a.parquet');
    expect(host.querySelector('[data-parquet="b.parquet"]')).not.toBeNull();
  });
});

import { act, useState } from 'react';
import { afterEach, describe, expect, it } from 'vitest';
import { cleanup, render } from '../../testing/render';
import { validateDocument } from './documentModel';
import { parseJsonTree, printJsonTree, tryParseJsonTree } from './jsonTree';
import { StructuredEditor, type EditorTab } from './StructuredEditor';

afterEach(cleanup);

let printed = '';

function Harness({ initial, documentId = 'prod:"e1"' }: { initial: string; documentId?: string }) {
  const [raw, setRaw] = useState(printJsonTree(parseJsonTree(initial)));
  const [tab, setTab] = useState<EditorTab>('structured');
  const parsed = tryParseJsonTree(raw);
  printed = raw;
  return (
    <StructuredEditor
      documentId={documentId}
      tree={parsed.ok ? parsed.tree : null}
      raw={raw}
      rawError={parsed.ok ? null : parsed.error}
      wrapper="w"
      issues={parsed.ok ? validateDocument(parsed.tree, 'w') : []}
      tab={tab}
      onTab={setTab}
      onTree={(t) => setRaw(printJsonTree(t))}
      onRaw={setRaw}
      copiedMs={5}
    />
  );
}

async function mount(initial: string) {
  const host = await render(<Harness initial={initial} />);
  const settle = () => act(async () => new Promise((r) => setTimeout(r, 0)));
  const q = <T extends Element>(sel: string) => host.querySelector(sel) as T | null;
  const byLabel = (label: string) => host.querySelector(`[aria-label="${label}"]`) as HTMLInputElement | null;
  const button = (name: string) => [...host.querySelectorAll('button')].find((b) => b.textContent === name || b.getAttribute('aria-label') === name);
  const click = async (el: Element | null | undefined) => {
    expect(el).toBeTruthy();
    await act(async () => (el as HTMLElement).click());
    await settle();
  };
  const type = async (el: HTMLInputElement | HTMLTextAreaElement | null, value: string) => {
    expect(el).toBeTruthy();
    const setter = Object.getOwnPropertyDescriptor(Object.getPrototypeOf(el), 'value')!.set!;
    await act(async () => {
      setter.call(el, value);
      el!.dispatchEvent(new Event('input', { bubbles: true }));
    });
  };
  const key = async (el: Element | null, k: string) => {
    await act(async () => el!.dispatchEvent(new KeyboardEvent('keydown', { key: k, bubbles: true })));
    await settle();
  };
  const doc = () => JSON.parse(printed);
  return { host, q, byLabel, button, click, type, key, doc };
}

describe('structured editor', () => {
  it('lists the wrapper, selects the first secret and marks the one with errors', async () => {
    const { host, q } = await mount('{"w": {"//1": "read me", "team/app/db": {"__description__": "d", "K": "v", "L": "w"}, "bad name": {}}}');
    const names = [...host.querySelectorAll('.secrets-entry')].map((e) => e.textContent);
    expect(names).toEqual(['//1 read me', 'team/app/db2', 'bad nameHas errors']);
    expect(q('.secrets-entry .secrets-dim')!.textContent).toBe('team/app/');
    expect(host.querySelector('[aria-label="Has errors"]')).toBeTruthy();
    expect(q('[aria-selected="true"] .secrets-entry')!.textContent).toBe('team/app/db2');
    expect(q('.secrets-tree-footer')!.textContent).toBe('2 secrets · wrapper w');
    expect(q('caption')!.textContent).toBe('Keys of team/app/db');
  });

  it('adds, renames and removes secrets; a refused name stays next to the field', async () => {
    const { host, byLabel, button, click, type, key, doc } = await mount('{"w": {"a": {"K": "v"}}}');
    await click(button('Secret'));
    expect(Object.keys(doc().w)).toEqual(['a', '/new/secret']);
    expect(doc().w['/new/secret']).toEqual({ __description__: '' });
    const name = byLabel('Secret name')!;
    expect(name.value).toBe('/new/secret');
    await type(name, 'a');
    await key(name, 'Enter');
    expect(host.textContent).toContain('A secret with this name already exists.');
    expect(Object.keys(doc().w)).toEqual(['a', '/new/secret']);
    await key(name, 'Escape');
    expect(byLabel('Secret name')!.value).toBe('/new/secret');
    await type(name, 'svc/b');
    await key(name, 'Enter');
    expect(Object.keys(doc().w)).toEqual(['a', 'svc/b']);
    await click(button('Move up'));
    expect(Object.keys(doc().w)).toEqual(['svc/b', 'a']);
    // Removing takes a second click.
    await click(button('Remove'));
    expect(Object.keys(doc().w)).toEqual(['svc/b', 'a']);
    await click(button('Remove secret?'));
    expect(Object.keys(doc().w)).toEqual(['a']);
  });

  it('edits keys: masked values revealed one at a time, JSON values kept while invalid, new keys', async () => {
    const { host, byLabel, button, click, type, key, doc } = await mount('{"w": {"a": {"K": "secret-1", "L": "secret-2", "N": 1.50}}}');
    expect(byLabel('Value of K')!.type).toBe('password');
    await click(button('Reveal K'));
    expect(byLabel('Value of K')!.type).toBe('text');
    await click(button('Reveal L'));
    expect(byLabel('Value of K')!.type).toBe('password');
    expect(byLabel('Value of L')!.type).toBe('text');
    expect(byLabel('Value of N')!.value).toBe('1.50');
    await type(byLabel('Value of N'), '{"a":');
    expect(host.textContent).toContain('Not valid JSON; the last valid value is kept.');
    expect(printed).toContain('"N": 1.50');
    await type(byLabel('Value of N'), '[1, 2]');
    expect(doc().w.a.N).toEqual([1, 2]);
    await type(byLabel('Value of K'), 'changed');
    expect(doc().w.a.K).toBe('changed');
    const fresh = byLabel('New key')!;
    await type(fresh, 'K');
    await key(fresh, 'Enter');
    expect(host.textContent).toContain('Duplicate key.');
    await type(fresh, 'TOKEN');
    await click(button('Add key'));
    expect(Object.keys(doc().w.a)).toEqual(['K', 'L', 'N', 'TOKEN']);
    expect(byLabel('Value of TOKEN')!.type).toBe('text');
    expect(host.textContent).toContain('is empty.');
    await click(button('Remove L'));
    expect(Object.keys(doc().w.a)).toEqual(['K', 'N', 'TOKEN']);
    // A description typed into an absent one is created at the front.
    await type(host.querySelector('input[placeholder="What this secret is for"]') as HTMLInputElement, 'db');
    expect(Object.keys(doc().w.a)[0]).toBe('__description__');
  });

  it('shows raw JSON only when asked, and the structured tab only for text that parses', async () => {
    const { host, button, click, type } = await mount('{"other": {}}');
    expect(host.textContent).toContain('No "w" object');
    await click(button('Raw JSON'));
    expect(host.querySelector('textarea')).toBeNull();
    expect(host.textContent).toContain('Raw JSON shows every value in plain text');
    await click(button('Show raw JSON'));
    await type(host.querySelector('textarea'), '{"w": ');
    expect(host.textContent).toContain('Fix the JSON to use the structured editor');
    expect(button('Structured')!.disabled).toBe(true);
    expect(host.querySelector('.secrets-parse-error')!.textContent).toBe('Line 1, column 7: unexpected end of input');
  });
});

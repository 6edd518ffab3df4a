import { act } from 'react';
import { afterEach, describe, expect, it } from 'vitest';
import { useTransport } from '../../bridge';
import { RecordingTransport } from '../../bridge/testTransport';
import { cleanup, render } from '../../testing/render';
import { S3LocationField } from './S3LocationPicker';

afterEach(cleanup);

const levels: Record<string, { folders: string[]; objects: { key: string; size: number }[] }> = {
  '': { folders: ['env/'], objects: [{ key: 'top.json', size: 3 }] },
  'env/': { folders: ['env/deep/'], objects: [{ key: 'env/b.json', size: 2048 }, { key: 'env/a.txt', size: 5 }] },
  'env/deep/': { folders: [], objects: [] },
};

async function mount(pick: 'object' | 'any', value = '') {
  const picked: string[] = [];
  const transport = new RecordingTransport((cmd, args) => {
    if (cmd === 'list_aws_profile_buckets') return { buckets: ['zeta', 'team'] };
    if (cmd === 's3_uri_picker_browse') return { bucket: args.bucket, prefix: args.prefix, nextToken: null, ...levels[args.prefix] };
    return null;
  });
  useTransport(transport);
  await render(<S3LocationField label="Where" value={value} onChange={(v) => picked.push(v)} profile="dev" profiles={['dev']}
    onProfileChange={() => {}} rules={{ pick, extensions: ['.json'] }} />);
  const settle = () => act(async () => new Promise((r) => setTimeout(r, 0)));
  // A listing row by the name it shows, else a button by its text.
  const button = (name: string | RegExp) =>
    [...document.querySelectorAll<HTMLButtonElement>('.secrets-picker-row')].find((b) => {
      const shown = b.querySelector('.secrets-picker-name')?.textContent ?? '';
      return typeof name === 'string' ? shown === name : name.test(shown);
    }) ??
    [...document.querySelectorAll('button')].find((b) => (typeof name === 'string' ? b.textContent === name : name.test(b.textContent ?? '')));
  const click = async (name: string | RegExp) => {
    const el = button(name);
    expect(el, String(name)).toBeTruthy();
    await act(async () => el!.click());
    await settle();
  };
  const names = () => [...document.querySelectorAll('.secrets-picker-name')].map((e) => e.textContent);
  return { transport, picked, click, button, names, settle };
}

describe('S3 location picker', () => {
  it('walks buckets and folders, lists each level once, and hands back the folder', async () => {
    const { transport, picked, click, button, names } = await mount('any');
    await click('Browse');
    expect(names()).toEqual(['team', 'zeta']);
    await click('team');
    expect(names()).toEqual(['env/', 'top.json']);
    await click('env/');
    expect(names()).toEqual(['deep/', 'a.txt', 'b.json']);
    expect(button(/a\.txt/)?.disabled).toBe(true);
    expect(button(/b\.json/)?.textContent).toContain('2.0 KB');
    await click('Up one level');
    await click('env/');
    const browses = transport.calls.filter((c) => c.cmd === 's3_uri_picker_browse').map((c) => (c.args as { prefix: string }).prefix);
    expect(browses).toEqual(['', 'env/']);
    expect(transport.calls.find((c) => c.cmd === 's3_uri_picker_browse')?.args).toEqual({ profile: 'dev', bucket: 'team', prefix: '', continuationToken: null });
    await click('Use this folder');
    expect(picked).toEqual(['s3://team/env/']);
  });

  it('starts at the typed folder and picks only objects when asked to', async () => {
    const { picked, click, button, names } = await mount('object', 's3://team/env/old.json');
    await click('Browse');
    expect(names()).toEqual(['deep/', 'a.txt', 'b.json']);
    expect(button('Use this folder')).toBeUndefined();
    await click(/b\.json/);
    expect(picked).toEqual(['s3://team/env/b.json']);
  });
});

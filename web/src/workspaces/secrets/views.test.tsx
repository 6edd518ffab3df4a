import { act } from 'react';
import { afterEach, describe, expect, it } from 'vitest';
import { useTransport } from '../../bridge';
import { RecordingTransport } from '../../bridge/testTransport';
import { cleanup, render } from '../../testing/render';
import type { ManagedFile, OpenedFile, SecretsRegistry } from './commands';
import SecretsWorkspace from './SecretsWorkspace';
import { WorkspaceActiveProvider, type WorkspaceProps } from '../../frame/workspaceContext';

afterEach(cleanup);

const file: ManagedFile = {
  id: 'prod', label: 'Prod', s3Uri: 's3://team/prod.json', s3Profile: 'dev', deployMode: 'direct', wrapperKey: 'w',
  target: { profile: 'dev', region: 'eu-west-1' }, terraformTargets: [], gitPath: null, kmsProfileMap: {}, terraformManagedNames: [], lastDeploy: null,
};
const registry: SecretsRegistry = { version: 1, files: [file], tools: { sops: null, terraform: null } };
const opened = (plaintext: string, etag: string): OpenedFile => ({
  fileId: 'prod', plaintext, object: { etag, versionId: null, lastModified: null, size: 10 }, versioningEnabled: true,
  decryptedWithProfile: 'dev', wrapperKeys: ['w'], sopsVersion: '3.9', repo: { state: 'notLinked', path: null, repoSha256: null, s3Sha256: null, message: null }, warnings: [],
});
const tools = (sopsError: string | null) => ({
  sops: { path: sopsError ? null : '/usr/bin/sops', version: sopsError ? null : 'sops 3.9', error: sopsError },
  terraform: { path: '/usr/bin/terraform', version: 'Terraform v1.11', error: null },
});

async function mount(answer: (cmd: string, args: any) => unknown, active = true, props: Partial<WorkspaceProps> = {}) {
  const transport = new RecordingTransport((cmd, args) => (cmd === 'plugin:event|listen' ? 1 : answer(cmd, args)));
  useTransport(transport);
  const host = await render(
    <WorkspaceActiveProvider value={active}>
      <SecretsWorkspace id="secrets" profile="dev" region="eu-west-1" leftCollapsed={false} onContextChange={() => {}} open={null} {...props} />
    </WorkspaceActiveProvider>,
  );
  const settle = () => act(async () => new Promise((r) => setTimeout(r, 0)));
  const click = async (el: Element | null | undefined) => {
    expect(el).toBeTruthy();
    await act(async () => (el as HTMLElement).click());
    await settle();
  };
  const button = (name: string) => [...document.querySelectorAll('button')].find((b) => b.textContent === name);
  const type = async (el: HTMLTextAreaElement | HTMLInputElement, value: string) => {
    const setter = Object.getOwnPropertyDescriptor(Object.getPrototypeOf(el), 'value')!.set!;
    await act(async () => {
      setter.call(el, value);
      el.dispatchEvent(new Event('input', { bubbles: true }));
    });
  };
  await settle();
  return { host, transport, click, button, type, settle };
}

// Each case clicks through several back-end answers; a loaded machine needs more than the default 5 s.
describe('Secrets workspace', { timeout: 30_000 }, () => {
  it('says when sops is missing and sets its path', async () => {
    const notFound = 'sops was not found. Install it or set its path in Secrets settings.';
    const { host, transport, click, button, type } = await mount((cmd) =>
      cmd === 'secrets_load_registry' ? registry : cmd === 'secrets_tool_status' ? tools(notFound) : cmd === 'secrets_set_tool_paths' ? { ...registry, tools: { sops: '/opt/sops', terraform: null } } : null,
    );
    expect(host.querySelector('[role="alert"]')!.textContent).toContain(notFound);
    await click(button('Set path'));
    const input = document.querySelector('input[placeholder="/opt/homebrew/bin/sops"]') as HTMLInputElement;
    expect(input).toBeTruthy();
    await type(input, '  /opt/sops ');
    await click(button('Save'));
    expect(transport.calls.filter((c) => c.cmd === 'secrets_set_tool_paths').map((c) => c.args)).toEqual([{ sops: '/opt/sops', terraform: null }]);
  });

  it('opens, edits the raw JSON, refuses an invalid document and saves under the opened ETag', async () => {
    const { host, transport, click, button, type } = await mount((cmd) =>
      cmd === 'secrets_load_registry' ? registry : cmd === 'secrets_tool_status' ? tools(null)
        : cmd === 'secrets_open' ? opened('{"w": {"app": {"A": "1"}}}', '"e1"')
        : cmd === 'secrets_save' ? { status: 'saved', object: { etag: '"e2"', versionId: 'v2', lastModified: null, size: 1 }, repo: { state: 'notLinked' }, repoError: null } : null,
    );
    expect(host.querySelector('[role="alert"]')).toBeNull();
    await click(host.querySelector('.secrets-file'));
    expect(host.textContent).toContain('Decrypting fetches the object from S3');
    await click(button('Decrypt and open'));
    // The editor starts on the structured view; the raw text shows only when asked for.
    expect(host.querySelector('textarea')).toBeNull();
    await click(button('Raw JSON'));
    await click(button('Show raw JSON'));
    const raw = host.querySelector('textarea') as HTMLTextAreaElement;
    expect(raw.value).toBe('{\n  "w": {\n    "app": {\n      "A": "1"\n    }\n  }\n}');
    await type(raw, '{"w": {"app": "flat"}}');
    expect(host.textContent).toContain('1 problem must be fixed before saving: "app" must be an object of keys.');
    expect(button('Save')!.disabled).toBe(true);
    await type(raw, '{"w": {"app": {"A": "2"');
    expect(host.querySelector('.secrets-parse-error')!.textContent).toBe('Line 1, column 24: unexpected end of input');
    await type(raw, '{"w": {"app": {"A": "2"}}}');
    expect(host.textContent).toContain('1 change');
    await click(button('Save'));
    expect(transport.calls.filter((c) => c.cmd === 'secrets_save').map((c) => c.args)).toEqual([
      { id: 'prod', plaintext: '{\n  "w": {\n    "app": {\n      "A": "2"\n    }\n  }\n}', baseEtag: '"e1"' },
    ]);
    expect(host.textContent).toContain('Saved and verified · version v2');
    expect(button('Save')!.disabled).toBe(true);
  });

  it('asks before an action drops unsaved edits; Keep editing keeps them, Discard and continue goes on', async () => {
    const other: ManagedFile = { ...file, id: 'stage', label: 'Stage', s3Uri: 's3://team/stage.json' };
    const two: SecretsRegistry = { ...registry, files: [file, other] };
    const { host, transport, click, button, type } = await mount((cmd) =>
      cmd === 'secrets_load_registry' ? two : cmd === 'secrets_tool_status' ? tools(null)
        : cmd === 'secrets_open' ? opened('{"w": {"app": {"A": "1"}}}', '"e1"') : null,
    );
    const fileButton = (label: string) => [...host.querySelectorAll('.secrets-file')].find((b) => b.textContent!.startsWith(label));
    const dialogText = () => document.querySelector('[role="dialog"]')?.textContent ?? null;
    const editRaw = async (text: string) => {
      await click(button('Raw JSON'));
      if (button('Show raw JSON')) await click(button('Show raw JSON'));
      await type(host.querySelector('textarea') as HTMLTextAreaElement, text);
    };
    await click(fileButton('Prod'));
    await click(button('Decrypt and open'));
    // A clean document switches without asking.
    await click(fileButton('Stage'));
    expect(dialogText()).toBeNull();
    expect(host.textContent).toContain('Decrypt and open');
    await click(fileButton('Prod'));
    await click(button('Decrypt and open'));
    await editRaw('{"w": {"app": {"A": "2"}}}');

    const cases: [string, () => Promise<void>, string][] = [
      ['switch', () => click(fileButton('Stage')), 'You have unsaved edits to Prod (1 key change). To switch files, discard them or go back and save.'],
      ['lock', () => click(button('Lock (discard plaintext from memory)')), 'You have unsaved edits to Prod (1 key change). To lock this file, discard them or go back and save.'],
    ];
    for (const [action, act, text] of cases) {
      expect([action, dialogText()]).toEqual([action, null]);
      await act();
      expect(dialogText()).toContain('Unsaved changes');
      expect(dialogText()).toContain(text);
      await click(button('Keep editing'));
      expect(dialogText()).toBeNull();
      expect((host.querySelector('textarea') as HTMLTextAreaElement).value).toBe('{"w": {"app": {"A": "2"}}}');
      expect(host.querySelector('.secrets-file.selected')!.textContent).toContain('Prod');
    }
    // A document that does not parse is dirty as well, with no key changes to count.
    await editRaw('{"w": ');
    await click(fileButton('Stage'));
    expect(dialogText()).toContain('You have unsaved edits to Prod. To switch files, discard them or go back and save.');
    await click(button('Discard and continue'));
    expect(dialogText()).toBeNull();
    expect(host.querySelector('.secrets-file.selected')!.textContent).toContain('Stage');
    expect(host.querySelector('textarea')).toBeNull();
    expect(host.textContent).toContain('Decrypt and open');
    expect(transport.calls.filter((c) => c.cmd === 'secrets_save')).toHaveLength(0);
  });

  it('forgets a file after asking, and keeps it when the back end refuses', async () => {
    let refuse = true;
    const { host, transport, click, button, type, settle } = await mount((cmd) => {
      if (cmd === 'secrets_load_registry') return registry;
      if (cmd === 'secrets_tool_status') return tools(null);
      if (cmd === 'secrets_open') return opened('{"w": {"app": {"A": "1"}}}', '"e1"');
      if (cmd === 'secrets_remove_file_config') return refuse ? Promise.reject('The workspace file is read-only.') : { ...registry, files: [] };
      return null;
    });
    const dialogText = () => document.querySelector('[role="dialog"]')?.textContent ?? null;
    const menuItem = async (name: string) => {
      const trigger = host.querySelector('button[aria-label="File actions"]') as HTMLElement;
      await act(async () => trigger.dispatchEvent(new KeyboardEvent('keydown', { key: 'Enter', bubbles: true })));
      await settle();
      await click([...document.querySelectorAll('[role="menuitem"]')].find((m) => m.textContent === name));
    };
    await click(host.querySelector('.secrets-file'));
    await click(button('Decrypt and open'));
    await click(button('Raw JSON'));
    await click(button('Show raw JSON'));
    await type(host.querySelector('textarea') as HTMLTextAreaElement, '{"w": {"app": {"A": "2"}, "db": {"B": "3"}}}');

    // Unsaved edits first go through the guard; keeping them leaves everything as it was.
    await menuItem('Forget file…');
    expect(dialogText()).toContain('You have unsaved edits to Prod (2 key changes). To forget this file, discard them or go back and save.');
    await click(button('Keep editing'));
    expect(dialogText()).toBeNull();
    await menuItem('Forget file…');
    await click(button('Discard and continue'));
    expect(host.querySelector('textarea')).toBeNull();
    expect(dialogText()).toContain('Forget this file?');
    expect(dialogText()).toContain('Removes Prod from Calderix only. The S3 object, repository copy and deployed secrets are untouched; you can import it again later.');
    await click(button('Cancel'));
    expect(transport.calls.filter((c) => c.cmd === 'secrets_remove_file_config')).toHaveLength(0);

    // A clean file asks only the question; a refusal shows the back end's text and keeps the file.
    await menuItem('Forget file…');
    await click(button('Forget file'));
    expect(document.querySelector('[role="dialog"] [role="alert"]')!.textContent).toBe('The workspace file is read-only.');
    expect(host.querySelector('.secrets-file.selected')!.textContent).toContain('Prod');
    refuse = false;
    await click(button('Forget file'));
    expect(transport.calls.filter((c) => c.cmd === 'secrets_remove_file_config').map((c) => c.args)).toEqual([{ id: 'prod' }, { id: 'prod' }]);
    expect(dialogText()).toBeNull();
    expect(host.querySelector('.secrets-file')).toBeNull();
    expect(host.textContent).toContain('No managed files yet.');
    expect(host.textContent).toContain('SOPS secrets');
  });

  it('sums up the file: object, version, the profile that reads it and the repository copy', async () => {
    const status = { fileId: 'prod', object: { etag: '"0123456789abcdef"', versionId: null, lastModified: null, size: 10 }, versioningEnabled: false,
      repo: { state: 'notLinked', path: null, repoSha256: null, s3Sha256: null, message: null }, error: null, checkedAt: '2026-01-01T00:00:00Z' };
    const { host, click, button, type } = await mount((cmd) =>
      cmd === 'secrets_load_registry' ? registry : cmd === 'secrets_tool_status' ? tools(null) : cmd === 'secrets_file_status' ? status
        : cmd === 'secrets_open' ? { ...opened('{"w": {"app": {"A": "1"}}}', '"e1"'), object: { etag: '"e1"', versionId: 'v-1', lastModified: null, size: 10 }, decryptedWithProfile: 'kms-prod' }
        : cmd === 'secrets_save' ? { status: 'saved', object: { etag: '"e2"', versionId: '3HL4kqtJlcpXroDTDmJ+rmSpXd3dIbrHY', lastModified: null, size: 1 }, repo: { state: 'notLinked' }, repoError: null } : null,
    );
    const rows = () => [...host.querySelectorAll('[data-testid="secrets-summary"] .secrets-summary-row')].map((r) =>
      [...r.children].map((c) => c.textContent));
    await click(host.querySelector('.secrets-file'));
    const steps: [string, () => Promise<void>, string[][]][] = [
      ['locked, from the status', async () => {}, [['S3 object', 's3://team/prod.json'], ['Version', 'ETag 0123456789'], ['S3 profile', 'dev'], ['Repository copy', 'Not linked']]],
      ['open', () => click(button('Decrypt and open')), [['S3 object', 's3://team/prod.json'], ['Version', 'v-1'], ['Decrypted with', 'kms-prod'], ['Repository copy', 'Not linked']]],
      ['saved', async () => {
        await click(button('Raw JSON'));
        await click(button('Show raw JSON'));
        await type(host.querySelector('textarea') as HTMLTextAreaElement, '{"w": {"app": {"A": "2"}}}');
        await click(button('Save'));
      }, [['S3 object', 's3://team/prod.json'], ['Version', '3HL4kqtJlc…'], ['Decrypted with', 'kms-prod'], ['Repository copy', 'Not linked']]],
    ];
    for (const [name, step, want] of steps) {
      await step();
      expect([name, rows()]).toEqual([name, want]);
    }
    expect(host.querySelector('[data-testid="secrets-summary"] [title="3HL4kqtJlcpXroDTDmJ+rmSpXd3dIbrHY"]')).toBeTruthy();
  });

  it('saves with Ctrl+S or Command+S only when a save is possible and the workspace is active', async () => {
    for (const active of [true, false]) {
      let saves = 0;
      const { host, transport, click, button, type, settle } = await mount((cmd) =>
        cmd === 'secrets_load_registry' ? registry : cmd === 'secrets_tool_status' ? tools(null)
          : cmd === 'secrets_open' ? opened('{"w": {"app": {"A": "1"}}}', '"e1"')
          : cmd === 'secrets_save' ? { status: 'saved', object: { etag: `"s${++saves}"`, versionId: null, lastModified: null, size: 1 }, repo: { state: 'notLinked' }, repoError: null } : null,
        active,
      );
      const press = async (init: KeyboardEventInit) => {
        const e = new KeyboardEvent('keydown', { bubbles: true, cancelable: true, ...init });
        await act(async () => void (host.querySelector('textarea') ?? document.body).dispatchEvent(e));
        await settle();
        return e.defaultPrevented;
      };
      const saved = () => transport.calls.filter((c) => c.cmd === 'secrets_save').map((c) => (c.args as { baseEtag: string }).baseEtag);
      await click(host.querySelector('.secrets-file'));
      // No document open: the keys are left alone.
      expect(await press({ key: 's', ctrlKey: true })).toBe(false);
      await click(button('Decrypt and open'));
      await click(button('Raw JSON'));
      await click(button('Show raw JSON'));
      const raw = () => host.querySelector('textarea') as HTMLTextAreaElement;
      // Each step: the edit, the keys, the saves so far (by the ETag they were based on), and
      // whether the shortcut was taken from the web view.
      const steps: [string, string | null, KeyboardEventInit, string[], boolean][] = [
        ['clean document', null, { key: 's', ctrlKey: true }, [], true],
        ['a validation error', '{"w": {"app": "flat"}}', { key: 's', ctrlKey: true }, [], true],
        ['text that does not parse', '{"w": ', { key: 's', metaKey: true }, [], true],
        ['another modifier', '{"w": {"app": {"A": "2"}}}', { key: 's', ctrlKey: true, shiftKey: true }, [], false],
        ['Ctrl+S', null, { key: 's', ctrlKey: true }, ['"e1"'], true],
        ['Command+S', '{"w": {"app": {"A": "3"}}}', { key: 'S', metaKey: true }, ['"e1"', '"s1"'], true],
      ];
      for (const [name, text, keys, want, taken] of steps) {
        // A saved version asks again before showing plain text.
        if (button('Show raw JSON')) await click(button('Show raw JSON'));
        if (text !== null) await type(raw(), text);
        const prevented = await press(keys);
        expect([active, name, saved(), prevented]).toEqual([active, name, active ? want : [], active && taken]);
      }
      await cleanup();
    }
  });

  it('selects a file asked for from elsewhere and reports it as the context', async () => {
    const other: ManagedFile = { ...file, id: 'stage', label: 'Stage', s3Uri: 's3://team/stage.json', target: { profile: 'dev', region: 'ap-south-1' } };
    const contexts: unknown[] = [];
    const { host } = await mount((cmd) => (cmd === 'secrets_load_registry' ? { ...registry, files: [file, other] } : cmd === 'secrets_tool_status' ? tools(null) : null), true, {
      open: { id: 'stage', nonce: 1 },
      onContextChange: (c) => contexts.push(c),
    });
    expect(host.querySelector('.secrets-file.selected')!.textContent).toContain('Stage');
    expect(contexts[0]).toEqual({ resource: 'SOPS secrets', region: 'eu-west-1' });
    expect(contexts.at(-1)).toEqual({ resource: 'Stage', region: 'ap-south-1' });
  });

  it('merges a conflict onto the newer version with the chosen values', async () => {
    let opens = 0;
    const { host, transport, click, button, type } = await mount((cmd) =>
      cmd === 'secrets_load_registry' ? registry : cmd === 'secrets_tool_status' ? tools(null)
        : cmd === 'secrets_open' ? (opens++ === 0 ? opened('{"w": {"a": {"K": "1", "L": "1"}}}', '"e1"') : opened('{"w": {"a": {"K": "theirs", "L": "2"}}}', '"e9"'))
        : cmd === 'secrets_save' ? { status: 'conflict', message: 'The file changed in S3 since you opened it.' } : null,
    );
    await click(host.querySelector('.secrets-file'));
    await click(button('Decrypt and open'));
    await click(button('Raw JSON'));
    await click(button('Show raw JSON'));
    await type(host.querySelector('textarea') as HTMLTextAreaElement, '{"w": {"a": {"K": "mine", "L": "1"}}}');
    await click(button('Save'));
    expect(host.textContent).toContain('The file changed in S3 since you opened it.');
    const dialog = document.body.textContent!;
    expect(dialog).toContain('Someone saved a newer version (ETag e9). Nothing of yours was written. 1 key was changed on both sides; choose a value for each.');
    const cells = [...document.querySelectorAll('.secrets-conflicts tbody td')].map((td) => td.textContent);
    expect(cells).toEqual(['a · K', '••••••', '••••••']);
    await click(button('Use merged result'));
    // A new version of the document asks again before showing plain text.
    await click(button('Show raw JSON'));
    expect((host.querySelector('textarea') as HTMLTextAreaElement).value).toBe('{\n  "w": {\n    "a": {\n      "K": "mine",\n      "L": "2"\n    }\n  }\n}');
    expect(host.textContent).toContain('Merged onto the latest version. Review, then save again.');
    expect(transport.calls.filter((c) => c.cmd === 'secrets_open')).toHaveLength(2);
  });
});

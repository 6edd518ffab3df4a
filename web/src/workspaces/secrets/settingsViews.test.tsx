import { act, useState } from 'react';
import { afterEach, describe, expect, it } from 'vitest';
import { useTransport } from '../../bridge';
import { RecordingTransport } from '../../bridge/testTransport';
import { heldAnswers } from '../../testing/heldAnswers';
import { cleanup, render } from '../../testing/render';
import type { ManagedFile, SecretsRegistry } from './commands';
import type { FileStatus } from './fileCommands';
import { FileSettingsDialog } from './FileSettingsDialog';
import { RepoCopyControls } from './RepoCopyControls';

afterEach(cleanup);

const file: ManagedFile = {
  id: 'prod', label: 'Prod', s3Uri: 's3://team/prod.json', s3Profile: 'dev', deployMode: 'direct', wrapperKey: 'w',
  target: { profile: 'dev', region: 'eu-west-1' }, terraformTargets: [], gitPath: '/repo/prod.json', kmsProfileMap: {}, terraformManagedNames: [], lastDeploy: null,
};
const status = (state: string, sha: string | null): FileStatus => ({
  fileId: 'prod', object: { etag: '"e1"', versionId: null, lastModified: null, size: 1 }, versioningEnabled: true, error: null, checkedAt: '',
  repo: { state, path: '/repo/prod.json', repoSha256: sha, s3Sha256: 'x', message: null },
});

async function setup(answer: (cmd: string, args: any) => unknown) {
  const transport = new RecordingTransport((cmd, args) => (cmd === 'plugin:event|listen' ? 1 : answer(cmd, args)));
  useTransport(transport);
  const settle = () => act(async () => new Promise((r) => setTimeout(r, 0)));
  const button = (name: string) => [...document.querySelectorAll('button')].find((b) => b.textContent === name);
  const click = async (el: Element | null | undefined) => {
    expect(el).toBeTruthy();
    await act(async () => (el as HTMLElement).click());
    await settle();
  };
  return { transport, button, click, settle };
}

describe('repository copy row', () => {
  it('pushes with what the status saw and shows a conflict', async () => {
    const { transport, button, click } = await setup((cmd) =>
      cmd === 'secrets_file_status' ? status('differs', 'abc')
        : cmd === 'secrets_repo_push' ? { status: 'conflict', message: 'The file changed in S3 since it was compared; nothing was uploaded.' } : null);
    const host = await render(<RepoCopyControls file={file} />);
    expect(host.textContent).toContain('differs');
    await click(button('Upload repository copy to S3…'));
    expect(document.body.textContent).toContain('Replaces the S3 object with the repository file after checking it decrypts.');
    await click(button('Upload to S3'));
    expect(transport.calls.filter((c) => c.cmd === 'secrets_repo_push').map((c) => c.args)).toEqual([
      { id: 'prod', expectedEtag: '"e1"', expectedRepoSha256: 'abc' },
    ]);
    expect(host.querySelector('[role="alert"]')!.textContent).toBe('The file changed in S3 since it was compared; nothing was uploaded.');
    expect(transport.calls.filter((c) => c.cmd === 'secrets_file_status')).toHaveLength(2);
  });

  it('pulls a missing copy and falls back to its own sentence on a failure without text', async () => {
    const { transport, button, click } = await setup((cmd) => {
      if (cmd === 'secrets_file_status') return status('missing', null);
      if (cmd === 'secrets_repo_pull') throw new Error('');
      return null;
    });
    const host = await render(<RepoCopyControls file={file} />);
    expect(button('Upload repository copy to S3…')).toBeUndefined();
    await click(button('Write S3 version to repository…'));
    expect(document.body.textContent).toContain('Overwrites /repo/prod.json with the encrypted S3 object (ETag e1).');
    await click(button('Overwrite repository file'));
    expect(transport.calls.filter((c) => c.cmd === 'secrets_repo_pull').map((c) => c.args)).toEqual([{ id: 'prod', expectedEtag: '"e1"' }]);
    expect(host.querySelector('[role="alert"]')!.textContent).toBe('Could not sync the repository copy.');
  });
});

describe('repository copy row of the next file chosen', () => {
  it('shows nothing of the last file\'s comparison while its own is read', async () => {
    const held = heldAnswers();
    const { button, settle } = await setup((cmd, args) =>
      cmd === 'secrets_file_status' ? (args.id === 'prod' ? status('differs', 'abc') : held.hold('stage', { ...status('same', 'def'), fileId: 'stage' })) : null);
    let choose: (f: ManagedFile) => void = () => {};
    function Chooser() {
      const [chosen, setChosen] = useState(file);
      choose = setChosen;
      return <RepoCopyControls file={chosen} />;
    }
    const host = await render(<Chooser />);
    expect(host.textContent).toContain('differs');
    expect(button('Upload repository copy to S3…')).toBeTruthy();

    await act(async () => choose({ ...file, id: 'stage', label: 'Stage', s3Uri: 's3://team/stage.json', gitPath: '/repo/stage.json' }));
    await settle();
    expect(host.textContent).not.toContain('differs');
    expect(button('Upload repository copy to S3…')).toBeUndefined();
    expect(button('Write S3 version to repository…')).toBeUndefined();

    await held.release('stage');
    expect(host.textContent).toContain('Matches');
  });
});

describe('file settings dialog', () => {
  it('sends the edited file and hands back the registry', async () => {
    const registry: SecretsRegistry = { version: 1, files: [{ ...file, label: 'Prod EU' }], tools: { sops: null, terraform: null } };
    const { transport, button, click } = await setup((cmd) => (cmd === 'secrets_save_file_config' ? registry : null));
    let saved: [SecretsRegistry, string] | null = null;
    await render(<FileSettingsDialog mode="edit" file={file} kmsArns={['arn:aws:kms:eu-west-1:111111111111:key/k']} profiles={['dev', 'ops']} profile="dev"
      region="eu-west-1" onClose={() => {}} onSaved={(r, id) => (saved = [r, id])} />);
    const dialog = document.querySelector('[role="dialog"]')!;
    expect(dialog.textContent).toContain('Settings · Prod');
    expect(dialog.textContent).toContain('111111111111');
    // The location is fixed; no source to inspect and no keys to choose, as for a new file or an import.
    expect(dialog.textContent).toContain('The S3 location of a managed file cannot change; import it again to move it.');
    expect((dialog.querySelector('input[value="s3://team/prod.json"]') as HTMLInputElement).disabled).toBe(true);
    expect(dialog.textContent).not.toContain('Encryption · KMS keys');
    expect(dialog.textContent).not.toContain('Existing S3 object');
    const labelInput = [...dialog.querySelectorAll('label')].find((l) => l.textContent?.startsWith('Label'))!.querySelector('input')!;
    const setter = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value')!.set!;
    await act(async () => {
      setter.call(labelInput, '');
      labelInput.dispatchEvent(new Event('input', { bubbles: true }));
    });
    expect(dialog.textContent).toContain('Add a label.');
    expect(button('Save settings')!.disabled).toBe(true);
    await act(async () => {
      setter.call(labelInput, ' Prod EU ');
      labelInput.dispatchEvent(new Event('input', { bubbles: true }));
    });
    await click(button('Save settings'));
    expect(transport.calls.filter((c) => c.cmd === 'secrets_save_file_config').map((c) => (c.args as { file: ManagedFile }).file.label)).toEqual(['Prod EU']);
    expect((transport.calls.find((c) => c.cmd === 'secrets_save_file_config')!.args as { file: ManagedFile }).file).toMatchObject({
      id: 'prod', s3Uri: 's3://team/prod.json', s3Profile: 'dev', gitPath: '/repo/prod.json', target: { profile: 'dev', region: 'eu-west-1' },
    });
    expect(saved).toEqual([registry, 'prod']);
  });
});

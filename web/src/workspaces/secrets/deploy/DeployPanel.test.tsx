import { act } from 'react';
import { afterEach, describe, expect, it } from 'vitest';
import { useTransport } from '../../../bridge';
import { deliver } from '../../../bridge/callbacks';
import { RecordingTransport } from '../../../bridge/testTransport';
import { cleanup, render } from '../../../testing/render';
import type { ManagedFile, SecretsRegistry } from '../commands';
import { parseJsonTree } from '../jsonTree';
import type { DirectPlan, TerraformStatus } from './commands';
import { DeployPanel } from './DeployPanel';
import type { DeployDocument } from './deployModel';

afterEach(cleanup);

const direct: ManagedFile = {
  id: 'prod', label: 'Prod', s3Uri: 's3://team/prod.json', s3Profile: 'dev', deployMode: 'direct', wrapperKey: 'w',
  target: { profile: 'deployer', region: 'eu-west-1' }, terraformTargets: [], gitPath: null, kmsProfileMap: {}, terraformManagedNames: [], lastDeploy: null,
};
const stack: ManagedFile = {
  ...direct, id: 'stack', deployMode: 'terraform', target: null, gitPath: '/repo/prod.json',
  terraformTargets: [{ id: 't1', label: 'Prod stack', workingDir: '/repo/stack', initArgs: [], planArgs: ['-var=x=1'], awsProfile: 'ops' }],
};
const registry: SecretsRegistry = { version: 1, files: [direct, stack], tools: { sops: null, terraform: null } };
const object = (etag: string) => ({ etag, versionId: null, lastModified: null, size: 10 });
const fileStatus = (etag: string) => ({
  fileId: 'prod', object: object(etag), versioningEnabled: true, error: null, checkedAt: 'now',
  repo: { state: 'notLinked', path: null, repoSha256: null, s3Sha256: null, message: null },
});
const plan: DirectPlan = {
  fingerprint: { fileId: 'prod', s3Uri: 's3://team/prod.json', s3Etag: '"e1"', s3VersionId: null, profile: 'deployer', region: 'eu-west-1', account: '111122223333', secrets: [] },
  callerArn: 'arn:aws:sts::111122223333:assumed-role/Deployer/alice',
  items: [
    { name: 'app/db', arn: 'arn:db', currentVersionId: 'v1', desiredSha256: 'a', currentSha256: 'b', terraformManaged: null,
      diff: { action: 'update', keys: [{ key: 'PASSWORD', change: 'changed' }, { key: 'USER', change: 'unchanged' }], valueChanged: true, formatOnly: false, descriptionChanged: false, tagsChanged: false, note: null } },
    { name: 'app/new', arn: null, currentVersionId: null, desiredSha256: 'c', currentSha256: null, terraformManaged: null,
      diff: { action: 'create', keys: [{ key: 'TOKEN', change: 'added' }], valueChanged: true, formatOnly: false, descriptionChanged: false, tagsChanged: false, note: null } },
    { name: 'app/same', arn: 'arn:same', currentVersionId: 'v1', desiredSha256: 'd', currentSha256: 'd', terraformManaged: null,
      diff: { action: 'unchanged', keys: [], valueChanged: false, formatOnly: false, descriptionChanged: false, tagsChanged: false, note: null } },
  ],
  orphans: [], warnings: [], createdAt: 'now', versioningEnabled: true,
};

async function mount(fileId: string, answer: (cmd: string, args: any) => unknown, document: DeployDocument | null = null) {
  const transport = new RecordingTransport((cmd, args) =>
    cmd === 'plugin:event|listen' ? 1 : cmd === 'secrets_load_registry' ? registry : answer(cmd, args));
  useTransport(transport);
  const settle = () => act(async () => new Promise((r) => setTimeout(r, 0)));
  const host = await render(<DeployPanel fileId={fileId} profile="dev" region="eu-west-1" document={document} />);
  await settle();
  await settle();
  const buttons = (name: string) => [...window.document.querySelectorAll('button')].filter((b) => b.textContent === name);
  const click = async (el: Element | null | undefined) => {
    expect(el).toBeTruthy();
    await act(async () => (el as HTMLElement).click());
    await settle();
  };
  return { host, transport, settle, buttons, click };
}

describe('Direct deploy panel', () => {
  it('plans, confirms with the fingerprint and counts, and shows a stale apply without a plan', async () => {
    const { host, transport, buttons, click } = await mount('prod', (cmd) =>
      cmd === 'secrets_file_status' ? fileStatus('"e1"') : cmd === 'secrets_plan_direct' ? plan
        : cmd === 'secrets_apply_direct' ? { status: 'stale', reasons: ['app/db changed since the plan.'] } : null);
    expect(host.textContent).toContain('Resolved on plan');
    await click(buttons('Plan / check drift')[0]);
    expect([...host.querySelectorAll('.secrets-deploy-chips .chip')].map((c) => c.textContent)).toEqual(['1 create', '1 update', '1 unchanged']);
    expect(host.textContent).toContain('Planned');
    expect(host.textContent).toContain('as alice');
    expect(host.textContent).toContain('1 unchanged secret');
    await click(buttons('Apply 2 changes')[0]);
    const apply = buttons('Apply to 111122223333')[0] as HTMLButtonElement;
    expect(apply.disabled).toBe(true);
    expect(window.document.body.textContent).toContain('Creates 1 and updates 1 secret from S3 version ETag e1.');
    await click(window.document.querySelector('.secrets-deploy-check input'));
    expect(apply.disabled).toBe(false);
    await click(apply);
    expect(transport.calls.filter((c) => c.cmd === 'secrets_apply_direct').map((c) => c.args)).toEqual([{
      id: 'prod', fingerprint: plan.fingerprint, confirmation: { account: '111122223333', profile: 'deployer', region: 'eu-west-1', create: 1, update: 1 },
    }]);
    expect(host.textContent).toContain('Stale plan — nothing was written. app/db changed since the plan.');
    expect(buttons('Apply 2 changes')).toHaveLength(0);
    expect(host.querySelector('.secrets-deploy-plan')).toBeNull();
  });

  it('disables Apply when S3 moved after the plan, and reveals values', async () => {
    const tree = parseJsonTree('{"w": {"app/db": {"PASSWORD": "new-pass", "USER": "app"}}}');
    const { host, buttons, click } = await mount('prod', (cmd, args) =>
      cmd === 'secrets_file_status' ? fileStatus('"e2"') : cmd === 'secrets_plan_direct' ? plan
        : cmd === 'secrets_reveal_deployed_value' ? `old:${args.name}:${args.key}` : null,
      { tree, etag: '"e1"', dirty: true });
    expect(host.textContent).toContain('Unsaved edits are not part of a plan.');
    await click(buttons('Plan / check drift')[0]);
    expect(host.textContent).toContain('The file in S3 changed after this plan. Re-plan before applying.');
    expect((buttons('Apply 2 changes')[0] as HTMLButtonElement).disabled).toBe(true);
    await click(buttons('Reveal PASSWORD values')[0]);
    const values = [...host.querySelectorAll('.secrets-deploy-values dd')].map((d) => d.textContent);
    expect(values).toEqual(['open this S3 version, unedited, to reveal', 'old:app/db:PASSWORD']);
    await click(buttons('Reveal TOKEN values')[0]);
    expect([...host.querySelectorAll('.secrets-deploy-values dd')].map((d) => d.textContent).slice(2)).toEqual(['open this S3 version, unedited, to reveal', '(absent)']);
    await click(buttons('Hide PASSWORD values')[0]);
    expect(host.querySelectorAll('.secrets-deploy-values')).toHaveLength(1);
  });
});

describe('Deploy panel without a target', () => {
  it('offers no plan for a direct file without a target and asks for a Terraform target', async () => {
    const cases: [ManagedFile, string][] = [
      [{ ...direct, target: null }, 'Plan / check drift'],
      [{ ...stack, terraformTargets: [] }, "Add a Terraform target in the file's settings."],
    ];
    try {
      for (const [file, want] of cases) {
        registry.files = [file];
        const { host, buttons, transport } = await mount(file.id, (cmd) => (cmd === 'secrets_file_status' ? fileStatus('"e1"') : null));
        if (file.deployMode === 'direct') expect((buttons(want)[0] as HTMLButtonElement).disabled).toBe(true);
        else expect(host.textContent).toContain(want);
        expect(transport.calls.map((c) => c.cmd).filter((c) => c.startsWith('secrets_plan') || c.startsWith('secrets_terraform'))).toEqual([]);
        await cleanup();
      }
    } finally {
      registry.files = [direct, stack];
    }
  });
});

describe('Terraform deploy panel', () => {
  const status = (repoState: string, saved: boolean): TerraformStatus => ({
    initialized: true, backendOk: true, backendMessage: null, repoInsideWorkingDir: true, object: object('"e1"'),
    repo: { state: repoState, path: '/repo/prod.json', repoSha256: null, s3Sha256: null, message: null },
    savedPlan: saved ? { createdAt: '2026-01-01T00:00:00Z', s3Etag: '"e1"', s3VersionId: null,
      summary: { add: 2, change: 0, destroy: 0, replace: 0, hasDestroy: false, resources: [], drifted: [], outputChanges: [], terraformVersion: null } } : null,
  });

  it('keeps Plan off while the repository copy differs', async () => {
    const { host, buttons } = await mount('stack', (cmd) => (cmd === 'secrets_terraform_status' ? status('differs', false) : null));
    expect(host.textContent).toContain('Repository copy differs from S3');
    expect((buttons('Plan')[0] as HTMLButtonElement).disabled).toBe(true);
    expect(buttons('Upload repo copy to S3')).toHaveLength(1);
  });

  it('shows only the current run\u2019s output and its result', async () => {
    let finish: (v: unknown) => void = () => {};
    let saved = false;
    const { host, transport, buttons, click, settle } = await mount('stack', (cmd) =>
      cmd === 'secrets_terraform_status' ? status('same', saved)
        : cmd === 'secrets_terraform_run' ? new Promise((r) => (finish = r)) : null);
    await click(buttons('Plan')[0]);
    expect(host.textContent).toContain('terraform plan…');
    const listenCall = transport.calls.find((c) => c.cmd === 'plugin:event|listen')!.args as { handler: number };
    const runId = (transport.calls.find((c) => c.cmd === 'secrets_terraform_run')!.args as { runId: string }).runId;
    expect(runId).toMatch(/^[0-9a-f-]{36}$/);
    const line = (id: string, stream: string, text: string) =>
      act(async () => deliver([{ callback: listenCall.handler, payload: { event: 'secrets://terraform-output', id: 1, payload: { runId: id, stream, line: text } } }]));
    await line('an-earlier-run', 'stdout', 'old output');
    await line(runId, 'system', '$ terraform plan');
    await line(runId, 'stderr', 'Warning: something');
    const out = host.querySelector('[data-testid="terraform-output"]')!;
    expect([...out.children].map((s) => [s.className, s.textContent])).toEqual([['system', '$ terraform plan\n'], ['stderr', 'Warning: something\n']]);
    expect(buttons('Cancel')).toHaveLength(1);
    saved = true;
    await act(async () => finish({ step: 'plan', exitCode: 2, cancelled: false, ok: true, hasChanges: true, stale: null, lastDeploy: null,
      summary: { add: 2, change: 0, destroy: 0, replace: 0, hasDestroy: false, resources: [], drifted: [], outputChanges: [], terraformVersion: null } }));
    await settle();
    expect(buttons('Cancel')).toHaveLength(0);
    expect(host.textContent).toContain('Saved plan');
    expect(host.textContent).toContain('2 to add, 0 to change, 0 to replace, 0 to destroy · planned');
    expect((buttons('Apply plan')[0] as HTMLButtonElement).disabled).toBe(false);
  });
});

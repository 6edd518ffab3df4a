import { describe, expect, it } from 'vitest';
import type { ManagedFile } from './commands';
import { addTarget, detectMappings, draftOf, fileOf, kmsAccounts, labelSlug, newId, settingsProblems, splitNames, type SettingsDraft } from './settingsModel';

const file: ManagedFile = {
  id: 'prod', label: 'Prod', s3Uri: 's3://team/env/prod.json', s3Profile: 'dev', deployMode: 'direct', wrapperKey: 'stage_secrets',
  target: { profile: 'dev', region: 'eu-west-1' }, terraformTargets: [], gitPath: null, kmsProfileMap: { '222222222222': 'old' },
  terraformManagedNames: ['a/b'], lastDeploy: null,
};

describe('file settings model', () => {
  it('makes slugs and ids', () => {
    const slugs: [string, string][] = [['Staging stage secrets', 'staging-stage-secrets'], ['  --  ', 'secrets'], ['Ünï App_2', 'n-app-2']];
    for (const [label, slug] of slugs) expect(labelSlug(label)).toBe(slug);
    expect(newId()).toMatch(/^[A-Za-z0-9-]{1,36}$/);
    expect(splitNames(' a/b,c  d,,')).toEqual(['a/b', 'c', 'd']);
  });

  it('lists the failing checks in footer order', () => {
    const d = draftOf(file, 'us-east-1');
    const cases: [Partial<typeof d>, string[]][] = [
      [{}, []],
      [{ label: ' ', wrapperKey: '' }, ['Add a label.', 'Choose the wrapper key.']],
      [{ s3Uri: 's3://team/env/' }, ['Choose where the encrypted .json file lives in S3.']],
      [{ s3Uri: 's3://team/env/prod.yaml' }, ['Choose where the encrypted .json file lives in S3.']],
      [{ targetRegion: '' }, ['Choose the direct deploy profile and region.']],
      [{ deployMode: 'terraform' }, ['Terraform mode needs a linked repository file.', 'Add a Terraform stack target.']],
      [{ deployMode: 'terraform', gitPath: '/r/p.json', targets: [{ id: 't', label: 'x', workingDir: '', initArgs: '', planArgs: '', awsProfile: 'dev' }] },
        ['Complete every Terraform target.']],
    ];
    for (const [patch, want] of cases) expect(settingsProblems({ ...d, ...patch }), JSON.stringify(patch)).toEqual(want);
  });

  it('sends the trimmed file with only current mappings and split arguments', () => {
    const accounts = kmsAccounts(['arn:aws:kms:eu-west-1:111111111111:key/k', 'arn:aws:kms:eu-west-1:111111111111:alias/a'], file.kmsProfileMap);
    expect(accounts).toEqual(['111111111111', '222222222222']);
    let d: SettingsDraft = { ...draftOf(file, 'us-east-1'), label: ' Prod 2 ', kmsProfileMap: { '111111111111': 'ops', '222222222222': '', '333333333333': 'gone' } };
    expect(fileOf(d, accounts)).toMatchObject({ label: 'Prod 2', kmsProfileMap: { '111111111111': 'ops' }, target: { profile: 'dev', region: 'eu-west-1' }, terraformTargets: [] });
    d = addTarget({ ...d, deployMode: 'terraform', gitPath: ' /r/p.json ' }, 'dev');
    d = { ...d, targets: [{ ...d.targets[0], label: ' stage ', workingDir: '/tf ', initArgs: ' -reconfigure  -upgrade', planArgs: '-var-file=a.tfvars' }] };
    const sent = fileOf(d, accounts);
    expect(sent.target).toBeNull();
    expect(sent.gitPath).toBe('/r/p.json');
    expect(sent.terraformTargets).toEqual([{ id: d.targets[0].id, label: 'stage', workingDir: '/tf', initArgs: ['-reconfigure', '-upgrade'], planArgs: ['-var-file=a.tfvars'], awsProfile: 'dev' }]);
    expect(d.targets[0].id).toHaveLength(12);
  });

  it('maps unmapped accounts from the profiles signed in to them', () => {
    const r = detectMappings(['111111111111', '222222222222'], { '222222222222': 'old' }, [
      { profile: 'ops', account: '111111111111', error: null },
      { profile: 'other', account: '222222222222', error: null },
      { profile: 'lapsed', account: null, error: 'expired' },
    ]);
    expect(r).toEqual({ map: { '111111111111': 'ops', '222222222222': 'old' }, notSignedIn: ['lapsed'] });
  });
});

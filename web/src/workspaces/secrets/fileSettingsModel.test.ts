import { describe, expect, it } from 'vitest';
import type { ManagedFile } from './commands';
import {
  addTarget,
  detectMappings,
  draftAccounts,
  draftFile,
  editDraft,
  kmsAccounts,
  labelSlug,
  locationTexts,
  newDocumentText,
  newId,
  parseS3Location,
  pickerRows,
  resolvePickerPath,
  selectionProblem,
  settingsProblems,
  sizeText,
  splitNames,
  storedUri,
  type SettingsDraft,
} from './fileSettingsModel';

describe('parseS3Location', () => {
  it.each([
    ['s3://bucket//a///b/', 's3://bucket/a/b/'],
    ['S3://bucket/x.json', 's3://bucket/x.json'],
    ['bucket', 's3://bucket/'],
    ['  bucket/team/  ', 's3://bucket/team/'],
    ['https://my-bucket.s3.eu-west-1.amazonaws.com/app/config%20prod.enc.json', 's3://my-bucket/app/config prod.enc.json'],
    ['https://s3.eu-west-1.amazonaws.com/my-bucket/a%2Fb/c.json', 's3://my-bucket/a/b/c.json'],
    ['https://eu-west-1.console.aws.amazon.com/s3/buckets/team-eu?prefix=env/prod/&region=eu-west-1', 's3://team-eu/env/prod/'],
    ['https://console.aws.amazon.com/s3/object/team-eu/env/a.json', 's3://team-eu/env/a.json'],
  ])('%s reads as %s', (text, uri) => {
    const parsed = parseS3Location(text);
    expect(parsed.ok && parsed.location.uri).toBe(uri);
  });

  it.each([
    ['   ', locationTexts.blank],
    ['s3://Bucket/x', locationTexts.bucket],
    ['s3://my_bucket/x', locationTexts.bucket],
    ['s3://ab/x', locationTexts.bucket],
    ['s3://bucket/a/../b', locationTexts.dots],
    ['s3://bucket/./b', locationTexts.dots],
    ['s3://bucket/a\u0007b', locationTexts.control],
    [`s3://bucket/${'k'.repeat(1025)}`, locationTexts.tooLong],
    ['https://example.com/a/b', locationTexts.notS3],
    ['https://console.aws.amazon.com/ec2/home', locationTexts.consoleNoBucket],
    ['http://[bad', locationTexts.unreadableUrl],
  ])('%s is refused', (text, error) => {
    expect(parseS3Location(text)).toEqual({ ok: false, error });
  });
});

describe('where the file is stored', () => {
  it('appends a name to a folder and keeps an object', () => {
    expect(storedUri('s3://bucket/team/', 'Staging stage secrets')).toBe('s3://bucket/team/staging-stage-secrets.enc.json');
    expect(storedUri('s3://bucket/team/', 'x', 'prod.enc.json')).toBe('s3://bucket/team/prod.enc.json');
    expect(storedUri('s3://bucket/team/a.json', 'x', 'prod.enc.json')).toBe('s3://bucket/team/a.json');
    expect(storedUri('s3://Bad/', 'x')).toBeNull();
  });

  it.each([
    ['Staging stage secrets', 'staging-stage-secrets'],
    ['  --Prod/EU 2 ', 'prod-eu-2'],
    ['***', 'secrets'],
  ])('slug of %s', (label, slug) => expect(labelSlug(label)).toBe(slug));

  it('applies the selection rules', () => {
    const loc = (key: string) => ({ uri: `s3://b/${key}`, bucket: 'b', key });
    expect(selectionProblem(loc('a/'), { pick: 'object' })).toBe(locationTexts.wantObject);
    expect(selectionProblem(loc('a.json'), { pick: 'folder' })).toBe(locationTexts.wantFolder);
    expect(selectionProblem(loc('a.yaml'), { pick: 'any', extensions: ['.json'] })).toBe('Choose a .json object.');
    expect(selectionProblem(loc(''), { pick: 'any', extensions: ['.json'] })).toBeNull();
  });

  it('makes ids of letters, digits and dashes', () => {
    expect(newId()).toMatch(/^[A-Za-z0-9-]{1,36}$/);
  });

  it('writes the first document around the wrapper key', () => {
    expect(newDocumentText('stage_secrets')).toBe('{\n  "stage_secrets": {}\n}\n');
  });
});

describe('the dialog checks', () => {
  const draft = (over: Partial<SettingsDraft> = {}): SettingsDraft => ({
    mode: 'new', sourceKind: 'local', localPath: '', inspected: false, id: 'id1', label: 'Prod', s3Text: 's3://team-eu/env/',
    s3Profile: 'files', wrapperKey: 'secrets', kmsArns: ['arn:aws:kms:eu-west-1:111111111111:alias/team'], kmsProfileMap: {},
    deployMode: 'direct', targetProfile: 'deploy', targetRegion: 'eu-west-1', terraformManagedNames: '', targets: [], gitPath: '',
    mappedAccounts: [], lastDeploy: null,
    ...over,
  });

  it.each([
    [{}, []],
    [{ label: ' ', s3Text: 's3://team-eu/a.yaml', wrapperKey: '', kmsArns: [] },
      ['Add a label.', 'Choose where the encrypted .json file lives in S3.', 'Choose the wrapper key.', 'Choose at least one KMS key.']],
    [{ mode: 'import' as const, kmsArns: [] }, ['Choose and inspect a local file.']],
    [{ mode: 'import' as const, sourceKind: 's3' as const, s3Text: 's3://team-eu/env/a.json' }, ['Inspect the S3 object.']],
    [{ deployMode: 'terraform' as const }, ['Terraform mode needs a linked repository file.', 'Add a Terraform stack target.']],
    [{ deployMode: 'terraform' as const, gitPath: '/r/a.json', targets: [{ id: 't', label: 'x', awsProfile: '', workingDir: '/w', initArgs: '', planArgs: '' }] },
      ['Complete every Terraform target.']],
    [{ targetRegion: ' ' }, ['Choose the direct deploy profile and region.']],
  ])('%j blocks with %j', (over, problems) => {
    expect(settingsProblems(draft(over))).toEqual(problems);
  });

  it('sends the trimmed file with only current account mappings', () => {
    const file = draftFile(draft({
      label: ' Prod ', wrapperKey: ' stage ', terraformManagedNames: 'a, b  c', gitPath: '  ',
      kmsProfileMap: { '111111111111': 'files', '222222222222': 'old', '333333333333': '' },
    }));
    expect(file).toMatchObject({
      label: 'Prod', s3Uri: 's3://team-eu/env/prod.enc.json', wrapperKey: 'stage', gitPath: null,
      kmsProfileMap: { '111111111111': 'files' }, terraformManagedNames: ['a', 'b', 'c'], target: { profile: 'deploy', region: 'eu-west-1' },
    });
    expect(kmsAccounts(['arn:aws:kms:r:1:key/x', 'arn:aws:kms:r:1:key/y', 'bad'], ['2'])).toEqual(['1', '2']);
  });
});

describe('the picker listing', () => {
  it('sorts, shows names relative to the prefix and filters unless a path is typed', () => {
    const listing = { prefix: 'config/', folders: ['config/sub/', 'config/a/'], objects: [{ key: 'config/z.json', size: 2048 }, { key: 'config/b.json', size: 5 }] };
    expect(pickerRows(listing, '').map((r) => r.name)).toEqual(['a/', 'sub/', 'b.json', 'z.json']);
    expect(pickerRows(listing, 'Z.J').map((r) => r.value)).toEqual(['config/z.json']);
    expect(pickerRows(listing, 'team/').length).toBe(4);
    const typed = resolvePickerPath('team/', 'bucket', 'config/');
    expect(typed.ok && typed.location.uri).toBe('s3://bucket/config/team/');
    const absolute = resolvePickerPath('s3://other/x/', 'bucket', 'config/');
    expect(absolute.ok && absolute.location.uri).toBe('s3://other/x/');
  });

  it.each([
    [5, '5 B'],
    [2048, '2.0 KB'],
    [3 * 1024 * 1024 + 100000, '3.1 MB'],
  ])('%d bytes read %s', (n, text) => expect(sizeText(n)).toBe(text));
});

describe('the settings of a managed file', () => {
  const file: ManagedFile = {
    id: 'prod', label: 'Prod', s3Uri: 's3://team/env/prod.json', s3Profile: 'dev', deployMode: 'direct', wrapperKey: 'stage_secrets',
    target: { profile: 'dev', region: 'eu-west-1' }, terraformTargets: [], gitPath: null, kmsProfileMap: { '222222222222': 'old' },
    terraformManagedNames: ['a/b'], lastDeploy: { at: '2026-01-01T00:00:00Z', target: 'dev · eu-west-1', s3Etag: '"e1"' },
  };

  it('makes slugs and ids', () => {
    const slugs: [string, string][] = [['Staging stage secrets', 'staging-stage-secrets'], ['  --  ', 'secrets'], ['Ünï App_2', 'n-app-2']];
    for (const [label, slug] of slugs) expect(labelSlug(label)).toBe(slug);
    expect(newId()).toMatch(/^[A-Za-z0-9-]{1,36}$/);
    expect(splitNames(' a/b,c  d,,')).toEqual(['a/b', 'c', 'd']);
  });

  it('lists the failing checks in footer order', () => {
    const d = editDraft(file, 'us-east-1');
    const cases: [Partial<SettingsDraft>, string[]][] = [
      [{}, []],
      [{ label: ' ', wrapperKey: '' }, ['Add a label.', 'Choose the wrapper key.']],
      [{ s3Text: 's3://team/env/' }, ['Choose where the encrypted .json file lives in S3.']],
      [{ s3Text: 's3://team/env/prod.yaml' }, ['Choose where the encrypted .json file lives in S3.']],
      [{ targetRegion: '' }, ['Choose the direct deploy profile and region.']],
      [{ deployMode: 'terraform' }, ['Terraform mode needs a linked repository file.', 'Add a Terraform stack target.']],
      [{ deployMode: 'terraform', gitPath: '/r/p.json', targets: [{ id: 't', label: 'x', workingDir: '', initArgs: '', planArgs: '', awsProfile: 'dev' }] },
        ['Complete every Terraform target.']],
    ];
    for (const [patch, want] of cases) expect(settingsProblems({ ...d, ...patch }), JSON.stringify(patch)).toEqual(want);
  });

  it('sends the trimmed file with only current mappings and split arguments', () => {
    const arns = ['arn:aws:kms:eu-west-1:111111111111:key/k', 'arn:aws:kms:eu-west-1:111111111111:alias/a'];
    expect(kmsAccounts(arns, Object.keys(file.kmsProfileMap))).toEqual(['111111111111', '222222222222']);
    let d: SettingsDraft = { ...editDraft(file, 'us-east-1', arns), label: ' Prod 2 ', kmsProfileMap: { '111111111111': 'ops', '222222222222': '', '333333333333': 'gone' } };
    expect(draftAccounts(d)).toEqual(['111111111111', '222222222222']);
    expect(draftFile(d)).toMatchObject({
      id: 'prod', s3Uri: 's3://team/env/prod.json', label: 'Prod 2', kmsProfileMap: { '111111111111': 'ops' },
      target: { profile: 'dev', region: 'eu-west-1' }, terraformTargets: [], terraformManagedNames: ['a/b'], lastDeploy: file.lastDeploy,
    });
    d = addTarget({ ...d, deployMode: 'terraform', gitPath: ' /r/p.json ' }, 'dev');
    d = { ...d, targets: [{ ...d.targets[0], label: ' stage ', workingDir: '/tf ', initArgs: ' -reconfigure  -upgrade', planArgs: '-var-file=a.tfvars' }] };
    const sent = draftFile(d);
    expect(sent.target).toBeNull();
    expect(sent.gitPath).toBe('/r/p.json');
    expect(sent.terraformTargets).toEqual([{ id: d.targets[0].id, label: 'stage', workingDir: '/tf', initArgs: ['-reconfigure', '-upgrade'], planArgs: ['-var-file=a.tfvars'], awsProfile: 'dev' }]);
    expect(d.targets[0].id).toHaveLength(12);
  });

  it('keeps the location of a managed file as it stands', () => {
    const d = editDraft({ ...file, s3Uri: 's3://team/env/' }, 'us-east-1');
    expect(draftFile({ ...d, label: 'Other label' }).s3Uri).toBe('s3://team/env/');
    expect(editDraft({ ...file, target: null }, 'ap-south-1')).toMatchObject({ targetProfile: 'dev', targetRegion: 'ap-south-1' });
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

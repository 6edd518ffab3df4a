// New and imported files of the Secrets workspace against calderix-headless: the settings
// dialog, the S3 location picker walking the fake AWS endpoint's buckets, KMS aliases from the
// fake's KMS, and the stand-in sops (tests/fakes/sops) encrypting the first document.
import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { awsProfiles } from './aws_scope.mjs';
import { assert, assertEqual, box } from './harness.mjs';
import { KMS_ARN as ARN, SOPS, atExit, hostEnv, objectVersions, openSecretsPage, seedObject, sopsStandIn, startSecretsFake } from './secrets_fixture.mjs';

const BUCKET = 'team-secrets';

const work = mkdtempSync(join(tmpdir(), 'calderix-secrets-create-'));
const repo = join(work, 'repo');
mkdirSync(repo);
atExit(() => rmSync(work, { recursive: true, force: true }));
const sops = sopsStandIn();
const encrypt = (doc) => sops.encrypt(doc, 'x.json');
const { decrypt } = sops;

// Two profiles: "test" reaches the fake's S3, "aliases" its KMS.
const profile = awsProfiles({ test: { region: 'eu-west-1', key: 'AKIDSECRETSS3' }, aliases: { region: 'eu-central-1', key: 'AKIDKMSALIASES' } });
const fake = await startSecretsFake(profile);

async function objectBody(key) {
  return (await objectVersions(fake, BUCKET, key)).at(-1)?.body ?? null;
}

/** A bucket with a folder "env/" holding one managed-looking object, and the sops path stored. */
async function openSecrets(page, host) {
  assert(fake, 'the fake AWS endpoint runs');
  await seedObject(fake, BUCKET, 'env/existing.json', encrypt({ stage_secrets: { 'app/a': { K: 'value-one' } } }));
  await fake.control('POST', '/s3/buckets', { name: 'other-bucket', location: '' });
  await fake.control('POST', '/s3/objects', { bucket: BUCKET, key: 'env/notes.txt', body: 'not json' });
  await host.invoke('secrets_set_tool_paths', { sops: SOPS, terraform: null });
  return openSecretsPage(page, host);
}

async function openDialog(page, ws, item, title) {
  await ws.getByRole('button', { name: 'Add…' }).click();
  await page.getByRole('menuitem', { name: item }).click();
  const dialog = page.getByRole('dialog', { name: title });
  await dialog.waitFor();
  return dialog;
}

/** Both boxes, the inner inside the outer (1 px of slack). */
async function assertInside(inner, outer, what) {
  const i = await box(inner, what);
  const o = await box(outer, `${what}'s container`);
  assert(i.x >= o.x - 1 && i.y >= o.y - 1 && i.x + i.width <= o.x + o.width + 1 && i.y + i.height <= o.y + o.height + 1,
    `${what} lies inside its container (${JSON.stringify(i)} in ${JSON.stringify(o)})`);
  return i;
}

export const tests = [
  {
    name: 'Secrets: a new file placed with the S3 picker, encrypted to a listed KMS alias and created in S3',
    browser: { viewport: { width: 1400, height: 900 } },
    async run({ page, host }) {
      const { ws, errors } = await openSecrets(page, host);
      const dialog = await openDialog(page, ws, 'New encrypted file…', 'New encrypted secrets file');
      const create = dialog.getByRole('button', { name: 'Create file' });
      assert(await create.isDisabled(), 'nothing to create before the form is filled');
      assertEqual(await dialog.locator('.secrets-dialog-problem').innerText(), 'Add a label.', 'the footer names the first problem');

      await dialog.getByLabel('Label', { exact: true }).fill('Staging stage secrets');
      await dialog.getByLabel('S3 profile').selectOption('test');
      await dialog.getByRole('button', { name: 'Browse' }).click();
      const picker = dialog.getByTestId('s3-picker');
      await picker.getByRole('button', { name: BUCKET }).click();
      await picker.getByRole('button', { name: 'env/' }).click();
      await picker.getByRole('button', { name: /existing\.json/ }).waitFor();
      const names = await picker.locator('.secrets-picker-name').allTextContents();
      assertEqual(names, ['existing.json', 'notes.txt'], 'the level shows its objects by name relative to the folder');
      assert(await picker.getByRole('button', { name: /notes\.txt/ }).isDisabled(), 'an object that is not .json cannot be picked');
      assert((await picker.getByRole('button', { name: /existing\.json/ }).innerText()).includes('B'), 'objects show their size');
      assertEqual(await picker.locator('.secrets-picker-where').innerText(), `s3://${BUCKET}/env/`, 'the footer shows the place');
      await assertInside(picker, dialog, 'the picker');
      await page.screenshot({ path: join(tmpdir(), 'calderix-secrets-picker.png') });

      // A typed path opens relative to the current folder; "Up one level" comes back.
      await picker.getByLabel('Filter or type a path').fill('deeper/');
      await picker.getByLabel('Filter or type a path').press('Enter');
      await picker.getByText('This folder is empty.').waitFor();
      await picker.getByRole('button', { name: 'Up one level' }).click();
      await picker.getByRole('button', { name: /existing\.json/ }).waitFor();
      await picker.getByRole('button', { name: 'Use this folder' }).click();
      await picker.waitFor({ state: 'detached' });
      assertEqual(await dialog.getByLabel('Where should the encrypted file live?').inputValue(), `s3://${BUCKET}/env/`, 'the folder was taken');
      await dialog.getByText(`Stored at s3://${BUCKET}/env/staging-stage-secrets.enc.json`).waitFor();

      await dialog.getByLabel('Wrapper key').fill('stage_secrets');
      await dialog.getByLabel('KMS profile').selectOption('aliases');
      await dialog.getByLabel('Region', { exact: true }).fill('eu-central-1');
      await dialog.getByRole('button', { name: 'List aliases' }).click();
      await dialog.getByLabel(/alias\/alpha/).check();
      const aliasArn = 'arn:aws:kms:eu-central-1:444455556666:alias/alpha';
      await dialog.getByText(aliasArn).waitFor();
      await dialog.getByText('444455556666', { exact: true }).first().waitFor();
      await dialog.getByLabel('Target profile').selectOption('test');
      await dialog.getByLabel('Target region').fill('eu-west-1');
      await dialog.getByText('Creates the file in S3 only if nothing exists there.').waitFor();
      await page.screenshot({ path: join(tmpdir(), 'calderix-secrets-new-file.png') });
      const d = await box(dialog, 'dialog');
      assert(d.x >= 0 && d.y >= 0 && d.x + d.width <= 1400 && d.y + d.height <= 900, 'the dialog fits the window');
      await assertInside(create, dialog, 'the create button');

      await create.click();
      await dialog.waitFor({ state: 'detached' });
      await ws.getByRole('button', { name: /Staging stage secrets/ }).waitFor();
      const stored = await objectBody('env/staging-stage-secrets.enc.json');
      assert(stored, 'the object was written');
      const meta = JSON.parse(stored).sops;
      assertEqual(meta.kms.map((k) => k.arn), [aliasArn], 'encrypted to the chosen alias');
      assertEqual(decrypt(stored), { stage_secrets: {} }, 'the first document holds the empty wrapper');
      assert((await ws.locator('.secrets-file-head h2').innerText()).includes('staging-stage-secrets.enc.json'), 'the new file is selected');

      // The same place again is refused and S3 keeps the first object.
      const again = await openDialog(page, ws, 'New encrypted file…', 'New encrypted secrets file');
      await again.getByLabel('Label', { exact: true }).fill('Staging stage secrets');
      await again.getByLabel('S3 profile').selectOption('test');
      await again.getByLabel('Where should the encrypted file live?').fill(`s3://${BUCKET}/env/existing.json`);
      await again.getByLabel('KMS profile').selectOption('aliases');
      await again.getByLabel('Region', { exact: true }).fill('eu-central-1');
      await again.getByRole('button', { name: 'List aliases' }).click();
      await again.getByLabel(/alias\/alpha/).check();
      await again.getByLabel('Target profile').selectOption('test');
      await again.getByRole('button', { name: 'Create file' }).click();
      await again.getByRole('alert').filter({ hasText: 'An object already exists at that S3 location. Import it instead.' }).waitFor();
      assertEqual(await again.getByLabel('Label', { exact: true }).inputValue(), 'Staging stage secrets', 'the entered values stay');
      await again.getByRole('button', { name: 'Cancel' }).click();
      assertEqual(errors, [], 'no page errors');
    },
  },
  {
    name: 'Secrets: a local file and an S3 object imported after inspection',
    browser: { viewport: { width: 1400, height: 900 } },
    async run({ page, host }) {
      const { ws, errors } = await openSecrets(page, host);
      const local = encrypt({ stage_secrets: { 'app/db': { PASSWORD: 'hunter2-long' }, 'app/api': { TOKEN: 'tok-000000' } } });
      const path = join(repo, 'prod.enc.json');
      writeFileSync(path, local);

      const dialog = await openDialog(page, ws, 'Import existing file…', 'Import encrypted secrets file');
      assertEqual(await dialog.locator('.secrets-dialog-problem').innerText(), 'Add a label.', 'the first problem');
      await dialog.getByLabel('Local file', { exact: true }).fill(path);
      await dialog.getByRole('button', { name: 'Inspect', exact: true }).click();
      const inspection = dialog.getByTestId('secrets-inspection');
      await inspection.waitFor();
      assert((await inspection.innerText()).includes('1 KMS key · wrappers stage_secrets (2)'), `the inspection summary (${await inspection.innerText()})`);
      await dialog.getByText(ARN).waitFor();
      await dialog.getByText('111111111111', { exact: true }).waitFor();
      await dialog.getByLabel('Label', { exact: true }).fill('Prod');
      await dialog.getByLabel('S3 profile').selectOption('test');
      await dialog.getByLabel('Where should the encrypted file live?').fill(`${BUCKET}//imported/`);
      await dialog.getByLabel('Where should the encrypted file live?').blur();
      assertEqual(await dialog.getByLabel('Where should the encrypted file live?').inputValue(), `s3://${BUCKET}/imported/`, 'normalised on leaving the field');
      await dialog.getByText(`Stored at s3://${BUCKET}/imported/prod.enc.json`).waitFor();
      await dialog.getByLabel('Target profile').selectOption('test');
      await page.screenshot({ path: join(tmpdir(), 'calderix-secrets-import.png') });
      await dialog.getByRole('button', { name: 'Import', exact: true }).click();
      await dialog.waitFor({ state: 'detached' });
      await ws.getByRole('button', { name: /Prod/ }).waitFor();
      assertEqual(await objectBody('imported/prod.enc.json'), local, 'the local bytes were uploaded unchanged');

      // From S3: only objects may be picked, and the object is registered where it lies.
      const second = await openDialog(page, ws, 'Import existing file…', 'Import encrypted secrets file');
      await second.getByLabel('Existing S3 object').check();
      await second.getByLabel('Label', { exact: true }).fill('Existing');
      await second.getByLabel('S3 profile').selectOption('test');
      await second.getByRole('button', { name: 'Browse' }).click();
      const picker = second.getByTestId('s3-picker');
      await picker.getByRole('button', { name: BUCKET }).click();
      await picker.getByRole('button', { name: 'env/' }).click();
      assertEqual(await picker.getByRole('button', { name: 'Use this folder' }).count(), 0, 'no folder can be chosen for an S3 import');
      await picker.getByRole('button', { name: /existing\.json/ }).click();
      assertEqual(await second.getByLabel('S3 object to import').inputValue(), `s3://${BUCKET}/env/existing.json`, 'the object was taken');
      assertEqual(await second.locator('.secrets-dialog-problem').innerText(), 'Inspect the S3 object.', 'an import needs an inspection');
      await second.getByRole('button', { name: 'Inspect object' }).click();
      await second.getByTestId('secrets-inspection').waitFor();
      await second.getByLabel('Target profile').selectOption('test');
      await second.getByRole('button', { name: 'Import', exact: true }).click();
      await second.waitFor({ state: 'detached' });
      await ws.getByRole('button', { name: /Existing/ }).waitFor();
      const registry = await host.invoke('secrets_load_registry', {});
      assertEqual(registry.files.map((f) => f.s3Uri), [`s3://${BUCKET}/imported/prod.enc.json`, `s3://${BUCKET}/env/existing.json`], 'both files are registered');
      const { versions } = await fake.control('GET', `/s3/objects/${BUCKET}/env/existing.json`);
      assertEqual(versions.length, 1, 'the S3 object was not written again');
      assertEqual(errors, [], 'no page errors');
    },
  },
];

for (const t of tests) t.host = { env: hostEnv(fake, profile) };

// The Secrets workspace's structured editor, file settings and repository copy against
// calderix-headless: a managed file in the fake AWS endpoint's S3 objects, decrypted and encrypted
// by the stand-in sops (tests/fakes/sops), with its repository copy in the host's own folder.
import { mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { testProfile } from './aws_scope.mjs';
import { assert, assertEqual, box, clippedTexts } from './harness.mjs';
import { SOPS, hostEnv, objectVersions, openSecretsPage, registerFiles, seedObject, sopsStandIn, startSecretsFake } from './secrets_fixture.mjs';

const BUCKET = 'editor-secrets';
const KEY = 'env/prod.json';

const PLAIN = {
  stage_secrets: {
    '//note': 'shared by the api and the worker',
    'app/db': { __description__: 'database login', PASSWORD: 'hunter2-long', USER: 'app' },
    'app/api': { TOKEN: 'tok-000000', RETRIES: 3 },
  },
};

const { encrypt, decrypt } = sopsStandIn();
const profile = testProfile('AKIDSECRETSS3', 'fake-secret-key');
const fake = await startSecretsFake(profile);

async function versions() {
  return objectVersions(fake, BUCKET, KEY);
}

/** One managed file whose object holds PLAIN, linked to a repository copy that does not exist yet. */
async function seed(host) {
  await seedObject(fake, BUCKET, KEY, encrypt(PLAIN));
  const repo = join(host.home, 'repo');
  mkdirSync(repo, { recursive: true });
  const registryFile = await registerFiles(host, { sops: SOPS, terraform: null }, [{
    id: 'prod', label: 'Production', s3Uri: `s3://${BUCKET}/${KEY}`, s3Profile: 'test', deployMode: 'direct',
    wrapperKey: 'stage_secrets', target: { profile: 'test', region: 'eu-west-1' }, gitPath: join(repo, 'prod.enc.json'),
  }]);
  return { registryFile, copy: join(repo, 'prod.enc.json') };
}

async function openWorkspace(page, host) {
  assert(fake, 'the fake AWS endpoint runs');
  const seeded = await seed(host);
  return { ...(await openSecretsPage(page, host)), ...seeded };
}

export const tests = [
  {
    name: 'Secrets editor: edit through the structured view and save; the repository copy follows',
    browser: { viewport: { width: 1800, height: 900 } },
    async run({ page, host }) {
      const { ws, errors, copy } = await openWorkspace(page, host);
      await ws.getByRole('button', { name: /Production/ }).click();
      const repoRow = ws.getByTestId('secrets-repo-copy');
      await repoRow.getByText('missing', { exact: true }).waitFor();
      await ws.getByRole('button', { name: 'Decrypt and open' }).click();

      // The structured view opens first, on the first secret; the comment entry shows its text.
      const list = ws.locator('.secrets-tree-list');
      await list.waitFor();
      const entries = (await list.locator('.secrets-entry').allTextContents()).map((t) => t.trim());
      assertEqual(entries, ['//note shared by the api and the worker', 'app/db2', 'app/api2'], 'the entries, with their key counts');
      assertEqual((await list.locator('.secrets-tree-footer').innerText()).trim(), '2 secrets · wrapper stage_secrets', 'the footer counts secrets');
      assertEqual(await ws.getByLabel('Secret name').inputValue(), 'app/db', 'the first secret is selected');
      assert(!(await page.locator('textarea').count()), 'no plain text is shown before the raw view is asked for');

      const password = ws.getByLabel('Value of PASSWORD');
      assertEqual(await password.getAttribute('type'), 'password', 'values are masked');
      await ws.getByRole('button', { name: 'Reveal PASSWORD' }).click();
      assertEqual(await password.getAttribute('type'), 'text', 'one row is revealed');
      await password.fill('structured-edit-1');
      const fresh = ws.getByLabel('New key');
      await fresh.fill('API_URL');
      await fresh.press('Enter');
      await ws.getByLabel('Value of API_URL').fill('https://api.example.test');
      await ws.getByText('2 changes', { exact: true }).waitFor();

      // Layout: the list beside the detail, the keys table inside the detail, nothing clipped.
      const l = await box(list, 'secrets list');
      const detail = await box(ws.locator('.secrets-tree-detail'), 'secret detail');
      const table = await box(ws.locator('.secrets-keys-table').first(), 'keys table');
      assert(l.width >= 250 && l.width <= 270, `the list keeps its width (${l.width})`);
      assert(detail.x >= l.x + l.width, 'the detail sits right of the list');
      assert(detail.width > 500, `the detail takes the rest of the main area (${detail.width})`);
      assert(table.x >= detail.x - 1 && table.x + table.width <= detail.x + detail.width + 1, 'the keys table fits the detail');
      assertEqual(await clippedTexts(ws.locator('.secrets-keys-table th')), [], 'no header of the keys table is clipped');
      await page.screenshot({ path: join(tmpdir(), 'calderix-secrets-structured.png') });

      await ws.getByRole('button', { name: 'Save', exact: true }).click();
      await ws.getByText(/^Saved and verified · version .* · repository copy written$/).waitFor();
      await repoRow.getByText('Matches S3', { exact: true }).waitFor();
      const stored = await versions();
      assertEqual(stored.length, 2, 'the save put one new version');
      const saved = decrypt(stored.at(-1).body);
      assertEqual(saved.stage_secrets['app/db'], { __description__: 'database login', PASSWORD: 'structured-edit-1', USER: 'app', API_URL: 'https://api.example.test' },
        'the edited secret, in its order');
      assertEqual(Object.keys(saved.stage_secrets), ['//note', 'app/db', 'app/api'], 'the entries keep their order');
      assertEqual(saved.stage_secrets['app/api'].RETRIES, 3, 'other values stay as they were');
      assertEqual(readFileSync(copy, 'utf8'), stored.at(-1).body, 'the repository copy holds the saved object');
      assertEqual(errors, [], 'no page errors');
    },
  },
  {
    name: 'Secrets editor: file settings change the label; pull and push the repository copy',
    browser: { viewport: { width: 1400, height: 860 } },
    async run({ page, host }) {
      const { ws, errors, copy, registryFile } = await openWorkspace(page, host);
      await ws.getByRole('button', { name: /Production/ }).click();
      const repoRow = ws.getByTestId('secrets-repo-copy');
      await repoRow.getByText('missing', { exact: true }).waitFor();

      // Settings: the location is fixed, the label changes.
      await ws.getByRole('button', { name: 'File actions' }).click();
      await page.getByRole('menuitem', { name: 'File settings…' }).click();
      const dialog = page.getByRole('dialog', { name: 'Settings · Production' });
      await dialog.waitFor();
      assert(await dialog.locator('input[disabled]').first().isDisabled(), 'the S3 location cannot change');
      const label = dialog.getByLabel('Label');
      await label.fill(' ');
      await dialog.getByText('Add a label.', { exact: true }).waitFor();
      assert(await dialog.getByRole('button', { name: 'Save settings' }).isDisabled(), 'a missing label disables saving');
      await label.fill('Production EU');
      // Terraform mode asks for stack targets before it can be saved; back to Direct afterwards.
      await dialog.getByText('Terraform', { exact: true }).click();
      await dialog.locator('.secrets-dialog-problem').getByText('Add a Terraform stack target.', { exact: true }).waitFor();
      await dialog.getByRole('button', { name: 'Add stack target' }).click();
      await dialog.locator('.secrets-dialog-problem').getByText('Complete every Terraform target.', { exact: true }).waitFor();
      const target = await box(dialog.getByRole('group', { name: 'Stack target 1' }), 'stack target');
      const inner = await box(dialog.locator('.secrets-settings-section').first(), 'first section');
      assert(target.x >= inner.x - 1 && target.x + target.width <= inner.x + inner.width + 1, 'the stack target fits the dialog');
      await page.screenshot({ path: join(tmpdir(), 'calderix-secrets-settings-terraform.png') });
      await dialog.getByText('Direct', { exact: true }).click();
      const d = await box(dialog, 'settings dialog');
      const vp = page.viewportSize();
      assert(d.x > 0 && d.x + d.width < vp.width && d.y >= 0 && d.y + d.height <= vp.height, 'the dialog fits the window');
      await page.screenshot({ path: join(tmpdir(), 'calderix-secrets-settings.png') });
      await dialog.getByRole('button', { name: 'Save settings' }).click();
      await dialog.waitFor({ state: 'hidden' });
      await ws.getByRole('button', { name: /Production EU/ }).waitFor();
      assertEqual(JSON.parse(readFileSync(registryFile, 'utf8')).files[0].label, 'Production EU', 'the workspace file holds the new label');

      // Pull: the missing copy is written from S3.
      await repoRow.getByRole('button', { name: 'Write S3 version to repository…' }).click();
      const pull = page.getByRole('dialog', { name: 'Write S3 version to repository' });
      await pull.getByText(/^Overwrites .*prod\.enc\.json with the encrypted S3 object \(ETag /).waitFor();
      await pull.getByRole('button', { name: 'Overwrite repository file' }).click();
      await pull.waitFor({ state: 'hidden' });
      await repoRow.getByText('Matches S3', { exact: true }).waitFor();
      assertEqual(readFileSync(copy, 'utf8'), (await versions()).at(-1).body, 'the copy holds the S3 object');

      // Push: a copy changed on disk (a proper SOPS file) goes up in place of the object.
      const next = structuredClone(PLAIN);
      next.stage_secrets['app/api'].TOKEN = 'tok-from-repo';
      const body = encrypt(next);
      writeFileSync(copy, body);
      await ws.getByRole('button', { name: 'File actions' }).click();
      await page.getByRole('menuitem', { name: 'Refresh status' }).click();
      await repoRow.getByText('differs', { exact: true }).waitFor();
      await repoRow.getByRole('button', { name: 'Upload repository copy to S3…' }).click();
      const push = page.getByRole('dialog', { name: 'Upload repository copy to S3' });
      await push.getByRole('button', { name: 'Upload to S3' }).click();
      await push.waitFor({ state: 'hidden' });
      await repoRow.getByText('Matches S3', { exact: true }).waitFor();
      const stored = await versions();
      assertEqual(stored.length, 2, 'the push put one version');
      assertEqual(stored.at(-1).body, body, 'the object holds the repository bytes unchanged');

      // A copy edited by hand fails its MAC and never reaches S3.
      writeFileSync(copy, body.replace(Buffer.from('tok-from-repo').toString('base64'), Buffer.from('tok-by-handxx').toString('base64')));
      await ws.getByRole('button', { name: 'File actions' }).click();
      await page.getByRole('menuitem', { name: 'Refresh status' }).click();
      await repoRow.getByText('differs', { exact: true }).waitFor();
      await repoRow.getByRole('button', { name: 'Upload repository copy to S3…' }).click();
      await push.getByRole('button', { name: 'Upload to S3' }).click();
      await repoRow.getByText(/^SOPS MAC mismatch/).waitFor();
      assertEqual((await versions()).length, 2, 'the refused push put nothing');
      await page.screenshot({ path: join(tmpdir(), 'calderix-secrets-repo.png') });
      assertEqual(errors, [], 'no page errors');
    },
  },
];

for (const t of tests) t.host = { env: hostEnv(fake, profile) };

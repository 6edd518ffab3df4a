// The Secrets workspace around the open document, against calderix-headless with the stand-in
// sops and the fake AWS endpoint: the question before unsaved edits are dropped, the save
// shortcut, the summary of the selected file, and taking a file out of the workspace.
import { mkdirSync, readFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { testProfile } from './aws_scope.mjs';
import { assert, assertEqual, box } from './harness.mjs';
import { SOPS, hostEnv, objectVersions, openSecretsPage, registerFiles, seedObject, sopsStandIn, startSecretsFake } from './secrets_fixture.mjs';

const BUCKET = 'team-secrets';
const PROD = 'env/prod.json';
const STAGE = 'env/stage.json';

const PLAIN = {
  stage_secrets: {
    'app/db': { PASSWORD: 'hunter2-long', USER: 'app' },
    'app/api': { TOKEN: 'tok-000000' },
  },
};

const { encrypt, decrypt } = sopsStandIn();
const profile = testProfile('AKIDSECRETSS3', 'fake-secret-key');
const fake = await startSecretsFake(profile);

/** Two managed files in one versioned bucket, sops given by path; answers the registry's path. */
async function seed(host) {
  await seedObject(fake, BUCKET, PROD, encrypt(PLAIN));
  await fake.control('POST', '/s3/objects', { bucket: BUCKET, key: STAGE, body: encrypt(PLAIN, 'stage.json') });
  const file = (id, label, key, gitPath = null) => ({
    id, label, s3Uri: `s3://${BUCKET}/${key}`, s3Profile: 'test', deployMode: 'direct',
    wrapperKey: 'stage_secrets', target: { profile: 'test', region: 'eu-west-1' }, gitPath,
  });
  // Staging is linked to a repository copy that does not exist yet.
  mkdirSync(join(host.home, 'repo'), { recursive: true });
  const copy = join(host.home, 'repo', 'stage.enc.json');
  return registerFiles(host, { sops: SOPS, terraform: null }, [file('prod', 'Production', PROD), file('stage', 'Staging', STAGE, copy)]);
}

async function open(page, host) {
  assert(fake, 'the fake AWS endpoint runs');
  const registryFile = await seed(host);
  return { ...(await openSecretsPage(page, host)), registryFile };
}

/** The summary's rows as [label, value] pairs. */
async function summary(ws) {
  const rows = ws.getByTestId('secrets-summary').locator('.secrets-summary-row');
  const out = [];
  for (let i = 0; i < (await rows.count()); i++) {
    const row = rows.nth(i);
    out.push([
      (await row.locator('.secrets-summary-label').innerText()).trim(),
      (await row.locator('.secrets-summary-value').innerText()).trim(),
    ]);
  }
  return out;
}

/** Waits until the summary reads `want` (the values come from status and open calls). */
async function summaryReads(ws, want, what) {
  const reads = await ws.page().waitForFunction((expected) => {
    const rows = [...document.querySelectorAll('[data-testid="secrets-summary"] .secrets-summary-row')].map((r) =>
      [r.querySelector('.secrets-summary-label')?.textContent?.trim(), r.querySelector('.secrets-summary-value')?.textContent?.trim()]);
    return JSON.stringify(rows) === expected;
  }, JSON.stringify(want), { timeout: 10_000 }).then(() => true, () => false);
  if (!reads) assertEqual(await summary(ws), want, what);
}

const shortVersion = (v) => (v.length > 12 ? `${v.slice(0, 10)}…` : v);

/** The raw editor after its plain-text warning (asked again for every new version). */
async function showRaw(ws) {
  await ws.getByRole('tab', { name: 'Raw JSON' }).click();
  await ws.getByRole('button', { name: 'Show raw JSON' }).click();
  const raw = ws.getByLabel('Raw JSON');
  await raw.waitFor();
  return raw;
}

export const tests = [
  {
    name: 'Secrets workspace: unsaved edits are kept or dropped as asked, Ctrl+S saves, the summary follows',
    browser: { viewport: { width: 1500, height: 880 } },
    async run({ page, host }) {
      const { ws, errors } = await open(page, host);
      const list = ws.locator('.secrets-list');
      await list.getByRole('button', { name: /Production/ }).click();
      const [first] = await objectVersions(fake, BUCKET, PROD);
      await summaryReads(ws, [
        ['S3 object', `s3://${BUCKET}/${PROD}`], ['Version', shortVersion(first.versionId)], ['S3 profile', 'test'], ['Repository copy', 'Not linked'],
      ], 'a locked file: its object, the version of its status, its S3 profile');

      await ws.getByRole('button', { name: 'Decrypt and open' }).click();
      const raw = await showRaw(ws);
      await summaryReads(ws, [
        ['S3 object', `s3://${BUCKET}/${PROD}`], ['Version', shortVersion(first.versionId)], ['Decrypted with', 'test'], ['Repository copy', 'Not linked'],
      ], 'an open file names the profile that decrypted it');

      // Layout: the summary's labels in one column, its values in a second one, above the editor.
      const labels = ws.getByTestId('secrets-summary').locator('.secrets-summary-label');
      const values = ws.getByTestId('secrets-summary').locator('.secrets-summary-value');
      const labelBoxes = await Promise.all([0, 1, 2, 3].map((i) => box(labels.nth(i), `summary label ${i}`)));
      const valueBoxes = await Promise.all([0, 1, 2, 3].map((i) => box(values.nth(i), `summary value ${i}`)));
      assert(labelBoxes.every((b) => Math.abs(b.x - labelBoxes[0].x) < 1), 'the labels line up');
      assert(valueBoxes.every((b) => Math.abs(b.x - valueBoxes[0].x) < 1), 'the values line up');
      assert(valueBoxes[0].x >= Math.max(...labelBoxes.map((b) => b.x + b.width)), 'the values sit right of the labels');
      for (let i = 1; i < 4; i++) assert(labelBoxes[i].y > labelBoxes[i - 1].y, `row ${i} sits below row ${i - 1}`);
      const editor = await box(ws.locator('.secrets-editor'), 'editor');
      assert(editor.y > labelBoxes[3].y + labelBoxes[3].height - 1, 'the summary sits above the editor');

      const edited = structuredClone(PLAIN);
      edited.stage_secrets['app/db'].PASSWORD = 'from-the-flow';
      await raw.fill(JSON.stringify(edited, null, 2));
      await ws.getByText('1 change', { exact: true }).waitFor();

      // Switching files asks first; "Keep editing" leaves the edit and the selection as they were.
      await list.getByRole('button', { name: /Staging/ }).click();
      const guard = page.getByRole('dialog', { name: 'Unsaved changes' });
      await guard.waitFor();
      assertEqual((await guard.locator('p').innerText()).trim(),
        'You have unsaved edits to Production (1 key change). To switch files, discard them or go back and save.', 'the question');
      const footer = guard.locator('.dialog__foot');
      assertEqual((await footer.getByRole('button').allInnerTexts()).map((t) => t.trim()), ['Keep editing', 'Discard and continue'], 'the answers');
      const g = await box(guard, 'guard dialog');
      const fb = await box(footer, 'guard footer');
      assert(g.x > 0 && g.y > 0 && g.x + g.width < 1500 && g.y + g.height < 880, 'the question fits the window');
      assert(fb.y >= g.y && fb.y + fb.height <= g.y + g.height + 1, 'the answers sit inside the question');
      await page.screenshot({ path: join(tmpdir(), 'calderix-secrets-guard.png') });
      await guard.getByRole('button', { name: 'Keep editing' }).click();
      await guard.waitFor({ state: 'hidden' });
      assertEqual(JSON.parse(await raw.inputValue()), edited, 'the edit is still there');
      assert((await list.locator('.secrets-file.selected').innerText()).includes('Production'), 'Production stays selected');

      // Ctrl+S saves the edit under the opened version.
      await raw.focus();
      await page.keyboard.press('Control+s');
      await ws.getByText(/^Saved and verified · version \S+$/).waitFor();
      const stored = await objectVersions(fake, BUCKET, PROD);
      assertEqual(stored.length, 2, 'the shortcut put one new version');
      assertEqual(decrypt(stored.at(-1).body), edited, 'the new version holds the edit');
      await summaryReads(ws, [
        ['S3 object', `s3://${BUCKET}/${PROD}`], ['Version', shortVersion(stored.at(-1).versionId)], ['Decrypted with', 'test'], ['Repository copy', 'Not linked'],
      ], 'the summary shows the saved version');
      assert(await ws.getByRole('button', { name: 'Save', exact: true }).isDisabled(), 'nothing is left to save');
      // A clean document: the shortcut does nothing.
      await page.keyboard.press('Control+s');
      assertEqual((await objectVersions(fake, BUCKET, PROD)).length, 2, 'a clean document is not saved again');
      await page.screenshot({ path: join(tmpdir(), 'calderix-secrets-summary.png') });

      // A new edit dropped on the way to the other file: nothing is written.
      const again = await showRaw(ws);
      await again.fill('{"stage_secrets": {');
      await list.getByRole('button', { name: /Staging/ }).click();
      await guard.waitFor();
      assertEqual((await guard.locator('p').innerText()).trim(),
        'You have unsaved edits to Production. To switch files, discard them or go back and save.', 'text that does not parse counts no key changes');
      await guard.getByRole('button', { name: 'Discard and continue' }).click();
      await guard.waitFor({ state: 'hidden' });
      assert((await list.locator('.secrets-file.selected').innerText()).includes('Staging'), 'Staging is selected');
      await ws.getByRole('button', { name: 'Decrypt and open' }).waitFor();
      assertEqual(await page.locator('textarea').count(), 0, 'no plain text is left on the page');
      assertEqual((await objectVersions(fake, BUCKET, PROD)).length, 2, 'the discarded edit was not written');

      // A linked copy that is missing: its state and the pull button share the row, the label on
      // the line of the state.
      const repoRow = ws.getByTestId('secrets-repo-copy');
      const state = repoRow.getByText('missing', { exact: true });
      await state.waitFor();
      await repoRow.getByRole('button', { name: 'Write S3 version to repository…' }).waitFor();
      const label = await box(repoRow.locator('.secrets-summary-label'), 'repository copy label');
      const stateBox = await box(state, 'repository copy state');
      assert(Math.abs(label.y + label.height - (stateBox.y + stateBox.height)) < 2,
        `the label sits on the line of the state (${label.y}+${label.height} against ${stateBox.y}+${stateBox.height})`);
      await page.screenshot({ path: join(tmpdir(), 'calderix-secrets-summary-linked.png') });
      assertEqual(errors, [], 'no page errors');
    },
  },
  {
    name: 'Secrets workspace: Forget file… takes the file out of the workspace only',
    browser: { viewport: { width: 1400, height: 860 } },
    async run({ page, host }) {
      const { ws, errors, registryFile } = await open(page, host);
      const list = ws.locator('.secrets-list');
      await list.getByRole('button', { name: /Staging/ }).click();
      await ws.getByRole('button', { name: 'Decrypt and open' }).click();
      await ws.getByRole('tab', { name: 'Raw JSON' }).waitFor();

      const forget = page.getByRole('dialog', { name: 'Forget this file?' });
      const ask = async () => {
        await ws.getByRole('button', { name: 'File actions' }).click();
        await page.getByRole('menuitem', { name: 'Forget file…' }).click();
        await forget.waitFor();
      };
      await ask();
      assertEqual((await forget.locator('p').innerText()).trim(),
        'Removes Staging from Calderix only. The S3 object, repository copy and deployed secrets are untouched; you can import it again later.', 'the question');
      const f = await box(forget, 'forget dialog');
      const confirm = await box(forget.getByRole('button', { name: 'Forget file', exact: true }), 'Forget file button');
      assert(confirm.x + confirm.width <= f.x + f.width && confirm.y + confirm.height <= f.y + f.height, 'the button sits inside the dialog');
      await page.screenshot({ path: join(tmpdir(), 'calderix-secrets-forget.png') });
      await forget.getByRole('button', { name: 'Cancel' }).click();
      await forget.waitFor({ state: 'hidden' });
      assert(await list.getByRole('button', { name: /Staging/ }).isVisible(), 'Cancel keeps the file');
      await ws.getByRole('tab', { name: 'Raw JSON' }).waitFor();

      await ask();
      await forget.getByRole('button', { name: 'Forget file', exact: true }).click();
      await forget.waitFor({ state: 'hidden' });
      await list.getByRole('button', { name: /Staging/ }).waitFor({ state: 'detached' });
      await ws.getByText('SOPS secrets', { exact: true }).waitFor();
      assertEqual(await page.locator('.secrets-deploy').count(), 0, 'the deploy panel goes with the selection');
      assert(await list.getByRole('button', { name: /Production/ }).isVisible(), 'the other file stays');
      const registry = JSON.parse(readFileSync(registryFile, 'utf8'));
      assertEqual(registry.files.map((x) => x.id), ['prod'], 'the registry keeps only the other file');
      assertEqual((await objectVersions(fake, BUCKET, STAGE)).length, 1, 'the S3 object is untouched');
      assertEqual(errors, [], 'no page errors');
    },
  },
];

for (const t of tests) t.host = { env: hostEnv(fake, profile) };

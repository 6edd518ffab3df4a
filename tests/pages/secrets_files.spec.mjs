// The Secrets workspace against calderix-headless: managed files in the fake AWS endpoint's S3
// objects (a versioned bucket in "EU"), decrypted and encrypted by the stand-in sops
// (tests/fakes/sops). The host starts without a sops on its search path, so the page first
// has to be told where the tool is.
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { awsProfiles, testProfile } from './aws_scope.mjs';
import { assert, assertEqual, box, contrast } from './harness.mjs';
import { SOPS, TERRAFORM, atExit, hostEnv, objectVersions, openSecretsPage, registerFiles, seedObject, sopsStandIn, startSecretsFake } from './secrets_fixture.mjs';

const BUCKET = 'team-secrets';
const KEY = 'env/prod.json';

const PLAIN = {
  stage_secrets: {
    'app/db': { PASSWORD: 'hunter2-long', USER: 'app' },
    'app/api': { TOKEN: 'tok-000000' },
  },
};

// The stand-in sops run by hand, on its own home folder, to make the objects another writer puts.
const { encrypt, decrypt } = sopsStandIn();

/** The document with its members sorted, for comparisons that ignore member order. */
function sorted(v) {
  if (Array.isArray(v)) return v.map(sorted);
  if (v && typeof v === 'object') return Object.fromEntries(Object.keys(v).sort().map((k) => [k, sorted(v[k])]));
  return v;
}

const profile = testProfile('AKIDSECRETSS3', 'fake-secret-key');
const fake = await startSecretsFake(profile);

async function versions() {
  return objectVersions(fake, BUCKET, KEY);
}

/** Starts from one managed file whose object holds PLAIN, with no sops path stored. Terraform is
 * the stand-in, so that sops is the only tool missing on any machine: the banner shows the
 * terraform error as well when no terraform is installed. */
async function seed(host) {
  await seedObject(fake, BUCKET, KEY, encrypt(PLAIN));
  await registerFiles(host, { sops: null, terraform: TERRAFORM }, [{
    id: 'prod', label: 'Production', s3Uri: `s3://${BUCKET}/${KEY}`, s3Profile: 'test', deployMode: 'direct',
    wrapperKey: 'stage_secrets', target: { profile: 'test', region: 'eu-west-1' },
  }]);
}

async function openSecrets(page, host) {
  assert(fake, 'the fake AWS endpoint runs');
  await seed(host);
  return openSecretsPage(page, host);
}

/** Points the page at the stand-in sops through the banner's "Set path". */
async function setSopsPath(page, ws) {
  const banner = ws.locator('.secrets-tool-banner');
  await banner.waitFor();
  assertEqual(await banner.getByRole('button').allTextContents(), ['Set path'], 'the banner offers Set path');
  await banner.getByRole('button', { name: 'Set path' }).click();
  const dialog = page.getByRole('dialog', { name: 'Secrets tools' });
  await dialog.getByLabel('sops path').fill(SOPS);
  await dialog.getByRole('button', { name: 'Save' }).click();
  await dialog.waitFor({ state: 'hidden' });
  await banner.waitFor({ state: 'detached' });
}

async function openFile(ws) {
  await ws.getByRole('button', { name: /Production/ }).click();
  await ws.getByRole('button', { name: 'Decrypt and open' }).click();
  await ws.getByRole('tab', { name: 'Raw JSON' }).click();
  return showRaw(ws);
}

/** The raw editor, shown after the page's plain-text warning (asked again for every new version). */
async function showRaw(ws) {
  await ws.getByRole('button', { name: 'Show raw JSON' }).click();
  const raw = ws.getByLabel('Raw JSON');
  await raw.waitFor();
  return raw;
}

/** Replaces the text of the raw editor with the document. */
async function edit(raw, doc) {
  await raw.fill(JSON.stringify(doc, null, 2));
}

export const tests = [
  {
    name: 'Secrets: without sops the page says so; Set path, open, edit the raw JSON and save',
    browser: { viewport: { width: 1400, height: 860 } },
    async run({ page, host }) {
      const { ws, errors } = await openSecrets(page, host);
      const banner = ws.locator('.secrets-tool-banner');
      await banner.waitFor();
      assert((await banner.innerText()).includes('sops was not found. Install it or set its path in Secrets settings.'),
        `the banner names the missing tool (${await banner.innerText()})`);
      const list = ws.locator('.secrets-list');
      const b = await box(banner, 'tool banner');
      const l = await box(list, 'file list');
      assert(b.x >= l.x - 1 && b.x + b.width <= l.x + l.width + 1, 'the banner sits inside the file list');
      const ratio = await contrast(banner);
      assert(ratio >= 4.5, `the banner's text is readable on its background (contrast ${ratio.toFixed(2)})`);
      await page.screenshot({ path: join(tmpdir(), 'calderix-secrets-no-sops.png') });

      await setSopsPath(page, ws);
      const raw = await openFile(ws);
      const opened = JSON.parse(await raw.inputValue());
      assertEqual(sorted(opened), sorted(PLAIN), 'the decrypted document in the raw editor');
      const main = await box(ws.locator('.secrets-main'), 'main area');
      const r = await box(raw, 'raw editor');
      assert(main.x >= l.x + l.width - 1, 'the editor area sits right of the list');
      assert(r.width > main.width * 0.8, `the raw editor fills the main area (${r.width} of ${main.width})`);
      assert(r.height > 200, `the raw editor is tall enough to edit (${r.height})`);

      const save = ws.getByRole('button', { name: 'Save', exact: true });
      assert(await save.isDisabled(), 'nothing to save before an edit');
      const next = structuredClone(PLAIN);
      next.stage_secrets['app/db'].PASSWORD = 'correct-horse-battery';
      await edit(raw, next);
      await ws.getByText('1 change', { exact: true }).waitFor();
      assert(!(await save.isDisabled()), 'an edit enables Save');

      // A document the checks refuse cannot be saved.
      await raw.fill('{"stage_secrets": ');
      await ws.locator('.secrets-parse-error').waitFor();
      assert(await save.isDisabled(), 'broken JSON disables Save');
      await edit(raw, next);
      await save.click();
      await ws.getByText(/^Saved and verified · version /).waitFor();
      await page.screenshot({ path: join(tmpdir(), 'calderix-secrets-saved.png') });
      // Every text of the file's head and the chosen row stays readable on its own background.
      for (const [what, locator] of [['the chosen file', ws.locator('.secrets-file.selected')],
        ['the mode tag', ws.locator('.secrets-tag').first()], ['the decrypted tag', ws.locator('.secrets-tag').nth(1)]]) {
        const ratio = await contrast(locator);
        assert(ratio >= 4.5, `${what} is readable (contrast ${ratio.toFixed(2)})`);
      }

      const stored = await versions();
      assertEqual(stored.length, 2, 'the save put one new version');
      const latest = stored.at(-1).body;
      assert(!latest.includes('correct-horse-battery'), 'the stored object holds no plaintext value');
      assertEqual(sorted(decrypt(latest)), sorted(next), 'the new version decrypts to the edited document');
      assert(await save.isDisabled(), 'nothing left to save');
      assertEqual(errors, [], 'no page errors');
    },
  },
  {
    name: 'Secrets: a save after another writer meets the conflict, merges and saves the merge',
    browser: { viewport: { width: 1400, height: 860 } },
    async run({ page, host }) {
      const { ws, errors } = await openSecrets(page, host);
      await setSopsPath(page, ws);
      const raw = await openFile(ws);
      const mine = structuredClone(PLAIN);
      mine.stage_secrets['app/db'].PASSWORD = 'mine-password-1';
      await edit(raw, mine);

      // Another writer changes a different secret between the open and the save.
      const theirs = structuredClone(PLAIN);
      theirs.stage_secrets['app/api'].TOKEN = 'theirs-token-2';
      await fake.control('POST', '/s3/objects', { bucket: BUCKET, key: KEY, body: encrypt(theirs) });

      await ws.getByRole('button', { name: 'Save', exact: true }).click();
      const dialog = page.getByRole('dialog', { name: 'File changed since you opened it' });
      await dialog.getByText(/Nothing of yours was written\. Your edits merge cleanly onto it\./).waitFor();
      assertEqual((await versions()).length, 2, 'the refused save put nothing');
      const d = await box(dialog, 'conflict dialog');
      const vp = page.viewportSize();
      assert(d.x > 0 && d.x + d.width < vp.width && d.y >= 0 && d.y + d.height <= vp.height, 'the dialog fits the window');
      await page.screenshot({ path: join(tmpdir(), 'calderix-secrets-conflict.png') });
      await dialog.getByRole('button', { name: 'Use merged result' }).click();
      await dialog.waitFor({ state: 'hidden' });
      await ws.getByText('Merged onto the latest version. Review, then save again.').waitFor();
      await showRaw(ws);

      const merged = structuredClone(PLAIN);
      merged.stage_secrets['app/db'].PASSWORD = 'mine-password-1';
      merged.stage_secrets['app/api'].TOKEN = 'theirs-token-2';
      assertEqual(sorted(JSON.parse(await raw.inputValue())), sorted(merged), 'the editor holds both changes');
      await ws.getByRole('button', { name: 'Save', exact: true }).click();
      await ws.getByText(/^Saved and verified · version /).waitFor();
      const stored = await versions();
      assertEqual(stored.length, 3, 'the merged save put one more version');
      assertEqual(sorted(decrypt(stored.at(-1).body)), sorted(merged), 'the saved version holds both writers’ changes');
      assertEqual(errors, [], 'no page errors');
    },
  },
  {
    name: 'Secrets: accounts of profiles and KMS aliases through the host, against the fake STS and KMS',
    async run({ host }) {
      assert(fake, 'the fake AWS endpoint runs');
      await fake.reset();
      const bad = 'Choose a valid AWS profile.';
      const accounts = [
        [[], []],
        [['user', 'user'], [{ profile: 'user', account: '111122223333', error: null }, { profile: 'user', account: '111122223333', error: null }]],
        [['noaccount'], [{ profile: 'noaccount', account: '', error: null }]],
        [['', 'has space'], [{ profile: '', account: null, error: bad }, { profile: 'has space', account: null, error: bad }]],
        [['stranger', 'user'], [
          { profile: 'stranger', account: null, error: "AWS profile 'stranger' is not authenticated: AWS did not accept its access keys (expired or not valid). Update them with `aws configure --profile stranger`, then try again." },
          { profile: 'user', account: '111122223333', error: null }]],
        [Array.from({ length: 60 }, (_, i) => (i < 50 ? 'user' : 'bad name')),
          Array.from({ length: 50 }, () => ({ profile: 'user', account: '111122223333', error: null }))],
      ];
      for (const [profiles, expected] of accounts) {
        assertEqual(await host.invoke('secrets_profile_accounts', { profiles }), expected, `accounts of ${profiles.slice(0, 3)}`);
      }
      const stsRegions = (await fake.requests()).filter((r) => r.operation === 'GetCallerIdentity').map((r) => r.region);
      assertEqual([...new Set(stsRegions)], ['us-east-1'], 'every account is asked through us-east-1');

      const alias = (region, name, key) => ({ aliasName: name, aliasArn: `arn:aws:kms:${region}:444455556666:${name}`, targetKeyId: key });
      const lists = [
        ['aliases', 'us-west-2', { profile: 'aliases', region: 'us-west-2', account: '444455556666', aliases: [
          alias('us-west-2', 'alias/Beta', 'key-B'), alias('us-west-2', 'alias/alpha', 'key-a'),
          alias('us-west-2', 'alias/awsome', 'key-awsome'), alias('us-west-2', 'alias/zeta', 'key-z')] }, 4],
        ['aliases', '', { profile: 'aliases', region: 'eu-central-1', account: '444455556666', aliases: [
          alias('eu-central-1', 'alias/Beta', 'key-B'), alias('eu-central-1', 'alias/alpha', 'key-a'),
          alias('eu-central-1', 'alias/awsome', 'key-awsome'), alias('eu-central-1', 'alias/zeta', 'key-z')] }, 4],
        ['managed', '', { profile: 'managed', region: 'eu-west-1', account: null, aliases: [] }, 1],
        ['nomarker', '', { profile: 'nomarker', region: 'eu-west-1', account: '444455556666', aliases: [
          alias('eu-west-1', 'alias/first', 'key-1'), alias('eu-west-1', 'alias/second', 'key-2')] }, 1],
      ];
      for (const [profile, region, expected, pages] of lists) {
        await fake.reset();
        assertEqual(await host.invoke('secrets_kms_aliases', { profile, region }), expected, `aliases of ${profile} in '${region}'`);
        const calls = (await fake.control('GET', '/kms/calls')).calls;
        assertEqual(calls.map((c) => [c.limit, c.marker]), Array.from({ length: pages }, (_, i) => [100, i ? `m-${2 * i}` : null]),
          `the pages asked for ${profile}`);
      }
      const refusals = [
        ['denied', '', "AWS profile 'denied' lacks permission to list KMS aliases."],
        ['noregion', '', 'Choose a region.'],
        ['bad name', '', 'Choose a valid AWS profile.'],
        ['aliases', 'not a region', 'Choose a valid AWS region.'],
      ];
      for (const [profile, region, sentence] of refusals) {
        const failure = await host.invoke('secrets_kms_aliases', { profile, region }).then(() => null, (e) => String(e.message));
        assert(failure && failure.includes(sentence), `${profile} in '${region}' is refused with "${sentence}" (${failure})`);
      }
    },
  },
];

// A search path without sops on it (the stand-in is given by path).
for (const t of tests) t.host = { env: hostEnv(fake, profile, ['sops']) };

// The account and alias lookups use profiles of their own, one access key of the fake's STS or KMS each.
const lookups = awsProfiles({
  user: { region: 'eu-west-1', key: 'AKIDSTSUSER' },
  noaccount: { region: '', key: 'AKIDSTSNOACCOUNT' },
  stranger: { region: '', key: 'AKIDNOBODYKNOWS' },
  aliases: { region: 'eu-central-1', key: 'AKIDKMSALIASES' },
  managed: { region: 'eu-west-1', key: 'AKIDKMSMANAGED' },
  nomarker: { region: 'eu-west-1', key: 'AKIDKMSNOMARKER' },
  denied: { region: 'eu-west-1', key: 'AKIDKMSDENIED' },
  noregion: { region: '', key: 'AKIDKMSALIASES' },
});
atExit(lookups.remove);
if (fake) {
  tests.at(-1).host = { env: { ...lookups.env, AWS_ENDPOINT_URL: fake.url, AWS_REGION: '', AWS_DEFAULT_REGION: '' } };
}

// The deploy panel of the Secrets workspace against calderix-headless: a managed file in the fake
// AWS endpoint's S3 (encrypted by the stand-in sops, tests/fakes/sops), deployed straight to the
// endpoint's Secrets Manager, and a Terraform-mode file run through the stand-in terraform
// (tests/fakes/terraform) with its output streamed into the panel.
import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { testProfile } from './aws_scope.mjs';
import { assert, assertEqual, box, clippedTexts } from './harness.mjs';
import { SOPS, TERRAFORM, atExit, hostEnv, openSecretsPage, registerFiles, seedObject, sopsStandIn, startSecretsFake } from './secrets_fixture.mjs';

const BUCKET = 'deploy-secrets';
const KEY = 'env/prod.json';
const PANEL_WIDTH = 420;

const PLAIN = {
  stage_secrets: {
    'app/db': { PASSWORD: 'hunter2-long', USER: 'app' },
    'app/api': { TOKEN: 'tok-000000-secret' },
  },
};

const scratch = mkdtempSync(join(tmpdir(), 'calderix-deploy-page-'));
atExit(() => rmSync(scratch, { recursive: true, force: true }));
const { encrypt } = sopsStandIn();
const profile = testProfile('AKIDSECRETSS3', 'fake-secret-key');
const fake = await startSecretsFake(profile);

/** One managed file over an encrypted object in a versioned bucket; the tool paths point at the stand-ins. */
async function seed(host, file) {
  const body = encrypt(PLAIN);
  await seedObject(fake, BUCKET, KEY, body);
  await registerFiles(host, { sops: SOPS, terraform: TERRAFORM },
    [{ id: 'prod', label: 'Production', s3Uri: `s3://${BUCKET}/${KEY}`, s3Profile: 'test', wrapperKey: 'stage_secrets', ...file }]);
  return body;
}

async function openPanel(page, host) {
  const { ws, errors } = await openSecretsPage(page, host);
  await ws.getByRole('button', { name: /Production/ }).click();
  const panel = ws.getByTestId('secrets-deploy-panel');
  await panel.waitFor();
  return { ws, panel, errors };
}

/** The panel keeps its width, stays inside the window and nothing in it is cut off sideways. */
async function checkLayout(page, ws, panel, what) {
  const p = await box(panel, 'deploy panel');
  const w = await box(ws, 'workspace');
  const viewport = page.viewportSize();
  assert(Math.abs(p.width - PANEL_WIDTH) <= 2, `${what}: the panel is ${PANEL_WIDTH} px wide (${p.width})`);
  assert(p.x >= w.x - 1 && p.x + p.width <= Math.min(w.x + w.width, viewport.width) + 1, `${what}: the panel sits inside the workspace`);
  const overflow = await panel.evaluate((e) => e.scrollWidth - e.clientWidth);
  assert(overflow <= 0, `${what}: nothing in the panel overflows sideways (${overflow} px)`);
  const clipped = await clippedTexts(panel.locator('button, .chip, h2, h3'));
  assertEqual(clipped, [], `${what}: no button, chip or title is cut off`);
}

async function world() {
  const doc = await fake.control('POST', '/secretsmanager/world', { region: 'eu-west-1' });
  return Object.fromEntries(doc.secrets.map((s) => {
    const current = s.versions.find((v) => v.stages.includes('AWSCURRENT'));
    return [s.Name, current ? JSON.parse(current.string) : null];
  }));
}

export const tests = [
  {
    name: 'Secrets deploy: a direct plan, a stale apply, a confirmed apply and a plan in sync',
    browser: { viewport: { width: 1440, height: 900 } },
    async run({ page, host }) {
      assert(fake, 'the fake AWS endpoint runs');
      await seed(host, { deployMode: 'direct', target: { profile: 'test', region: 'eu-west-1' } });
      await fake.control('POST', '/secretsmanager/seed', { name: 'app/db', value: JSON.stringify({ PASSWORD: 'old-password', USER: 'app' }) });
      const { ws, panel, errors } = await openPanel(page, host);
      const direct = panel.locator('.detail-section').filter({ hasText: 'Direct deploy' });
      await direct.waitFor();
      assert((await direct.innerText()).includes('Resolved on plan'), 'the account is resolved on plan');

      await panel.getByRole('button', { name: 'Plan / check drift' }).click();
      const plan = panel.getByRole('region', { name: 'Plan' });
      await plan.waitFor();
      assertEqual(await plan.locator('.secrets-deploy-chips .chip').allInnerTexts(), ['1 create', '1 update', '0 unchanged'], 'the plan chips');
      assert((await panel.innerText()).match(/Planned .+ as \S+/), 'the plan names its time and caller');
      const db = plan.locator('details').filter({ hasText: 'app/db' });
      await db.getByRole('button', { name: 'Reveal PASSWORD values' }).click();
      const values = db.locator('.secrets-deploy-values dd');
      await values.nth(1).waitFor();
      assertEqual(await values.allInnerTexts(), ['open this S3 version, unedited, to reveal', 'old-password'], 'the revealed values of PASSWORD');
      await checkLayout(page, ws, panel, 'planned');
      await page.screenshot({ path: join(tmpdir(), 'calderix-secrets-deploy-plan.png') });

      // The plan's drift shows on the file list.
      const listed = ws.locator('.secrets-list').getByRole('button', { name: /Production/ });
      const driftChip = listed.locator('.chip').filter({ hasText: /^drift$/ });
      await driftChip.waitFor();
      assert(/^2 pending changes at /.test(await driftChip.getAttribute('title')), 'the drift tip counts the pending changes');

      // Hidden, the panel gives its room back to the file; shown again it has its width back.
      const main = ws.locator('.secrets-main');
      const before = await box(main, 'file pane');
      await panel.getByRole('button', { name: 'Hide deploy panel' }).click();
      await panel.waitFor({ state: 'detached' });
      const toggle = ws.locator('.secrets-file-head').getByRole('button', { name: 'Deploy', exact: true });
      assertEqual(await toggle.getAttribute('aria-pressed'), 'false', 'the toggle shows the panel hidden');
      const wider = await box(main, 'file pane');
      assert(wider.width >= before.width + PANEL_WIDTH - 2, `the file pane takes the room (${before.width} → ${wider.width})`);
      await page.screenshot({ path: join(tmpdir(), 'calderix-secrets-deploy-hidden.png') });
      await toggle.click();
      await panel.waitFor();
      assertEqual(await toggle.getAttribute('aria-pressed'), 'true', 'the toggle shows the panel shown');
      await checkLayout(page, ws, panel, 'shown again');

      // With the saved version open and unedited, a reveal shows the file's value beside the deployed one.
      await ws.getByRole('button', { name: 'Decrypt and open' }).click();
      await ws.getByText('decrypted', { exact: true }).waitFor();
      await panel.getByRole('button', { name: 'Plan / check drift' }).click();
      await plan.waitFor();
      await db.getByRole('button', { name: 'Reveal PASSWORD values' }).click();
      await values.nth(1).waitFor();
      assertEqual(await values.allInnerTexts(), ['hunter2-long', 'old-password'], 'the revealed values of PASSWORD with the file open');
      await page.screenshot({ path: join(tmpdir(), 'calderix-secrets-deploy-reveal.png') });

      // Someone writes the secret between plan and apply: the apply writes nothing.
      await fake.control('POST', '/secretsmanager/seed', { name: 'app/db', value: JSON.stringify({ PASSWORD: 'changed-by-someone', USER: 'app' }) });
      await plan.getByRole('button', { name: 'Apply 2 changes' }).click();
      let dialog = page.getByRole('dialog', { name: 'Apply direct deploy' });
      await dialog.waitFor();
      const account = (await panel.locator('dd').nth(2).innerText()).trim();
      assert(/^\d{12}$/.test(account), `the plan resolved the account (${account})`);
      const confirm = dialog.getByRole('button', { name: `Apply to ${account}` });
      assert(await confirm.isDisabled(), 'Apply waits for the tick');
      await dialog.getByLabel(`I am deploying to account ${account}.`).check();
      await confirm.click();
      const stale = panel.getByText(/^Stale plan — nothing was written\./);
      await stale.waitFor();
      assertEqual(await plan.count(), 0, 'a stale apply clears the plan');
      assertEqual((await world())['app/api'], undefined, 'nothing was created');

      await panel.getByRole('button', { name: 'Re-plan' }).first().click();
      await plan.waitFor();
      await plan.getByRole('button', { name: 'Apply 2 changes' }).click();
      dialog = page.getByRole('dialog', { name: 'Apply direct deploy' });
      assert((await dialog.innerText()).includes('Creates 1 and updates 1 secret from S3 version'), 'the confirmation counts');
      await dialog.getByLabel(`I am deploying to account ${account}.`).check();
      const d = await box(dialog, 'confirmation');
      assert(d.x >= 0 && d.y >= 0 && d.x + d.width <= 1440 && d.y + d.height <= 900, 'the confirmation fits the window');
      await page.screenshot({ path: join(tmpdir(), 'calderix-secrets-deploy-confirm.png') });
      await dialog.getByRole('button', { name: `Apply to ${account}` }).click();
      const result = panel.getByRole('region', { name: 'Apply result' });
      await result.waitFor();
      const rows = (await result.locator('li').allInnerTexts()).map((t) => t.replace(/\s+/g, ' ').trim()).sort();
      assertEqual(rows, ['app/api created', 'app/db updated'], 'the apply result');
      assert((await result.innerText()).includes('Consumers need a restart to pick up new values.'), 'the restart note');
      assertEqual(await world(), PLAIN.stage_secrets, 'Secrets Manager holds the file\'s values');
      await checkLayout(page, ws, panel, 'applied');
      await page.screenshot({ path: join(tmpdir(), 'calderix-secrets-deploy-applied.png') });

      await panel.getByRole('button', { name: 'Plan / check drift' }).click();
      await panel.getByText('In sync — nothing to apply.').waitFor();
      assertEqual(await panel.getByRole('button', { name: /^Apply \d/ }).count(), 0, 'nothing to apply');
      assertEqual(errors, [], 'no page errors');
    },
  },
  {
    name: 'Secrets deploy: Terraform init, plan, apply with the output shown, and a cancel',
    browser: { viewport: { width: 1440, height: 900 } },
    async run({ page, host }) {
      assert(fake, 'the fake AWS endpoint runs');
      const work = mkdtempSync(join(scratch, 'stack-'));
      writeFileSync(join(work, 'main.tf'), '# the stack reads secrets/prod.json\n');
      const script = (more) => writeFileSync(join(work, '.fake-terraform.json'), JSON.stringify({ inputs: ['secrets/prod.json'], ...more }));
      script({ plan: { stdout: ['Reading the value hunter2-long from the stack', 'Refreshing state...'], stderr: ['Warning: a deprecated argument'] } });
      const body = await seed(host, {
        deployMode: 'terraform', gitPath: join(work, 'secrets', 'prod.json'),
        terraformTargets: [{ id: 'stack', label: 'Production stack', workingDir: work, initArgs: [], planArgs: [], awsProfile: 'test' }],
      });
      mkdirSync(join(work, 'secrets'));
      writeFileSync(join(work, 'secrets', 'prod.json'), body);
      const { ws, panel, errors } = await openPanel(page, host);
      const section = panel.locator('.detail-section').filter({ hasText: 'Terraform deploy' });
      await section.getByText('Repository copy matches S3').waitFor();
      assert((await section.innerText()).includes('Run init.'), 'the target needs init');
      assert(await section.getByRole('button', { name: 'Plan', exact: true }).isDisabled(), 'Plan waits for init');
      const output = panel.getByTestId('terraform-output');

      await section.getByRole('button', { name: 'Init' }).click();
      await output.getByText('Terraform has been successfully initialized!').waitFor();
      await section.getByText('Initialized for this target’s backend').waitFor();

      await section.getByRole('button', { name: 'Plan', exact: true }).click();
      const saved = section.getByRole('region', { name: 'Saved plan' });
      await saved.waitFor();
      const text = await output.innerText();
      // No name beside it marks it secret: only the file's own values can hide it.
      assert(text.includes('Reading the value ‹redacted› from the stack'), `the secret is hidden in the output (${text})`);
      assert(!text.includes('hunter2-long'), 'no value of the file in the output');
      assert(text.includes('$ terraform'), 'the command line is shown');
      const stderr = output.locator('.stderr').filter({ hasText: 'Warning: a deprecated argument' });
      assertEqual(await stderr.count(), 1, 'stderr lines are marked');
      const colour = await stderr.evaluate((e) => getComputedStyle(e).color);
      const plain = await output.locator('span:not(.stderr):not(.system)').first().evaluate((e) => getComputedStyle(e).color);
      assert(colour !== plain, `stderr shows in another colour (${colour} vs ${plain})`);
      assert(/\d+ to add, \d+ to change, \d+ to replace, \d+ to destroy · planned /.test(await saved.innerText()), 'the saved plan summary');
      await checkLayout(page, ws, panel, 'planned');
      const o = await box(output, 'output');
      const p = await box(panel, 'panel');
      assert(o.x >= p.x && o.x + o.width <= p.x + p.width + 1, 'the output stays inside the panel');
      await page.screenshot({ path: join(tmpdir(), 'calderix-secrets-deploy-terraform-plan.png') });

      await section.getByRole('button', { name: 'Apply plan' }).click();
      const dialog = page.getByRole('dialog', { name: 'Apply saved Terraform plan' });
      await dialog.waitFor();
      assert((await dialog.innerText()).includes('Applies exactly the saved plan ('), 'the confirmation names the plan');
      await dialog.getByLabel('I reviewed this plan for Production stack.').check();
      await dialog.getByRole('button', { name: 'Apply plan' }).click();
      await section.getByText('Apply complete.').waitFor();
      await output.getByText(/Apply complete! Resources/).waitFor();
      assert((await section.innerText()).includes('Consumers need a restart to pick up new values.'), 'the restart note');
      // The status read after the run no longer has a saved plan: apply used it up.
      await section.getByRole('region', { name: 'Saved plan' }).waitFor({ state: 'detached' });

      // A plan that hangs until interrupted: Cancel stops it.
      script({ plan: { stdout: ['Acquiring state lock...'], hang: true, sigint: 'exit1' } });
      await section.getByRole('button', { name: 'Plan', exact: true }).click();
      await output.getByText('Acquiring state lock...').waitFor();
      assert(await section.getByRole('button', { name: 'Init' }).isDisabled(), 'no other run while one goes');
      await section.getByRole('button', { name: 'Cancel' }).click();
      await section.getByText('terraform plan was cancelled.').waitFor();
      await output.getByText('Interrupt received.').waitFor();
      assertEqual(await section.getByRole('button', { name: 'Cancel' }).count(), 0, 'Cancel goes with the run');
      await checkLayout(page, ws, panel, 'cancelled');
      await page.screenshot({ path: join(tmpdir(), 'calderix-secrets-deploy-terraform-cancel.png') });
      assertEqual(errors, [], 'no page errors');
    },
  },
];

for (const t of tests) t.host = { env: hostEnv(fake, profile, ['sops', 'terraform']) };

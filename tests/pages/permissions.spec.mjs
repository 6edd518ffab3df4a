// Permissions in the pages against calderix-headless, whose STS, IAM and EC2 clients talk to
// the fake AWS endpoint (tests/fakes/aws: services/sts.mjs, iam.mjs, ec2.mjs): the title-bar
// button, the sidebar lock, the EC2 page's marks, the actions other workspaces disable, and
// Settings → Permissions.
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { startFakeAws } from '../fakes/aws/launch.mjs';
import { assert, assertEqual, box, until } from './harness.mjs';

// bob (an IAM user with a mixed policy world in iam.mjs), a profile whose access keys AWS no
// longer accepts, and an SSO profile never signed in (no cached token).
async function startFake() {
  const server = await startFakeAws();
  const dir = mkdtempSync(join(tmpdir(), 'calderix-aws-'));
  writeFileSync(join(dir, 'config'), '[profile bob]\nregion = eu-west-1\n[profile expired]\nregion = eu-west-1\n'
    + '[profile sso-never]\nsso_session = never\nsso_account_id = 111122223333\nsso_role_name = Dev\nregion = eu-west-1\n'
    + '[sso-session never]\nsso_start_url = https://never.awsapps.com/start\nsso_region = eu-west-1\n');
  writeFileSync(join(dir, 'credentials'),
    '[bob]\naws_access_key_id = AKIDSTSUSER\naws_secret_access_key = fake-secret-key\n'
    + '[expired]\naws_access_key_id = AKIDEXPIREDLONGAGO\naws_secret_access_key = fake-secret-key\n');
  return {
    failNext: server.failNext,
    env: { AWS_CONFIG_FILE: join(dir, 'config'), AWS_SHARED_CREDENTIALS_FILE: join(dir, 'credentials'), AWS_ENDPOINT_URL: server.url },
    stop() {
      server.stop();
      rmSync(dir, { recursive: true, force: true });
    },
  };
}

const fake = await startFake().catch(() => null);
process.on('exit', () => fake?.stop());

async function openWith(page, host, profile, service = 'ec2', hidden = []) {
  await page.addInitScript(([p, s, h]) => {
    localStorage.setItem('calderix.rail.hidden.v1', JSON.stringify(h));
    localStorage.setItem('calderix.lastService', s);
    localStorage.setItem('calderix_last_aws_profile', p);
  }, [profile, service, hidden]);
  await page.goto(host.url);
  const welcome = page.getByRole('dialog', { name: 'Welcome to Calderix' });
  if (await welcome.isVisible().catch(() => false)) await page.getByRole('button', { name: 'Close dialog' }).click();
}

const shot = (page, name, fullPage = false) => page.screenshot({ path: join(tmpdir(), `calderix-permissions-${name}.png`), fullPage });

export const tests = [
  {
    name: 'Permissions: the role\'s limits in the title bar, the sidebar, the EC2 page and Settings',
    async run({ page, host }) {
      const errors = [];
      page.on('pageerror', (e) => errors.push(e.message));
      // The load-balancer page, hidden here, would read a load balancer whose attributes bob may
      // not read; a refusal arriving after the check turns the tooltip to its after-check text.
      await openWith(page, host, 'bob', 'ec2', ['alb']);
      const button = page.locator('.permission-button');
      await page.locator('.permission-button[data-tone="warning"]').waitFor();
      const tip = await button.getAttribute('aria-label');
      assert(/^\d+ actions not allowed \(.+\)\. Checked just now\. Click to recheck\.$/.test(tip), `title-bar tooltip: ${tip}`);
      const b = await box(button, 'permission button');
      assert(b.width >= 20 && b.width <= 40 && b.height >= 20 && b.height <= 40, `a small square button: ${JSON.stringify(b)}`);

      // S3's listing is refused outright: its sidebar entry carries a lock, and still opens.
      const s3 = page.locator('.rail__button[data-service="s3"]');
      await s3.locator('.rail__lock').waitFor();
      assertEqual(await page.locator('.rail__lock').count(), 1, 'only S3 is locked');

      // The EC2 page marks Reboot, which an IAM policy denies.
      const items = page.locator('[data-workspace="ec2"] [data-instance]');
      await items.first().waitFor();
      await page.locator('[data-workspace="ec2"] [data-instance="i-0123456789abcdef0"]').click();
      await page.getByRole('button', { name: 'Instance state' }).click();
      const reboot = page.getByRole('menuitem', { name: 'Reboot instance (not allowed by your role)' });
      await reboot.waitFor();
      assertEqual(await reboot.getAttribute('aria-disabled') ?? String(await reboot.isDisabled()), 'true', 'a denied action is disabled');
      assert(await page.getByRole('menuitem', { name: 'Stop instance' }).isVisible(), 'Stop is not marked: the check cannot tell');
      await shot(page, 'ec2-menu');
      await page.keyboard.press('Escape');

      await page.getByRole('button', { name: 'Settings' }).click();
      const view = page.getByTestId('permissions-view');
      await view.getByText('arn:aws:iam::111122223333:user/team/bob').waitFor();
      assert(await view.getByText(/^\d+ not allowed$/).isVisible(), 'the not-allowed chip');
      const list = view.getByRole('region', { name: 'Actions this role does not allow' });
      const row = list.locator('li', { hasText: 's3:DeleteBucket' });
      assert(await row.getByText('An IAM policy denies this action.').isVisible(), 'the reason beside the action');
      assert(await row.getByText('changes things').isVisible(), 'write actions say so');
      assert(await list.locator('li', { hasText: 's3:ListAllMyBuckets' }).getByText('Your role does not allow s3:ListAllMyBuckets.').isVisible(), 'account-wide refusal');
      const rows = await list.locator('li').evaluateAll((els) => els.map((e) => e.getBoundingClientRect().height));
      assert(rows.every((h) => h > 0 && h < 60), `each denied action is one short line: ${rows}`);
      await shot(page, 'settings');
      await shot(page, 'settings-full', true);
      assertEqual(errors, [], 'no page errors');
    },
  },
  {
    name: 'Permissions: a needed sign-in asks to sign in, and the pages still open',
    async run({ page, host }) {
      await openWith(page, host, 'sso-never');
      const button = page.locator('.permission-button[data-tone="warning"]');
      await button.waitFor();
      assertEqual(await button.getAttribute('aria-label'), 'Sign in to check permissions. Click to retry.', 'title-bar tooltip');
      await page.locator('[data-workspace="ec2"]').waitFor();
      assertEqual(await page.locator('.rail__lock').count(), 0, 'nothing is locked without a report');
      await page.getByRole('button', { name: 'Settings' }).click();
      await page.getByTestId('permissions-view').getByText('Sign in to this profile, then check again.').waitFor();
      await shot(page, 'sign-in');
      await page.getByRole('button', { name: 'Close settings' }).click();
      await page.locator('.rail__button[data-service="s3"]').click();
      await page.locator('[data-workspace="s3"]').waitFor({ state: 'attached' });
    },
  },
  {
    name: 'Permissions: access keys AWS no longer accepts are told with the step for keys, not a sign-in, and the pages still open',
    async run({ page, host }) {
      await openWith(page, host, 'expired');
      const keys = "AWS profile 'expired' is not authenticated: AWS did not accept its access keys (expired or not valid). Update them with `aws configure --profile expired`, then try again.";
      const button = page.locator('.permission-button');
      await button.waitFor();
      await until(async () => (await button.getAttribute('aria-label')) === `${keys} Click to retry.`, 'the title-bar tooltip gives the keys sentence');
      assertEqual(await button.getAttribute('data-tone'), 'muted', 'not the sign-in warning');
      await page.locator('[data-workspace="ec2"]').waitFor();
      assertEqual(await page.locator('.rail__lock').count(), 0, 'nothing is locked without a report');
      await page.getByRole('button', { name: 'Settings' }).click();
      const view = page.getByTestId('permissions-view');
      await view.getByText(keys, { exact: false }).waitFor();
      assertEqual(await view.getByText('Sign in to this profile, then check again.').count(), 0, 'no sign-in is asked for keys');
      await shot(page, 'expired');
      await page.getByRole('button', { name: 'Close settings' }).click();
      await page.locator('.rail__button[data-service="s3"]').click();
      await page.locator('[data-workspace="s3"]').waitFor({ state: 'attached' });
    },
  },
  // bob may read ECS, SQS, Step Functions and Lambda, but not deploy, receive, stop or invoke.
  {
    name: 'Permissions: denied actions are disabled with the reason in ECS, SQS, Step Functions and Lambda',
    browser: { viewport: { width: 1400, height: 900 } },
    async run({ page, host }) {
      const errors = [];
      page.on('pageerror', (e) => errors.push(e.message));
      await openWith(page, host, 'bob', 'ecs');
      await page.locator('.permission-button[data-tone="warning"]').waitFor();
      const deniedButton = async (button, action, what) => {
        await button.waitFor();
        assert(await button.isDisabled(), `${what} is disabled`);
        assertEqual(await button.getAttribute('title'), `Your AWS role does not allow ${action}.`, `${what} says why`);
      };
      const workspace = async (id) => {
        await page.locator(`.rail__button[data-service="${id}"]`).click();
        return page.locator(`[data-workspace="${id}"]`);
      };

      const ecs = page.locator('[data-workspace="ecs"]');
      await ecs.locator('.ecs__tree').getByRole('treeitem', { name: /\bweb\b/ }).first().click();
      await ecs.getByText(/^Deployments · \d+$/).waitFor();
      await deniedButton(ecs.getByRole('button', { name: 'Deploy' }), 'ecs:UpdateService', 'Deploy');
      assert(!(await ecs.getByRole('button', { name: 'Edit task definition' }).isDisabled()), 'editing stays open');
      await shot(page, 'ecs-deploy');

      const sqs = await workspace('sqs');
      await sqs.locator('[data-queue="orders"]').click();
      await sqs.getByText('Ready for consumers').waitFor();
      await deniedButton(sqs.getByRole('button', { name: 'Peek messages' }), 'sqs:ReceiveMessage', 'Peek');
      await deniedButton(sqs.getByRole('button', { name: 'Receive', exact: true }), 'sqs:ReceiveMessage', 'Receive');

      const sfn = await workspace('sfn');
      await sfn.locator('[data-machine="Orders"]').click();
      await sfn.locator('[data-run="run-running"]').click();
      await deniedButton(sfn.getByRole('button', { name: 'Stop', exact: true }), 'states:StopExecution', 'Stop');
      await sfn.getByRole('button', { name: 'Back to executions' }).click();
      await sfn.locator('[data-run="run-failed"]').click();
      // The check could not confirm a redrive either way, so it stays available.
      const redrive = sfn.getByRole('button', { name: 'Redrive', exact: true });
      await redrive.waitFor();
      assert(!(await redrive.isDisabled()), 'an unconfirmed action is never disabled');

      const lambda = await workspace('lambda');
      await lambda.locator('[data-function="orders-api"]').click();
      await deniedButton(lambda.getByRole('button', { name: 'Invoke', exact: true }), 'lambda:InvokeFunction', 'Invoke');
      await shot(page, 'lambda-invoke');
      assertEqual(errors, [], 'no page errors');
    },
  },
  // A stop that the fake EC2 endpoint refuses reaches the permissions cache through the
  // transport's recording hooks.
  {
    name: 'Permissions: a refused stop turns the button amber and is listed in Settings',
    async run({ page, host }) {
      await fake.failNext('StopInstances', 'UnauthorizedOperation', 5);
      await openWith(page, host, 'bob');
      await page.locator('.permission-button[data-tone="warning"]').waitFor();
      await page.locator('[data-workspace="ec2"] [data-instance="i-0123456789abcdef0"]').click();
      await page.getByRole('button', { name: 'Instance state' }).click();
      await page.getByRole('menuitem', { name: 'Stop instance' }).click();
      await page.getByRole('button', { name: 'Stop instance' }).click();
      await page.locator('.permission-button[aria-label="AWS refused a request after the last check. Recheck permissions."]').waitFor();
      await page.getByRole('button', { name: 'Instance state' }).click();
      await page.getByRole('menuitem', { name: 'Stop instance (not allowed by your role)' }).waitFor();
      await page.keyboard.press('Escape');
      await page.getByRole('button', { name: 'Settings' }).click();
      const row = page.getByTestId('permissions-view').locator('li', { hasText: 'ec2:StopInstances' });
      await row.getByText('AWS refused a request that needs this action.').waitFor();
    },
  },
];

for (const t of tests) t.host = { env: fake ? fake.env : {} };

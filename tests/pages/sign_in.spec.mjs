// Signing in from a page, with a stand-in for the AWS CLI first on PATH that prints the sign-in
// page's address and its code, as `aws sso login` does, and then never finishes (the user has
// not confirmed in a browser); asked for its version, it answers as version 2 does. The profile is an SSO profile with no cached token, so the EC2
// list answers that it needs a sign-in. A profile of access keys, which the fake AWS endpoint
// refuses, is told the step for its keys and offered no sign-in.
import { createHash } from 'node:crypto';
import { chmodSync, existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { startFakeAws } from '../fakes/aws/launch.mjs';
import { assert, assertEqual, until } from './harness.mjs';

const URL = 'https://device.sso.eu-west-1.amazonaws.com/';
const CODE = 'QWER-TY12';

function standIn() {
  const dir = mkdtempSync(join(tmpdir(), 'calderix-sign-in-'));
  const runs = join(dir, 'runs.log');
  writeFileSync(
    join(dir, 'aws'),
    `#!/bin/sh
# The version comes first, as Calderix asks for it before it signs in.
if [ "$1" = --version ]; then echo 'aws-cli/2.15.30 Python/3.11.8 Linux/6.1 exe/x86_64.debian.12'; exit 0; fi
printf '%s %s\\n' "$$" "$*" >> '${runs}'
printf 'Attempting to automatically open the SSO authorization page in your default browser.\\n'
printf 'If the browser does not open or you wish to use a different device to authorize this request, open the following URL:\\n\\n'
printf '${URL}\\n\\nThen enter the code:\\n\\n${CODE}\\n'
exec sleep 3600
`,
  );
  chmodSync(join(dir, 'aws'), 0o755);
  writeFileSync(
    join(dir, 'config'),
    '[profile sso-dev]\nsso_session = corp\nsso_account_id = 111122223333\nsso_role_name = Dev\nregion = eu-west-1\n' +
      '[sso-session corp]\nsso_start_url = https://corp.awsapps.com/start\nsso_region = eu-west-1\n' +
      '[profile sso-lapsed]\nsso_session = lapsed\nsso_account_id = 111122223333\nsso_role_name = Dev\nregion = eu-west-1\n' +
      '[sso-session lapsed]\nsso_start_url = https://lapsed.awsapps.com/start\nsso_region = eu-west-1\n' +
      '[profile broken]\nregion = eu-west-1\ncredential_process = /bin/sh -c "echo vault down >&2; exit 3"\n' +
      '[profile keys]\nregion = eu-west-1\n',
  );
  writeFileSync(
    join(dir, 'credentials'),
    '[keys]\naws_access_key_id = AKIDEXAMPLE\naws_secret_access_key = wJalrXUtnFEMI/K7MDENG+bPxRfiCYEXAMPLEKEY\n',
  );
  // The session 'lapsed' signed in once; its token has expired since.
  const cache = join(dir, 'home', '.aws', 'sso', 'cache');
  mkdirSync(cache, { recursive: true });
  writeFileSync(
    join(cache, `${createHash('sha1').update('lapsed').digest('hex')}.json`),
    JSON.stringify({ accessToken: 'old', expiresAt: '2020-01-01T00:00:00Z' }),
  );
  // Each run as [process id, arguments].
  const list = () => (existsSync(runs) ? readFileSync(runs, 'utf8').trim().split('\n') : []).map((l) => [Number(l.split(' ')[0]), l.slice(l.indexOf(' ') + 1)]);
  return { dir, runs: list };
}

function alive(pid) {
  try {
    process.kill(pid, 0);
    return true;
  } catch {
    return false;
  }
}

const cli = standIn();
process.on('exit', () => rmSync(cli.dir, { recursive: true, force: true }));
const fake = await startFakeAws().catch(() => null);
process.on('exit', () => fake?.stop());

// The host's environment: the stand-in first on PATH and the profiles above.
const hostEnv = (extra = {}) => ({
  env: {
    PATH: `${cli.dir}:${process.env.PATH}`,
    AWS_CONFIG_FILE: join(cli.dir, 'config'),
    AWS_SHARED_CREDENTIALS_FILE: join(cli.dir, 'credentials'),
    ...extra,
  },
});

// Opens the EC2 workspace with the profile chosen; answers the workspace.
async function openEc2(page, host, profile) {
  await page.addInitScript((chosen) => {
    localStorage.setItem('calderix.rail.hidden.v1', '[]');
    localStorage.setItem('calderix.lastService', 'ec2');
    localStorage.setItem('calderix_last_aws_profile', chosen);
  }, profile);
  await page.goto(host.url);
  const welcome = page.getByRole('dialog', { name: 'Welcome to Calderix' });
  if (await welcome.isVisible().catch(() => false)) await page.getByRole('button', { name: 'Close dialog' }).click();
  return page.locator('[data-workspace="ec2"]');
}

export const tests = [
  {
    name: 'Sign-in: the page shows the CLI\'s address and code, Cancel frees it, a second sign-in starts',
    host: hostEnv(),
    async run({ page, host }) {
      const errors = [];
      page.on('pageerror', (e) => errors.push(e.message));
      const workspace = await openEc2(page, host, 'sso-dev');
      await workspace.getByText("AWS profile 'sso-dev' is not signed in: it has no cached SSO token. Run `aws sso login --profile sso-dev`, then try again.").first().waitFor();
      const signIn = workspace.getByRole('button', { name: 'Sign in to sso-dev' }).first();

      await signIn.click();
      const dialog = page.getByRole('dialog', { name: 'Sign in to AWS profile sso-dev' });
      await dialog.locator('[data-sign-in-url]').waitFor();
      assertEqual(await dialog.locator('[data-sign-in-url]').textContent(), URL, 'the address the CLI printed');
      assertEqual(await dialog.locator('[data-sign-in-code]').textContent(), CODE, 'the code the CLI printed');
      for (const name of ['Open browser', 'Copy', 'Cancel']) assert(await dialog.getByRole('button', { name }).isEnabled(), `${name} offered`);
      assertEqual(cli.runs().map(([, args]) => args), ['sso login --sso-session corp'], 'one CLI, for the profile\'s SSO session');
      const [[first]] = cli.runs();
      assert(alive(first), 'the CLI waits for the browser');

      await dialog.getByRole('button', { name: 'Cancel' }).click();
      await dialog.waitFor({ state: 'hidden' });
      await until(async () => !alive(first), 'Cancel ended the CLI');
      await until(async () => signIn.isEnabled(), 'the Sign in button is offered again');

      await signIn.click();
      await dialog.locator('[data-sign-in-code]').waitFor();
      assertEqual(cli.runs().length, 2, 'a second CLI started: the first one\'s slot was freed');
      assert(!(await page.getByText('A sign-in is already open in your browser. Finish it first.').isVisible()), 'no "already open"');
      await dialog.getByRole('button', { name: 'Cancel' }).click();
      await dialog.waitFor({ state: 'hidden' });
      await until(async () => !alive(cli.runs()[1][0]), 'Cancel ended the second CLI');
      assertEqual(errors, [], 'no page errors');
    },
  },
  {
    name: 'Sign-in: an expired token is told as expired, and Sign in is offered for that profile alone',
    host: hostEnv({ HOME: join(cli.dir, 'home') }),
    async run({ page, host }) {
      const workspace = await openEc2(page, host, 'sso-lapsed');
      await workspace.getByText("The SSO token of AWS profile 'sso-lapsed' has expired. Run `aws sso login --profile sso-lapsed`, then try again.").first().waitFor();
      await workspace.getByRole('button', { name: 'Sign in to sso-lapsed' }).first().waitFor();
      assertEqual(await workspace.getByRole('button', { name: 'Sign in to sso-dev' }).count(), 0, 'no sign-in for another profile');
    },
  },
  {
    name: 'Sign-in: a credential_process that fails is told as it is, with no Sign in',
    host: hostEnv(),
    async run({ page, host }) {
      const workspace = await openEc2(page, host, 'broken');
      await workspace.getByText("The credential_process of AWS profile 'broken' failed with exit status 3: vault down.").first().waitFor();
      assertEqual(await workspace.getByRole('button', { name: /^Sign in/ }).count(), 0, 'no Sign in for a failing credential_process');
    },
  },
  {
    name: 'Sign-in: access keys AWS refuses are told with the step for keys, with no Sign in',
    host: hostEnv({ AWS_ENDPOINT_URL: fake ? fake.url : 'http://127.0.0.1:1' }),
    async run({ page, host }) {
      assert(fake, 'the fake AWS endpoint is available');
      await fake.control('POST', '/faults', {
        kind: 'error',
        service: 'ec2',
        code: 'AuthFailure',
        status: 401,
        message: 'AWS was not able to validate the provided access credentials',
      });
      const workspace = await openEc2(page, host, 'keys');
      await workspace
        .getByText("AWS profile 'keys' is not authenticated: AWS did not accept its access keys (expired or not valid). Update them with `aws configure --profile keys`, then try again.")
        .first()
        .waitFor();
      assertEqual(await page.getByRole('button', { name: /^Sign in/ }).count(), 0, 'no Sign in for access keys');
      assertEqual(cli.runs().filter(([, args]) => args.includes('keys')).length, 0, 'no aws sso login for them');
    },
  },
];

// Shared set-up of the Secrets page flows: the stand-in sops (tests/fakes/sops) run by hand on a
// home folder of its own, to make the objects another writer puts and to read what the host
// stored; the fake AWS endpoint with the AWS files the host reads; managed files seeded in the
// fake's S3 and written into the host's workspace registry; and the page opened on the workspace.
import { execFileSync } from 'node:child_process';
import { existsSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { startFakeAws } from '../fakes/aws/launch.mjs';
import { openHostPage } from './aws_scope.mjs';

const root = join(dirname(fileURLToPath(import.meta.url)), '..', '..');
export const SOPS = join(root, 'tests/fakes/sops/sops');
export const TERRAFORM = join(root, 'tests/fakes/terraform/terraform');
/** The KMS key the stand-in's creation rule encrypts to. */
export const KMS_ARN = 'arn:aws:kms:eu-west-1:111111111111:key/aaaa-1';
const APP_DATA = 'dev.calderix.Calderix';

// Everything the flows leave behind goes on one exit listener.
const cleanups = [];
process.on('exit', () => {
  for (const cleanup of cleanups.splice(0).reverse()) cleanup();
});

/** Runs `cleanup` when the process exits. */
export function atExit(cleanup) {
  cleanups.push(cleanup);
}

/**
 * The stand-in sops on a fresh home folder whose creation rule names KMS_ARN with the profile
 * "test"; answers {home, encrypt(doc, name), decrypt(text), remove}. The folder goes at exit.
 */
export function sopsStandIn() {
  const home = mkdtempSync(join(tmpdir(), 'calderix-sops-page-'));
  const config = join(home, 'config.json');
  writeFileSync(config, JSON.stringify({ creation_rules: [{ key_groups: [{ kms: [{ arn: KMS_ARN, aws_profile: 'test' }] }] }] }));
  const env = { PATH: process.env.PATH, HOME: home };
  const remove = () => rmSync(home, { recursive: true, force: true });
  atExit(remove);
  return {
    home,
    remove,
    /** The document encrypted as a JSON file called `name`. */
    encrypt(doc, name = 'prod.json') {
      return execFileSync(SOPS, ['--config', config, 'encrypt', '--input-type', 'json', '--output-type', 'json',
        '--filename-override', name, '/dev/stdin'], { input: JSON.stringify(doc, null, 2), env }).toString('utf8');
    },
    /** The parsed document of an encrypted text. */
    decrypt(text) {
      return JSON.parse(execFileSync(SOPS, ['decrypt', '--input-type', 'json', '--output-type', 'json', '/dev/stdin'],
        { input: text, env: { ...env, AWS_PROFILE: 'test' } }).toString('utf8'));
    },
  };
}

/**
 * The fake AWS endpoint for one spec file and the host environment that reaches it with the AWS
 * files of `profile` ({env, remove}); null when the endpoint cannot start. Both go at exit.
 */
export async function startSecretsFake(profile) {
  atExit(() => profile.remove());
  try {
    const server = await startFakeAws();
    atExit(() => server.stop());
    return server;
  } catch {
    return null;
  }
}

/**
 * The host environment of the flows: the AWS files and the fake's endpoint, and with `without`
 * tools a search path where none of them is found (node stays reachable). Empty without a fake.
 */
export function hostEnv(fake, profile, without = []) {
  if (!fake) return {};
  const env = { ...profile.env, AWS_ENDPOINT_URL: fake.url };
  if (without.length) {
    env.PATH = (process.env.PATH ?? '').split(':').filter((d) => d && !without.some((tool) => existsSync(join(d, tool)))).join(':');
  }
  return env;
}

/** Starts the fake from nothing but a versioned bucket in "EU" that holds the one object. */
export async function seedObject(fake, bucket, key, body) {
  await fake.reset();
  await fake.control('POST', '/s3/buckets', { name: bucket, location: 'EU', versioning: 'Enabled' });
  await fake.control('POST', '/s3/objects', { bucket, key, body });
}

/** The stored versions of an object of the fake's S3, oldest first. */
export async function objectVersions(fake, bucket, key) {
  return (await fake.control('GET', `/s3/objects/${bucket}/${key}`)).versions;
}

/**
 * Stores the tool paths through the host and makes `files` the managed files of its workspace
 * registry (the command writes the registry in the host's data folder); answers the registry's path.
 */
export async function registerFiles(host, tools, files) {
  await host.invoke('secrets_set_tool_paths', tools);
  const path = join(host.home, 'config', APP_DATA, 'secrets-workspace.json');
  const registry = JSON.parse(readFileSync(path, 'utf8'));
  registry.files = files;
  writeFileSync(path, JSON.stringify(registry, null, 2));
  return path;
}

/** Opens the host's page on the Secrets workspace with the profile "test"; answers the workspace and the page errors. */
export async function openSecretsPage(page, host) {
  const errors = [];
  page.on('pageerror', (e) => errors.push(e.message));
  await openHostPage(page, host, 'secrets');
  const ws = page.getByTestId('secrets-workspace');
  await ws.waitFor();
  return { ws, errors };
}

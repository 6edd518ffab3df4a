// The world of the keyboard flows (keyboard_tables.spec.mjs, busy_focus.spec.mjs): one fake AWS
// endpoint for every service, a profile "test" for each set of keys its worlds know, and
// DynamoDB's dynalite (tools/services.d/dynalite.sh) with the Scan form opened on "orders"; an S3
// folder opened by its address.
import { startFakeAws } from '../fakes/aws/launch.mjs';
import { testProfile } from './aws_scope.mjs';
import { EXAMPLE_KEY } from './logs_steps.mjs';

export const [EXAMPLE] = EXAMPLE_KEY;
const dynalite = process.env.CALDERIX_DYNALITE_URL;

/** Starts the fake with `options`; answers {fake (null when it did not start), envFor, dynamo}. */
export async function keyboardWorld(options = []) {
  const fake = await startFakeAws(options).catch(() => null);
  const profiles = [];
  process.on('exit', () => {
    fake?.stop();
    for (const p of profiles) p.remove();
  });
  /** The host's environment: the profile "test" with the keys whose world the fake serves. */
  const envFor = (keyId, more = {}) => {
    const profile = testProfile(keyId, keyId === EXAMPLE ? EXAMPLE_KEY[1] : 'fake-secret-key');
    profiles.push(profile);
    return { ...profile.env, ...(fake ? { AWS_ENDPOINT_URL: fake.url } : {}), ...more };
  };
  return { fake, envFor };
}

/** What a case of DynamoDB needs: its keys, its endpoint, and why it skips without dynalite. */
export const dynamoCase = {
  workspace: 'dynamodb',
  keyId: 'AKIDDYNALITE',
  env: { AWS_ENDPOINT_URL_DYNAMODB: dynalite ?? '' },
  skip: dynalite ? null : 'dynalite is not running (tools/services.d/dynalite.sh)',
};

/** The table "orders" with its Scan form chosen; answers the form's submit button. */
export async function openScan(ws) {
  await ws.locator('[data-table="orders"]').click();
  await ws.getByRole('button', { name: 'Scan', exact: true }).first().click();
  return ws.locator('form button[type="submit"]');
}

/** The S3 workspace `ws` at s3://`bucket`/`prefix` once its key `first` is listed; answers the object list and the address field. */
export async function openS3Folder(ws, bucket, prefix, first) {
  await ws.getByRole('listbox', { name: 'Buckets' }).getByRole('option', { name: bucket }).waitFor();
  const address = ws.getByRole('textbox', { name: 'S3 URI' });
  await address.fill(`s3://${bucket}/${prefix}`);
  await address.press('Enter');
  const list = ws.getByRole('grid', { name: 'S3 objects' });
  await list.locator(`tr[data-key="${first}"]`).waitFor({ timeout: 30_000 });
  return { list, address };
}

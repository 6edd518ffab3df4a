import { act } from 'react';
import { afterEach, describe, expect, it } from 'vitest';
import { useTransport } from '../bridge';
import { forgetFailures, rememberFailure } from '../bridge/failures';
import { RecordingTransport } from '../bridge/testTransport';
import { EmptyState } from '../kit/layout';
import { Notice, setNoticeAction } from '../kit/Notice';
import { cleanup, render } from '../testing/render';
import { signInActionFor } from './SignIn';
import { signInStore } from './signInStore';

const signedOut = 'This AWS profile is not authenticated. Run `aws sso login` for the profile, then try again.';
const expired = "The SSO token of AWS profile 'lapsed' has expired. Run `aws sso login --profile lapsed`, then try again.";
const missing = "AWS profile 'fresh' is not signed in: it has no cached SSO token. Run `aws sso login --profile fresh`, then try again.";

afterEach(async () => {
  await cleanup();
  useTransport(new RecordingTransport());
  setNoticeAction(null);
  forgetFailures();
  signInStore.dismiss();
});

describe('Sign in beside a sentence that asks for it', () => {
  it('offers the button only for a refusal the back end marked, and signs that profile in', async () => {
    const transport = new RecordingTransport(() => new Promise(() => {}));
    useTransport(transport);
    setNoticeAction(signInActionFor);
    rememberFailure(signedOut, { class: 'signIn' }, { profile: 'dev' });
    rememberFailure('Could not list EC2 instances.', { class: 'other' }, { profile: 'dev' });
    // The named sentences come with the profile they name, which may not be the call's (a role
    // profile whose source profile's token expired).
    rememberFailure(expired, { class: 'signIn', profile: 'lapsed' }, { profile: 'dev' });
    rememberFailure(missing, { class: 'signIn', profile: 'fresh' }, { profile: 'fresh' });
    const cases = [
      { text: signedOut, button: 'dev' },
      { text: expired, button: 'lapsed' },
      { text: missing, button: 'fresh' },
      { text: 'Could not list EC2 instances.', button: null },
      { text: 'AWS profile \'dev\' was not found in /h/.aws/config or /h/.aws/credentials.', button: null },
      { text: "The SSO token of AWS profile 'other' has expired. Run `aws sso login --profile other`, then try again.", button: null },
    ];
    for (const c of cases) {
      const host = await render(<Notice>{c.text}</Notice>);
      const labels = Array.from(host.querySelectorAll('button')).map((b) => b.getAttribute('aria-label')).filter((l) => l?.startsWith('Sign in'));
      expect(labels, c.text).toEqual(c.button ? [`Sign in to ${c.button}`] : []);
      await cleanup();
    }
    const empty = await render(<EmptyState title="Access required" description={signedOut} />);
    expect(empty.querySelector('button[aria-label="Sign in to dev"]'), 'an empty state with the sentence').not.toBeNull();
    await cleanup();
    const host = await render(<Notice tone="warning">{signedOut}</Notice>);
    expect(host.querySelector('button'), 'not on a warning').toBeNull();
    await cleanup();

    const shown = await render(<Notice>{signedOut}</Notice>);
    await act(async () => (shown.querySelector('button') as HTMLButtonElement).click());
    expect(transport.calls).toEqual([{ cmd: 'aws_sso_login', args: { profile: 'dev' } }]);
    expect(signInStore.get()).toMatchObject({ running: true, profile: 'dev' });
    await act(async () => signInStore.prompt({ profile: 'other', url: 'https://x.example/', code: '' }));
    expect(signInStore.get().url, 'a prompt for another sign-in is ignored').toBe('');
    await act(async () => signInStore.prompt({ profile: 'dev', url: 'https://device.sso.eu-west-1.amazonaws.com/', code: 'ABCD-EFGH' }));
    expect(signInStore.get()).toMatchObject({ url: 'https://device.sso.eu-west-1.amazonaws.com/', code: 'ABCD-EFGH' });
  });
});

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
    const cases = [
      { text: signedOut, button: true },
      { text: 'Could not list EC2 instances.', button: false },
      { text: 'AWS profile \'dev\' was not found in /h/.aws/config or /h/.aws/credentials.', button: false },
    ];
    for (const c of cases) {
      const host = await render(<Notice>{c.text}</Notice>);
      expect(host.querySelector('button[aria-label="Sign in to dev"]') !== null, c.text).toBe(c.button);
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

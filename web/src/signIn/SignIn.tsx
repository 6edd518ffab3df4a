import { useEffect, useState } from 'react';
import { invoke, signInProfileOf } from '../bridge';
import { errorText } from '../commands/errorText';
import { Button } from '../kit/Button';
import { ModalDialog } from '../kit/ModalDialog';
import { writeClipboard } from '../lib/clipboard';
import { signInMessages as m } from './messages';
import { followSignInPrompts, signInStore, useSignIn } from './signInStore';

/** The Sign in button beside a sentence that asks for a sign-in (none for any other sentence). */
export function signInActionFor(text: string) {
  const profile = signInProfileOf(text);
  return profile ? <SignInButton profile={profile} /> : null;
}

export function SignInButton({ profile }: { profile: string }) {
  const s = useSignIn();
  return (
    <Button variant="primary" isLoading={s.running && s.profile === profile} disabled={s.running} aria-label={m.signInTo(profile)} onClick={() => void signInStore.start(profile)}>
      {m.signIn}
    </Button>
  );
}

/** The running sign-in: the page to open and the code to confirm, with Open browser, Copy and Cancel. */
export function SignInPrompt() {
  const s = useSignIn();
  const [copied, setCopied] = useState(false);
  const [openError, setOpenError] = useState<string | null>(null);
  useEffect(() => followSignInPrompts(), []);
  useEffect(() => {
    setCopied(false);
    setOpenError(null);
  }, [s.url]);
  const open = s.running || s.error !== null;
  if (!open || !s.profile) return null;
  const footer = s.running ? (
    <>
      <Button disabled={!s.url} onClick={() => void invoke('aws_sso_login_open').catch((e) => setOpenError(errorText(e, m.failed)))}>
        {m.openBrowser}
      </Button>
      <Button disabled={!s.url} onClick={() => void writeClipboard(s.url).then(() => setCopied(true), () => undefined)}>
        {copied ? m.copied : m.copy}
      </Button>
      <Button variant="ghost" onClick={() => void signInStore.cancel()}>
        {m.cancel}
      </Button>
    </>
  ) : (
    <Button onClick={() => signInStore.dismiss()}>{m.close}</Button>
  );
  return (
    <ModalDialog open title={m.title(s.profile)} onClose={() => (s.running ? void signInStore.cancel() : signInStore.dismiss())} className="sign-in" footer={footer}>
      {s.running && !s.url && <p role="status">{m.waiting}</p>}
      {s.running && s.url && (
        <>
          <p>{m.openPage}</p>
          <dl className="sign-in__prompt">
            <dt>{m.address}</dt>
            <dd className="selectable" data-sign-in-url>{s.url}</dd>
            {s.code && (
              <>
                <dt>{m.code}</dt>
                <dd className="selectable sign-in__code" data-sign-in-code>{s.code}</dd>
              </>
            )}
          </dl>
          {openError && <p role="alert">{openError}</p>}
        </>
      )}
      {!s.running && s.error && <p role="alert">{s.error}</p>}
    </ModalDialog>
  );
}

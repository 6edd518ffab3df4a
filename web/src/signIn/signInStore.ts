import { useSyncExternalStore } from 'react';
import { invoke, listen } from '../bridge';
import { errorText } from '../commands/errorText';
import { signInMessages as m } from './messages';

/** One sign-in at a time, as the back end allows: the AWS CLI's prompt while it waits for the user. */
export interface SignInState {
  profile: string | null;
  /** The page the CLI asks to open, and the code to confirm there (empty when it printed none). */
  url: string;
  code: string;
  running: boolean;
  /** Why the last sign-in ended without signing in (not set after a cancel). */
  error: string | null;
  /** The profile the last sign-in signed in. */
  done: string | null;
}

interface PromptEvent {
  profile?: unknown;
  url?: unknown;
  code?: unknown;
}

const idle: SignInState = { profile: null, url: '', code: '', running: false, error: null, done: null };
let state: SignInState = idle;
const watchers = new Set<() => void>();
let cancelled = false;

function set(next: Partial<SignInState>): void {
  state = { ...state, ...next };
  for (const w of watchers) w();
}

export const signInStore = {
  get: (): SignInState => state,
  subscribe(watch: () => void): () => void {
    watchers.add(watch);
    return () => watchers.delete(watch);
  },
  /**
   * Starts `aws sso login` for the profile; resolves when the CLI has ended: null once signed in
   * or cancelled, else why it did not sign in.
   */
  async start(profile: string): Promise<string | null> {
    if (state.running) return null;
    cancelled = false;
    set({ profile, url: '', code: '', running: true, error: null, done: null });
    try {
      await invoke('aws_sso_login', { profile });
      set({ running: false, done: profile });
      return null;
    } catch (e) {
      const error = cancelled ? null : errorText(e, m.failed);
      set({ running: false, error });
      return error;
    }
  },
  /** The prompt the back end read from the CLI's output. */
  prompt(event: PromptEvent): void {
    if (!state.running || event.profile !== state.profile || typeof event.url !== 'string') return;
    set({ url: event.url, code: typeof event.code === 'string' ? event.code : '' });
  },
  async cancel(): Promise<void> {
    cancelled = true;
    await invoke('aws_sso_login_cancel').catch(() => undefined);
  },
  dismiss(): void {
    set(idle);
  },
};

/** Follows the back end's "aws:sign-in" events for as long as the frame lives. */
export function followSignInPrompts(): () => void {
  let unlisten: (() => void) | null = null;
  let gone = false;
  listen<PromptEvent>('aws:sign-in', (e) => signInStore.prompt(e.payload))
    .then((u) => (gone ? u() : (unlisten = u)))
    .catch(() => undefined);
  return () => {
    gone = true;
    unlisten?.();
  };
}

export function useSignIn(): SignInState {
  return useSyncExternalStore(signInStore.subscribe, signInStore.get, signInStore.get);
}

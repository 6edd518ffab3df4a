/**
 * What a refused call told beside its sentence. The back end marks a sentence that asks the user
 * to sign in (`class: 'signIn'`, with the profile when the sentence names one); the page keeps it
 * by sentence, so that wherever that sentence is shown a Sign in button can be offered.
 */
export interface CommandFailure {
  class: string;
  /** The profile to sign in: the one the sentence names, else the one the call was for. */
  profile?: string;
}

const KEEP = 64;
const known = new Map<string, CommandFailure>();

function profileOf(args: unknown): string | undefined {
  if (!args || typeof args !== 'object') return undefined;
  const profile = (args as { profile?: unknown }).profile;
  return typeof profile === 'string' && profile ? profile : undefined;
}

/** Records the failure details of one refusal (ignored unless both are well formed). */
export function rememberFailure(sentence: unknown, failure: unknown, args?: unknown): void {
  if (typeof sentence !== 'string' || !sentence || !failure || typeof failure !== 'object') return;
  const given = failure as { class?: unknown; profile?: unknown };
  if (typeof given.class !== 'string') return;
  const profile = typeof given.profile === 'string' && given.profile ? given.profile : profileOf(args);
  known.delete(sentence);
  known.set(sentence, profile ? { class: given.class, profile } : { class: given.class });
  while (known.size > KEEP) known.delete(known.keys().next().value as string);
}

/** The details a refusal with this sentence came with, if any. */
export function failureOf(sentence: unknown): CommandFailure | undefined {
  return typeof sentence === 'string' ? known.get(sentence) : undefined;
}

/** The profile to sign in when this sentence asks for a sign-in. */
export function signInProfileOf(sentence: unknown): string | undefined {
  const failure = failureOf(sentence);
  return failure?.class === 'signIn' ? failure.profile : undefined;
}

/** Forgets every recorded failure (tests). */
export function forgetFailures(): void {
  known.clear();
}

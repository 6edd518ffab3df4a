import { m } from './messages';

// The invoke dialog's payload: its UTF-8 size, and what keeps it from being sent.

export const MAX_PAYLOAD_BYTES = 6 * 1024 * 1024;

export function payloadBytes(text: string): number {
  return new TextEncoder().encode(text).length;
}

/** The parser's complaint while typing (null when the text is one JSON value). */
export function payloadSyntax(text: string): string | null {
  try {
    JSON.parse(text);
    return null;
  } catch (e) {
    return e instanceof Error ? e.message : String(e);
  }
}

/** Why the payload cannot be sent, in the dialog's words; null when it can. */
export function payloadProblem(text: string): string | null {
  if (payloadSyntax(text) !== null) return m.invalidPayload;
  if (payloadBytes(text) > MAX_PAYLOAD_BYTES) return m.payloadTooLarge;
  return null;
}

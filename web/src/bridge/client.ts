import type { PluginCommand, ProgramCommand } from '../generated/commands';
import { base64Of } from '../lib/base64';
import type { ShellWindow } from './globals';
import { connect, WebKitTransport, type Transport } from './transport';

// The one back-end client of the page. The transport is chosen on first use so that the
// entry module, tests and plain browsers all get the right one.

let transport: Transport | null = null;

function current(): Transport {
  if (!transport) transport = connect(window as unknown as ShellWindow);
  return transport;
}

/** Replaces the transport (tests, and hosts that must connect early). */
export function useTransport(next: Transport): void {
  transport = next;
}

/** True when the page runs inside the application (desktop window or headless host). */
export function isInsideShell(): boolean {
  return current().insideShell;
}

/**
 * True inside the desktop window, whose own file dialogs answer paths on this computer: files
 * chosen there are read by the back end, not sent across the bridge.
 */
export function hasNativeFiles(): boolean {
  return current() instanceof WebKitTransport;
}

export type InvokeArgs = Record<string, unknown>;

/** A name the allow list admits: a program command or a shell plugin command. */
export type CommandName = ProgramCommand | PluginCommand;

/**
 * Calls a command: a program command by its bare name, or a shell plugin command
 * "plugin:<plugin>|<command>". Resolves with the answer; rejects with the error value, which for
 * program commands is one sentence for the user.
 */
export function invoke<T = unknown>(cmd: CommandName, args: InvokeArgs = {}, options?: unknown): Promise<T> {
  return current().call(cmd, args, options) as Promise<T>;
}

/**
 * Calls a command that takes bytes as `body`: beside the call where the transport carries them
 * (the headless host), else as Base64 text in `bodyBase64`.
 */
export async function invokeWithBody<T = unknown>(cmd: ProgramCommand, args: InvokeArgs, body: Blob): Promise<T> {
  const t = current();
  if (t.callWithBody) return (await t.callWithBody(cmd, args, body)) as T;
  return (await t.call(cmd, { ...args, bodyBase64: base64Of(new Uint8Array(await body.arrayBuffer())) })) as T;
}

/** Asks the back end to send the problem-report mail. */
export function reportProblem(): Promise<unknown> {
  return invoke('report_problem');
}

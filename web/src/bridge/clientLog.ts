import { invoke } from './client';

// Forwards the page's console warnings and errors, uncaught errors and unhandled rejections to the
// application log, within a budget so a looping error cannot flood it.

export interface ClientLogBudget {
  windowMs: number;
  maxLines: number;
}

export const CLIENT_LOG_BUDGET: ClientLogBudget = { windowMs: 60_000, maxLines: 30 };

export type LogLevel = 'warn' | 'error';

/** Turns one logged value into text the way the application log shows it. */
export function formatLogValue(value: unknown): string {
  if (value instanceof Error) {
    let text = `${value.name}: ${value.message}`;
    if (value.stack) {
      const frames = value.stack.split('\n').slice(1, 6);
      if (frames.length) text += `\n${frames.join('\n')}`;
    }
    return text;
  }
  if (typeof value === 'string') return value;
  try {
    const json = JSON.stringify(value);
    if (json !== undefined) return json;
  } catch {
    // fall through to the plain text form
  }
  return String(value);
}

export function formatLogLine(values: readonly unknown[]): string {
  return values.map(formatLogValue).join(' ');
}

export interface ForwarderDeps {
  send: (level: LogLevel, message: string) => Promise<unknown>;
  now: () => number;
  budget?: ClientLogBudget;
}

/** Answers a function that forwards one line, or drops it when busy or over budget. */
export function createForwarder({ send, now, budget = CLIENT_LOG_BUDGET }: ForwarderDeps) {
  let inFlight = false;
  let windowStart = now();
  let count = 0;
  return (level: LogLevel, values: readonly unknown[]): boolean => {
    if (inFlight) return false;
    const t = now();
    if (t - windowStart > budget.windowMs) {
      windowStart = t;
      count = 0;
    }
    count++;
    if (count > budget.maxLines) return false;
    inFlight = true;
    let message: string;
    try {
      message = formatLogLine(values);
    } catch {
      message = String(values);
    }
    Promise.resolve()
      .then(() => send(level, message))
      .catch(() => {})
      .finally(() => {
        inFlight = false;
      });
    return true;
  };
}

let installed = false;

/** Wraps console.warn/error and listens for page errors; installed once, only inside the shell. */
export function installClientLog(
  scope: string,
  deps: Partial<ForwarderDeps> & { target?: Window; console?: Console } = {},
): void {
  if (installed) return;
  installed = true;
  const forward = createForwarder({
    send: deps.send ?? ((level, message) => invoke('log_client_event', { level, message })),
    now: deps.now ?? (() => Date.now()),
    budget: deps.budget,
  });
  const target = deps.target ?? window;
  const out = deps.console ?? console;
  const tag = `[${scope}]`;
  for (const level of ['warn', 'error'] as const) {
    const original = out[level].bind(out);
    out[level] = (...values: unknown[]) => {
      original(...values);
      forward(level, [tag, ...values]);
    };
  }
  target.addEventListener('error', (event: ErrorEvent) => {
    forward('error', [`${tag} uncaught`, event.error ?? event.message]);
  });
  target.addEventListener('unhandledrejection', (event: PromiseRejectionEvent) => {
    forward('error', [`${tag} unhandled rejection`, event.reason]);
  });
}

/** Lets tests install the forwarding again. */
export function resetClientLogForTests(): void {
  installed = false;
}

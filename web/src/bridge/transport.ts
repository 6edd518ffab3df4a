import { deliver } from './callbacks';
import { rememberFailure } from './failures';
import type { Delivery, ReplyMessageHandler, ShellWindow } from './globals';

/** How calls reach the back end. */
export interface Transport {
  readonly insideShell: boolean;
  call(cmd: string, args: unknown, options?: unknown): Promise<unknown>;
  /**
   * A call whose bytes travel beside it as they are, which the command receives as `body`; only a
   * transport that carries binary frames has it.
   */
  callWithBody?(cmd: string, args: Record<string, unknown>, body: Blob): Promise<unknown>;
}

export const NOT_IN_SHELL_TEXT = 'Calderix is not running: this page is open outside the application.';
export const CONNECTION_CLOSED_TEXT = 'The connection to Calderix was closed. Reload the page.';

interface Reply {
  id: number;
  ok: boolean;
  value?: unknown;
  /** Base64 of a raw byte answer: the call resolves to an ArrayBuffer of exactly those bytes. */
  bytes?: string;
  /** Beside a refusal's sentence: what it means ({ class: 'signIn', profile }), see failures.ts. */
  failure?: unknown;
}

function bytesOf(base64: string): ArrayBuffer {
  const text = atob(base64);
  const out = new Uint8Array(text.length);
  for (let i = 0; i < text.length; i += 1) out[i] = text.charCodeAt(i);
  return out.buffer;
}

function settle(reply: Reply, resolve: (v: unknown) => void, reject: (e: unknown) => void, args?: unknown): void {
  if (reply.ok && typeof reply.bytes === 'string') resolve(bytesOf(reply.bytes));
  else if (reply.ok) resolve(reply.value);
  else {
    if (reply.failure !== undefined) rememberFailure(reply.value, reply.failure, args);
    reject(reply.value);
  }
}

function message(id: number, cmd: string, args: unknown, options: unknown): Record<string, unknown> {
  const body: Record<string, unknown> = { id, cmd, args };
  if (options !== undefined) body.options = options;
  return body;
}

/** Inside the desktop window: one reply-capable script message handler. */
export class WebKitTransport implements Transport {
  readonly insideShell = true;
  private nextId = 1;

  constructor(private readonly handler: ReplyMessageHandler) {}

  async call(cmd: string, args: unknown, options?: unknown): Promise<unknown> {
    const id = this.nextId++;
    const raw = await this.handler.postMessage(JSON.stringify(message(id, cmd, args, options)));
    const reply = (typeof raw === 'string' ? JSON.parse(raw) : raw) as Reply;
    return new Promise((resolve, reject) => settle(reply, resolve, reject, args));
  }
}

interface Pending {
  resolve: (v: unknown) => void;
  reject: (e: unknown) => void;
  args: unknown;
}

const encoder = new TextEncoder();

type SocketLike = Pick<WebSocket, 'send' | 'readyState'> & {
  addEventListener(type: string, listener: (event: { data?: unknown }) => void): void;
};

/** The headless host: one WebSocket guarded by the run's token; calls made before it opens wait. */
export class SocketTransport implements Transport {
  readonly insideShell = true;
  private nextId = 1;
  private readonly pending = new Map<number, Pending>();
  private queue: string[] | null = [];
  private closed = false;

  /** callUrl: where calls with bytes are POSTed (none: this host takes none). */
  constructor(
    private readonly socket: SocketLike,
    private readonly callUrl: string | null = null,
    private readonly post: (url: string, init: RequestInit) => Promise<Response> = (url, init) => fetch(url, init),
  ) {
    socket.addEventListener('open', () => this.flush());
    socket.addEventListener('message', (event) => this.receive(event.data));
    socket.addEventListener('close', () => this.fail());
    socket.addEventListener('error', () => this.fail());
  }

  call(cmd: string, args: unknown, options?: unknown): Promise<unknown> {
    if (this.closed) return Promise.reject(CONNECTION_CLOSED_TEXT);
    const id = this.nextId++;
    const text = JSON.stringify({ kind: 'call', ...message(id, cmd, args, options) });
    return new Promise((resolve, reject) => {
      this.pending.set(id, { resolve, reject, args });
      if (this.queue) this.queue.push(text);
      else this.socket.send(text);
    });
  }

  /**
   * A call with bytes beside it, POSTed to the host: the call's JSON text after its length (4
   * bytes, big-endian), then the bytes. A part of a chosen file goes as a slice of it, which the
   * browser reads from the file itself, never through the page's own memory or the socket.
   */
  async callWithBody(cmd: string, args: Record<string, unknown>, body: Blob): Promise<unknown> {
    if (this.closed || !this.callUrl) throw CONNECTION_CLOSED_TEXT;
    const head = encoder.encode(JSON.stringify({ kind: 'call', ...message(this.nextId++, cmd, args, undefined) }));
    const length = new Uint8Array(4);
    new DataView(length.buffer).setUint32(0, head.length);
    let reply: Reply;
    try {
      const answer = await this.post(this.callUrl, { method: 'POST', body: new Blob([length, head, body]) });
      if (!answer.ok) throw new Error(String(answer.status));
      reply = (await answer.json()) as Reply;
    } catch {
      throw CONNECTION_CLOSED_TEXT;
    }
    return new Promise((resolve, reject) => settle(reply, resolve, reject, args));
  }

  private flush(): void {
    const queued = this.queue ?? [];
    this.queue = null;
    for (const text of queued) this.socket.send(text);
  }

  private receive(data: unknown): void {
    if (typeof data !== 'string') return;
    let frame: { kind?: string; id?: number; ok?: boolean; value?: unknown; bytes?: string; failure?: unknown; items?: Delivery[] };
    try {
      frame = JSON.parse(data);
    } catch {
      return;
    }
    if (frame.kind === 'reply' && typeof frame.id === 'number') {
      const waiter = this.pending.get(frame.id);
      if (!waiter) return;
      this.pending.delete(frame.id);
      settle({ id: frame.id, ok: frame.ok === true, value: frame.value, bytes: frame.bytes, failure: frame.failure }, waiter.resolve, waiter.reject, waiter.args);
    } else if (frame.kind === 'deliver' && Array.isArray(frame.items)) {
      deliver(frame.items);
    }
  }

  private fail(): void {
    if (this.closed) return;
    this.closed = true;
    this.queue = null;
    for (const waiter of this.pending.values()) waiter.reject(CONNECTION_CLOSED_TEXT);
    this.pending.clear();
  }
}

/** A plain browser: the pages render, every call is refused. */
export class DetachedTransport implements Transport {
  readonly insideShell = false;
  call(): Promise<unknown> {
    return Promise.reject(NOT_IN_SHELL_TEXT);
  }
}

/** The token the headless host hands over in the page URL's fragment: "#token=<hex>". */
export function tokenFromHash(hash: string): string | null {
  const params = new URLSearchParams(hash.replace(/^#/, ''));
  const token = params.get('token');
  return token && /^[0-9a-fA-F]{16,128}$/.test(token) ? token : null;
}

/** Picks the transport for this page and installs the delivery entry point on the global object. */
export function connect(win: ShellWindow): Transport {
  const handler = win.webkit?.messageHandlers?.calderix;
  if (handler) {
    const presence = win.__CALDERIX__ ?? { transport: 'webkit' };
    presence.deliver = deliver;
    win.__CALDERIX__ = presence;
    return new WebKitTransport(handler);
  }
  const token = tokenFromHash(win.location.hash);
  const Socket = win.WebSocket;
  if (token && Socket) {
    win.__CALDERIX__ = { transport: 'ws', deliver };
    const scheme = win.location.protocol === 'https:' ? 'wss' : 'ws';
    const callUrl = `${win.location.protocol}//${win.location.host}/call?token=${token}`;
    return new SocketTransport(new Socket(`${scheme}://${win.location.host}/bridge?token=${token}`), callUrl);
  }
  return new DetachedTransport();
}

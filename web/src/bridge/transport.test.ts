import { afterEach, describe, expect, it } from 'vitest';
import { hasCallback, registerCallback } from './callbacks';
import { hasNativeFiles, invokeWithBody, useTransport } from './client';
import type { ShellWindow } from './globals';
import { failureOf, forgetFailures, signInProfileOf } from './failures';
import { RecordingTransport } from './testTransport';
import { connect, DetachedTransport, SocketTransport, tokenFromHash, WebKitTransport } from './transport';

class FakeSocket {
  static last: FakeSocket;
  readyState = 0;
  sent: string[] = [];
  private listeners = new Map<string, ((e: { data?: unknown }) => void)[]>();
  constructor(readonly url: string) {
    FakeSocket.last = this;
  }
  addEventListener(type: string, fn: (e: { data?: unknown }) => void) {
    this.listeners.set(type, [...(this.listeners.get(type) ?? []), fn]);
  }
  send(text: string) {
    this.sent.push(text);
  }
  fire(type: string, data?: unknown) {
    for (const fn of this.listeners.get(type) ?? []) fn({ data });
  }
}

const TOKEN = 'ab'.repeat(32);

function win(extra: Partial<ShellWindow>): ShellWindow {
  return { location: { hash: '', host: '127.0.0.1:4000', protocol: 'http:' }, ...extra };
}

describe('transport selection', () => {
  it('uses the WebKit handler and answers its reply', async () => {
    const posted: string[] = [];
    const w = win({
      __CALDERIX__: { transport: 'webkit' },
      webkit: {
        messageHandlers: {
          calderix: {
            postMessage: async (m: string) => {
              posted.push(m);
              const { id, cmd } = JSON.parse(m);
              return JSON.stringify(cmd === 'bad' ? { id, ok: false, value: 'No.' } : { id, ok: true, value: [1] });
            },
          },
        },
      },
    });
    const t = connect(w);
    expect(t).toBeInstanceOf(WebKitTransport);
    expect(typeof w.__CALDERIX__?.deliver).toBe('function');
    await expect(t.call('good', { a: 1 })).resolves.toEqual([1]);
    await expect(t.call('bad', {})).rejects.toBe('No.');
    expect(JSON.parse(posted[0])).toEqual({ id: 1, cmd: 'good', args: { a: 1 } });
  });

  it('opens the headless socket with the token, queues early calls and routes deliveries', async () => {
    const w = win({ location: { hash: `#token=${TOKEN}`, host: '127.0.0.1:4000', protocol: 'http:' }, WebSocket: FakeSocket as never });
    const t = connect(w);
    expect(t).toBeInstanceOf(SocketTransport);
    expect(t.insideShell).toBe(true);
    expect(w.__CALDERIX__?.transport).toBe('ws');
    const socket = FakeSocket.last;
    expect(socket.url).toBe(`ws://127.0.0.1:4000/bridge?token=${TOKEN}`);
    const answer = t.call('data_folder_path', {});
    expect(socket.sent).toEqual([]);
    socket.fire('open');
    expect(JSON.parse(socket.sent[0])).toEqual({ kind: 'call', id: 1, cmd: 'data_folder_path', args: {} });
    socket.fire('message', JSON.stringify({ kind: 'reply', id: 1, ok: true, value: '/data' }));
    await expect(answer).resolves.toBe('/data');

    const preview = t.call('get_file_preview', {});
    socket.fire('message', JSON.stringify({ kind: 'reply', id: 2, ok: true, bytes: 'AP+A' }));
    const buffer = (await preview) as ArrayBuffer;
    expect(Array.from(new Uint8Array(buffer))).toEqual([0, 255, 128]);

    let got: unknown = null;
    const cb = registerCallback((p) => (got = p), true);
    socket.fire('message', JSON.stringify({ kind: 'deliver', items: [{ callback: cb, payload: { x: 1 } }] }));
    expect(got).toEqual({ x: 1 });
    expect(hasCallback(cb)).toBe(false);
  });

  it('keeps a refusal\'s sentence as the rejection and its sign-in class for the page', async () => {
    const signedOut = 'This AWS profile is not authenticated. Run `aws sso login` for the profile, then try again.';
    const t = connect(win({ location: { hash: `#token=${TOKEN}`, host: 'h', protocol: 'http:' }, WebSocket: FakeSocket as never }));
    const socket = FakeSocket.last;
    socket.fire('open');
    const cases = [
      { name: 'a sentence naming no profile: the call\'s profile', reply: { value: signedOut, failure: { class: 'signIn' } }, args: { profile: 'dev', region: 'eu-west-1' }, profile: 'dev' },
      { name: 'a sentence naming its profile', reply: { value: 'named', failure: { class: 'signIn', profile: 'ops' } }, args: { profile: 'dev' }, profile: 'ops' },
      { name: 'no details: nothing kept', reply: { value: "AWS profile 'x' was not found." }, args: { profile: 'x' }, profile: undefined },
      { name: 'another class: no sign-in', reply: { value: 'refused', failure: { class: 'refused' } }, args: { profile: 'x' }, profile: undefined },
      { name: 'details of the wrong shape', reply: { value: 'odd', failure: 'signIn' }, args: { profile: 'x' }, profile: undefined },
    ];
    for (const c of cases) {
      const answer = t.call('list_ec2_instances', c.args);
      const { id } = JSON.parse(socket.sent[socket.sent.length - 1]);
      socket.fire('message', JSON.stringify({ kind: 'reply', id, ok: false, ...c.reply }));
      await expect(answer, c.name).rejects.toBe(c.reply.value);
      expect(signInProfileOf(c.reply.value), c.name).toBe(c.profile);
    }
    expect(failureOf(signedOut)).toEqual({ class: 'signIn', profile: 'dev' });
    forgetFailures();
  });

  it('rejects waiting calls when the socket closes', async () => {
    const w = win({ location: { hash: `#token=${TOKEN}`, host: 'h', protocol: 'http:' }, WebSocket: FakeSocket as never });
    const t = connect(w);
    const pending = t.call('x', {});
    FakeSocket.last.fire('close');
    await expect(pending).rejects.toMatch(/closed/);
    await expect(t.call('y', {})).rejects.toMatch(/closed/);
  });

  it('outside any shell the pages stay detached', async () => {
    const w = win({});
    const t = connect(w);
    expect(t).toBeInstanceOf(DetachedTransport);
    expect(t.insideShell).toBe(false);
    expect(w.__CALDERIX__).toBeUndefined();
  });

  it.each<[string, string | null]>([
    [`#token=${TOKEN}`, TOKEN],
    [`#other=1&token=${TOKEN}`, TOKEN],
    ['#token=', null],
    ['#token=zz', null],
    ['', null],
  ])('token from %j', (hash, token) => {
    expect(tokenFromHash(hash)).toBe(token);
  });
});

describe('files chosen in the page', () => {
  afterEach(() => useTransport(new RecordingTransport()));

  it.each([
    ['the desktop window: chosen files are read by path', () => new WebKitTransport({ postMessage: async () => '{}' }), true],
    ['a browser on the headless host: only bytes', () => new SocketTransport(new FakeSocket('ws://x') as never), false],
    ['outside any shell', () => new DetachedTransport(), false],
  ])('%s', (_, make, native) => {
    useTransport(make());
    expect(hasNativeFiles()).toBe(native);
  });
});


describe('bytes beside a call', () => {
  afterEach(() => useTransport(new RecordingTransport()));

  it('are POSTed to the host: the call after its length, then the bytes as they are', async () => {
    const posts: { url: string; body: Blob }[] = [];
    const post = async (url: string, init: RequestInit) => {
      posts.push({ url, body: init.body as Blob });
      return new Response(JSON.stringify({ kind: 'reply', id: 1, ok: true, value: '"etag"' }));
    };
    useTransport(new SocketTransport(new FakeSocket('ws://x') as never, `http://h/call?token=${TOKEN}`, post));
    const body = Uint8Array.from({ length: 300 }, (_, i) => i % 256);
    await expect(invokeWithBody('upload_part', { key: 'k', partNumber: 2 }, new Blob([body]))).resolves.toBe('"etag"');
    expect(posts.map((p) => p.url)).toEqual([`http://h/call?token=${TOKEN}`]);
    const frame = new Uint8Array(await posts[0].body.arrayBuffer());
    const length = new DataView(frame.buffer).getUint32(0);
    expect(JSON.parse(new TextDecoder().decode(frame.subarray(4, 4 + length)))).toEqual({ kind: 'call', id: 1, cmd: 'upload_part', args: { key: 'k', partNumber: 2 } });
    expect(Array.from(frame.subarray(4 + length))).toEqual(Array.from(body));
  });

  it.each([
    ['a refusal: its sentence', async () => new Response(JSON.stringify({ id: 1, ok: false, value: 'Access denied to bucket' })), 'Access denied to bucket'],
    ['a host that refuses the request', async () => new Response('Forbidden', { status: 403 }), 'The connection to Calderix was closed. Reload the page.'],
    ['no host', async () => Promise.reject(new TypeError('Failed to fetch')), 'The connection to Calderix was closed. Reload the page.'],
  ] as [string, () => Promise<Response>, string][])('end with %s', async (_, post, sentence) => {
    useTransport(new SocketTransport(new FakeSocket('ws://x') as never, 'http://h/call', post));
    await expect(invokeWithBody('upload_file', { key: 'k' }, new Blob(['x']))).rejects.toBe(sentence);
  });

  it('go as Base64 text where the transport carries only text', async () => {
    const t = new RecordingTransport(() => true);
    useTransport(t);
    await invokeWithBody('upload_file', { key: 'k' }, new Blob([Uint8Array.from([0, 255, 128])]));
    expect(t.calls).toEqual([{ cmd: 'upload_file', args: { key: 'k', bodyBase64: 'AP+A' } }]);
  });
});

import { afterEach, describe, expect, it } from 'vitest';
import { failureOf, forgetFailures, signInProfileOf } from './failures';
import { SocketTransport } from './transport';

class Socket {
  sent: string[] = [];
  readyState = 1;
  private listeners = new Map<string, ((e: { data?: unknown }) => void)[]>();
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

const signedOut = 'This AWS profile is not authenticated. Run `aws sso login` for the profile, then try again.';

function refusedWith(reply: Record<string, unknown>, args: unknown) {
  const socket = new Socket();
  const transport = new SocketTransport(socket);
  socket.fire('open');
  const answer = transport.call('list_ec2_instances', args);
  const { id } = JSON.parse(socket.sent[0]);
  socket.fire('message', JSON.stringify({ kind: 'reply', id, ok: false, ...reply }));
  return answer;
}

describe('refusal details', () => {
  afterEach(() => forgetFailures());

  it('keeps the sentence as the rejection and its sign-in class for the page', async () => {
    const cases = [
      { name: 'a sentence naming no profile: the call\'s profile', reply: { value: signedOut, failure: { class: 'signIn' } }, args: { profile: 'dev', region: 'eu-west-1' }, profile: 'dev' },
      { name: 'a sentence naming its profile', reply: { value: 'named', failure: { class: 'signIn', profile: 'ops' } }, args: { profile: 'dev' }, profile: 'ops' },
      { name: 'no details: nothing kept', reply: { value: 'AWS profile \'x\' was not found.' }, args: { profile: 'x' }, profile: undefined },
      { name: 'another class: no sign-in', reply: { value: 'refused', failure: { class: 'refused' } }, args: { profile: 'x' }, profile: undefined },
      { name: 'details of the wrong shape', reply: { value: 'odd', failure: 'signIn' }, args: { profile: 'x' }, profile: undefined },
    ];
    for (const c of cases) {
      await expect(refusedWith(c.reply, c.args), c.name).rejects.toBe(c.reply.value);
      expect(signInProfileOf(c.reply.value), c.name).toBe(c.profile);
    }
    expect(failureOf(signedOut)).toEqual({ class: 'signIn', profile: 'dev' });
  });
});

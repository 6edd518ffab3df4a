// Prints event-stream messages encoded by @smithy/eventstream-codec, as hex, one per line, for
// the decoder tests: a Live Tail start, two update events (one with a multi-byte log line),
// an exception message, and one message with every header type.
// `node eventstream_frames.mjs bytes N FILE` instead writes N bytes' worth of update messages
// to FILE (the decoder benchmark's recorded stream).
import { writeFileSync } from 'node:fs';
import { EventStreamCodec } from '@smithy/eventstream-codec';
import { fromUtf8, toUtf8 } from '@smithy/util-utf8';

const codec = new EventStreamCodec(toUtf8, fromUtf8);
const str = (value) => ({ type: 'string', value });
const event = (type, body) => codec.encode({ headers: { ':message-type': str('event'), ':event-type': str(type), ':content-type': str('application/json') }, body: fromUtf8(JSON.stringify(body)) });

export function updateMessage(i) {
  return event('sessionUpdate', {
    sessionMetadata: { sampled: i % 10 === 0 },
    sessionResults: [{ logStreamName: 's', logGroupIdentifier: '123456789012:/aws/lambda/f', message: `line ${i} ${'x'.repeat(i % 200)}`, timestamp: 1700000000000 + i, ingestionTime: 1700000000050 + i }],
  });
}

const [mode, size, file] = process.argv.slice(2);
if (mode === 'bytes') {
  const chunks = [];
  let total = 0;
  for (let i = 0; total < Number(size); i += 1) {
    const m = updateMessage(i);
    chunks.push(m);
    total += m.length;
  }
  writeFileSync(file, Buffer.concat(chunks.map((c) => Buffer.from(c))));
} else {
  const messages = [
    event('sessionStart', { sessionId: 'abc', logGroupIdentifiers: ['g'] }),
    updateMessage(1),
    event('sessionUpdate', { sessionResults: [{ message: 'é ünïcödé ✓', timestamp: 1 }] }),
    codec.encode({ headers: { ':message-type': str('exception'), ':exception-type': str('SessionTimeoutException'), ':content-type': str('application/json') }, body: fromUtf8('{"message":"timed out"}') }),
    codec.encode({
      headers: {
        t: { type: 'boolean', value: true }, f: { type: 'boolean', value: false }, b: { type: 'byte', value: -5 },
        s: { type: 'short', value: -300 }, i: { type: 'integer', value: 70000 }, l: { type: 'long', value: { valueOf: () => -2, bytes: new Uint8Array([255, 255, 255, 255, 255, 255, 255, 254]) } },
        raw: { type: 'binary', value: new Uint8Array([0, 1, 2]) }, str: str('text'),
      },
      body: new Uint8Array(0),
    }),
  ];
  for (const m of messages) console.log(Buffer.from(m).toString('hex'));
}

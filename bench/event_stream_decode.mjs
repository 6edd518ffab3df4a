// The peer of bench_event_stream: decodes the recorded event stream with
// @smithy/eventstream-codec, framing messages by their prelude as the SDK's chunked stream does,
// in 64 KiB reads. Prints "messages bytes milliseconds".
import { readFileSync } from 'node:fs';
import { EventStreamCodec } from '@smithy/eventstream-codec';
import { fromUtf8, toUtf8 } from '@smithy/util-utf8';

const data = readFileSync(process.argv[2]);
const codec = new EventStreamCodec(toUtf8, fromUtf8);
const started = process.hrtime.bigint();
let pending = Buffer.alloc(0);
let messages = 0;
for (let at = 0; at < data.length; at += 65536) {
  pending = pending.length ? Buffer.concat([pending, data.subarray(at, at + 65536)]) : data.subarray(at, at + 65536);
  while (pending.length >= 4) {
    const total = pending.readUInt32BE(0);
    if (pending.length < total) break;
    codec.decode(pending.subarray(0, total));
    messages += 1;
    pending = pending.subarray(total);
  }
}
const ms = Number(process.hrtime.bigint() - started) / 1e6;
console.log(`${messages} ${data.length} ${ms.toFixed(1)}`);

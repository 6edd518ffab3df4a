// Commits a consumer group's offsets into a Kafka cluster (the mock cluster) the way a simple
// consumer does, written from the protocol description: FindCoordinator v0 on the first
// bootstrap broker, then OffsetCommit v2 (generation -1, no member) on the coordinator.
//   const coordinator = await commitOffsets('127.0.0.1:p1,...', 'billing', 'payments', { 0: 6 });
// answers the coordinator's address ("host:port").
import net from 'node:net';

function request(apiKey, version, correlation, body) {
  const clientId = Buffer.from('calderix-test');
  const head = Buffer.alloc(14 + clientId.length);
  head.writeInt32BE(10 + clientId.length + body.length, 0);
  head.writeInt16BE(apiKey, 4);
  head.writeInt16BE(version, 6);
  head.writeInt32BE(correlation, 8);
  head.writeInt16BE(clientId.length, 12);
  clientId.copy(head, 14);
  return Buffer.concat([head, body]);
}

const str = (s) => {
  const b = Buffer.from(s);
  const out = Buffer.alloc(2 + b.length);
  out.writeInt16BE(b.length, 0);
  b.copy(out, 2);
  return out;
};
const i16 = (v) => { const b = Buffer.alloc(2); b.writeInt16BE(v); return b; };
const i32 = (v) => { const b = Buffer.alloc(4); b.writeInt32BE(v); return b; };
const i64 = (v) => { const b = Buffer.alloc(8); b.writeBigInt64BE(BigInt(v)); return b; };

// One request on a fresh connection; answers the response body (after the correlation id).
function exchange(host, port, bytes) {
  return new Promise((resolve, reject) => {
    const socket = net.connect(port, host, () => socket.write(bytes));
    let got = Buffer.alloc(0);
    socket.on('data', (d) => {
      got = Buffer.concat([got, d]);
      if (got.length >= 4 && got.length >= 4 + got.readInt32BE(0)) {
        socket.end();
        resolve(got.subarray(8, 4 + got.readInt32BE(0)));
      }
    });
    socket.on('error', reject);
    socket.setTimeout(10000, () => {
      socket.destroy();
      reject(new Error('no answer'));
    });
  });
}

export async function commitOffsets(bootstrap, group, topic, offsets) {
  const [host, port] = bootstrap.split(',')[0].split(':');
  const found = await exchange(host, Number(port), request(10, 0, 1, str(group)));
  if (found.readInt16BE(0) !== 0) throw new Error(`FindCoordinator error ${found.readInt16BE(0)}`);
  const hostLength = found.readInt16BE(6);
  const coordinatorHost = found.toString('utf8', 8, 8 + hostLength);
  const coordinatorPort = found.readInt32BE(8 + hostLength);
  const partitions = Object.entries(offsets);
  const body = Buffer.concat([
    str(group), i32(-1), str(''), i64(-1),
    i32(1), str(topic), i32(partitions.length),
    ...partitions.flatMap(([p, o]) => [i32(Number(p)), i64(o), i16(-1)]),
  ]);
  const answer = await exchange(coordinatorHost, coordinatorPort, request(8, 2, 2, body));
  // topics [name, partitions [index, error]]
  let at = 4;
  const nameLength = answer.readInt16BE(at);
  at += 2 + nameLength;
  const count = answer.readInt32BE(at);
  at += 4;
  for (let i = 0; i < count; i++, at += 6) {
    const error = answer.readInt16BE(at + 4);
    if (error !== 0) throw new Error(`OffsetCommit error ${error} for partition ${answer.readInt32BE(at)}`);
  }
  return `${coordinatorHost}:${coordinatorPort}`;
}

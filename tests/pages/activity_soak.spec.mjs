// Activity entries under a burst from several bridge connections: each one the host answered
// true is in the store, also when a newer connection replaced the one that sent it mid-burst.
import WebSocket from 'ws';
import { assert, assertEqual } from './harness.mjs';

const CONNECTIONS = 4;
const EACH = 2500;

function bridgeSocket(host) {
  const url = new URL(host.url);
  const token = new URLSearchParams(url.hash.slice(1)).get('token');
  return new WebSocket(`ws://${url.host}/bridge?token=${token}`, { headers: { Origin: url.origin } });
}

// Sends every call at once on one socket. Answers {answering, replies}: the first resolves at the
// first reply, the second with the replies by id once the socket closes or every call has one.
function burst(host, calls) {
  let answering;
  const first = new Promise((r) => (answering = r));
  const replies = new Promise((resolve, reject) => {
    const socket = bridgeSocket(host);
    const replies = new Map();
    const done = () => resolve(replies);
    socket.on('message', (data) => {
      const frame = JSON.parse(String(data));
      if (frame.kind !== 'reply') return;
      replies.set(frame.id, frame);
      answering();
      if (replies.size === calls.length) socket.close();
    });
    socket.once('error', (e) => (answering(), replies.size ? done() : reject(e)));
    socket.once('close', () => (answering(), done()));
    socket.once('open', () => {
      calls.forEach(([cmd, args], i) => socket.send(JSON.stringify({ kind: 'call', id: i + 1, cmd, args })));
    });
  });
  return { answering: first, replies };
}

const entry = (path) => ({
  connectionId: 'soak', provider: 'aws', bucketName: 'b', actionType: 'upload', objectPathAfter: path, status: 'success', enableActivityLog: true,
});

export const tests = [
  {
    name: 'Activity: 10,000 entries from four bridge connections, each answered true is stored',
    async run({ host }) {
      // The four bursts overlap: each connection opens once the one before has its first answer,
      // while its other calls are still in flight, and replaces it as the page's connection.
      const bursts = [];
      for (let c = 0; c < CONNECTIONS; c++) {
        const calls = Array.from({ length: EACH }, (_, i) => ['log_activity_entry', entry(`${c}/${i}`)]);
        const b = burst(host, calls);
        bursts.push(b.replies.then((replies) => ({ c, calls, replies })));
        await b.answering;
      }
      const accepted = new Set();
      let refused = 0;
      for (const { calls, replies } of await Promise.all(bursts)) {
        for (const [id, frame] of replies) {
          if (frame.ok && frame.value === true) accepted.add(calls[id - 1][1].objectPathAfter);
          else if (frame.ok) refused++;
        }
      }
      assert(accepted.size > 0, 'some entries were answered true');
      assertEqual(refused, 0, 'entries answered false');

      // Read back everything stored, a page at a time.
      const stored = new Set();
      for (let offset = 0; ; offset += 1000) {
        const [rows] = await host.invokeAll([['query_activity_log', { filters: {}, limit: 1000, offset }]]);
        for (const row of rows) if (row.connection_id === 'soak') stored.add(row.object_path_after);
        if (rows.length < 1000) break;
      }
      const missing = [...accepted].filter((p) => !stored.has(p));
      assertEqual(missing.slice(0, 5), [], `entries answered true but not stored (${missing.length} of ${accepted.size})`);
      assert(stored.size <= CONNECTIONS * EACH, 'nothing stored twice');
      console.log(`     ${accepted.size} of ${CONNECTIONS * EACH} answered true, all stored`);
    },
  },
];

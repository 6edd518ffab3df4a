// A scripted RESP2 cache over TLS for the cache client's tests: replies that no real server
// sends (malformed, out of step with their lengths, nested too deep, announced too large) and
// silences. Written from the protocol description alone.
//
//   node scripted_server.mjs CERT.pem KEY.pem 'SCRIPT'   ->  prints "listening PORT"
//
// SCRIPT is JSON: {"steps": [step, ...]}. Every connection answers AUTH and CLIENT with +OK,
// then each further command takes the next step of the script: {"reply": TEXT} sends TEXT
// (each character one byte, U+0000 to U+00FF), {"silence": true} answers nothing more on that
// connection, {"close": true} hangs up, {"scanKeys": N} answers as SCAN does with the cursor
// "0" and N keys named key:0, key:1 and so on. Commands past the script get +OK.
import fs from "node:fs";
import tls from "node:tls";

const [certFile, keyFile, scriptText] = process.argv.slice(2);
const script = JSON.parse(scriptText);

// Splits complete command arrays off the front of buf; answers [commands, rest].
function takeCommands(buf) {
  const commands = [];
  for (;;) {
    if (buf.length === 0 || buf[0] !== 0x2a) return [commands, buf];
    let end = buf.indexOf("\r\n");
    if (end < 0) return [commands, buf];
    const count = Number(buf.subarray(1, end).toString("latin1"));
    let at = end + 2;
    const args = [];
    for (let i = 0; i < count; i++) {
      end = buf.indexOf("\r\n", at);
      if (end < 0) return [commands, buf];
      const length = Number(buf.subarray(at + 1, end).toString("latin1"));
      if (buf.length < end + 2 + length + 2) return [commands, buf];
      args.push(buf.subarray(end + 2, end + 2 + length).toString("latin1"));
      at = end + 2 + length + 2;
    }
    commands.push(args);
    buf = buf.subarray(at);
  }
}

function scanReply(count) {
  const parts = [`*2\r\n$1\r\n0\r\n*${count}\r\n`];
  for (let i = 0; i < count; i++) {
    const key = `key:${i}`;
    parts.push(`$${key.length}\r\n${key}\r\n`);
  }
  return Buffer.from(parts.join(""), "latin1");
}

const server = tls.createServer({ cert: fs.readFileSync(certFile), key: fs.readFileSync(keyFile) }, (socket) => {
  let pending = Buffer.alloc(0);
  let step = 0;
  let silent = false;
  socket.on("error", () => {});
  socket.on("data", (chunk) => {
    let commands;
    [commands, pending] = takeCommands(Buffer.concat([pending, chunk]));
    for (const args of commands) {
      if (silent) return;
      const name = (args[0] || "").toUpperCase();
      if (name === "AUTH" || name === "CLIENT") {
        socket.write("+OK\r\n");
        continue;
      }
      const next = script.steps[step++];
      if (!next) socket.write("+OK\r\n");
      else if (next.silence) silent = true;
      else if (next.close) return void socket.end();
      else if (next.scanKeys !== undefined) socket.write(scanReply(next.scanKeys));
      else socket.write(Buffer.from(next.reply, "latin1"));
    }
  });
});
server.listen(0, "127.0.0.1", () => process.stdout.write(`listening ${server.address().port}\n`));

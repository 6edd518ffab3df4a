#!/usr/bin/env node
// Stand-in for the `sops` tool for tests: encrypts and decrypts JSON documents on standard
// input with KMS key entries taken from the --config file, "ENC[AES256_GCM,data:…]" values and
// a MAC over the values and `lastmodified`. Nothing is really encrypted: the data part is the
// value's Base64. It sees only the environment it is given, so it is steered by a file beside
// the home folder: $HOME/.fake-sops.json (all members optional):
//   mode        "hang" | "signal" | "non-utf8" | "add-key" | "drop-key" | "reorder" |
//               "bigint-float" | "secret-stderr" | "fail"
//   modeFor     "encrypt" | "decrypt" (default both) — the mode applies to that run only
//   deny        { "<arn>": ["profile", …] } profiles refused for a key
//   allow       { "<arn>": ["profile", …] } when given for a key, only these profiles may use it
//   expired     ["profile", …] profiles whose sign-in has expired
//   stderr      text written as the error of mode "fail"
// Every run appends one JSON line to $HOME/.fake-sops.log: argv, AWS_PROFILE, the names of the
// environment, and (for encrypt) the modes of the config file and its folder. Never plaintext.
import fs from 'node:fs';
import path from 'node:path';
import crypto from 'node:crypto';

const argv = process.argv.slice(2);
const home = process.env.HOME || '/nonexistent';
let settings = {};
try { settings = JSON.parse(fs.readFileSync(path.join(home, '.fake-sops.json'), 'utf8')); } catch { settings = {}; }

function log(extra) {
  const line = JSON.stringify({ argv, profile: process.env.AWS_PROFILE ?? null, env: Object.keys(process.env).sort(), ...extra });
  try { fs.appendFileSync(path.join(home, '.fake-sops.log'), line + '\n'); } catch { /* no log */ }
}

// Writes the answer and exits once a pipe has taken all of it (an exit right after a big
// write would cut it short).
function finish(text) {
  process.stdout.write(text, () => process.exit(0));
}

function fail(message, code = 1) {
  process.stderr.write(message + '\n');
  process.exit(code);
}

// ---- a JSON reader that keeps member order and numbers as written -------------------------
function parse(text) {
  let i = 0;
  const ws = () => { while (i < text.length && ' \t\r\n'.includes(text[i])) i++; };
  const err = () => { throw new Error(`invalid character at offset ${i}`); };
  function value() {
    ws();
    const c = text[i];
    if (c === '{') {
      i++; const members = []; ws();
      if (text[i] === '}') { i++; return { t: 'o', members }; }
      for (;;) {
        ws(); if (text[i] !== '"') err();
        const k = str(); ws(); if (text[i] !== ':') err(); i++;
        members.push([k, value()]); ws();
        if (text[i] === ',') { i++; continue; }
        if (text[i] === '}') { i++; return { t: 'o', members }; }
        err();
      }
    }
    if (c === '[') {
      i++; const items = []; ws();
      if (text[i] === ']') { i++; return { t: 'a', items }; }
      for (;;) {
        items.push(value()); ws();
        if (text[i] === ',') { i++; continue; }
        if (text[i] === ']') { i++; return { t: 'a', items }; }
        err();
      }
    }
    if (c === '"') return { t: 's', v: str() };
    if (text.startsWith('true', i)) { i += 4; return { t: 'b', v: true }; }
    if (text.startsWith('false', i)) { i += 5; return { t: 'b', v: false }; }
    if (text.startsWith('null', i)) { i += 4; return { t: 'z' }; }
    const m = /^-?(0|[1-9][0-9]*)(\.[0-9]+)?([eE][+-]?[0-9]+)?/.exec(text.slice(i));
    if (!m) err();
    i += m[0].length;
    return { t: 'n', v: m[0] };
  }
  function str() {
    const start = i; i++;
    while (i < text.length && text[i] !== '"') { if (text[i] === '\\') i++; i++; }
    if (i >= text.length) err();
    i++;
    return JSON.parse(text.slice(start, i));
  }
  const v = value(); ws();
  if (i !== text.length) err();
  return v;
}

function write(v, indent = '') {
  const inner = indent + '    ';
  switch (v.t) {
    case 'o':
      if (!v.members.length) return '{}';
      return '{\n' + v.members.map(([k, x]) => inner + JSON.stringify(k) + ': ' + write(x, inner)).join(',\n') + '\n' + indent + '}';
    case 'a':
      if (!v.items.length) return '[]';
      return '[\n' + v.items.map((x) => inner + write(x, inner)).join(',\n') + '\n' + indent + ']';
    case 's': return JSON.stringify(v.v);
    case 'n': return v.v;
    case 'b': return String(v.v);
    default: return 'null';
  }
}
const get = (o, k) => o && o.t === 'o' ? (o.members.find(([n]) => n === k) || [])[1] : undefined;
const plain = (v) => v === undefined ? undefined : v.t === 's' ? v.v : v.t === 'n' ? Number(v.v) : v.t === 'b' ? v.v : null;

// ---- the values, encrypted and back ---------------------------------------------------------
function encValue(v, macParts) {
  let type, data;
  if (v.t === 's') { type = 'str'; data = v.v; }
  else if (v.t === 'n') { type = /[.eE]/.test(v.v) ? 'float' : 'int'; data = v.v; }
  else if (v.t === 'b') { type = 'bool'; data = v.v ? 'True' : 'False'; }
  else return v;
  macParts.push(data);
  const iv = crypto.randomBytes(12).toString('base64');
  const tag = crypto.createHash('sha256').update(data).digest('base64').slice(0, 22) + '==';
  return { t: 's', v: `ENC[AES256_GCM,data:${Buffer.from(data, 'utf8').toString('base64')},iv:${iv},tag:${tag},type:${type}]` };
}

function decValue(v, macParts, bigintFloat) {
  if (v.t !== 's') return v;
  const m = /^ENC\[AES256_GCM,data:([^,]*),iv:[^,]*,tag:[^,]*,type:(str|int|float|bool)\]$/.exec(v.v);
  if (!m) return v;
  const data = Buffer.from(m[1], 'base64').toString('utf8');
  macParts.push(data);
  if (m[2] === 'str') return { t: 's', v: data };
  if (m[2] === 'bool') return { t: 'b', v: data === 'True' };
  if (bigintFloat && /^-?[0-9]{16,}$/.test(data)) return { t: 'n', v: String(Number(data)) };
  return { t: 'n', v: data };
}

function walk(v, leaf, suffix, key) {
  if (v.t === 'o') return { t: 'o', members: v.members.map(([k, x]) => [k, suffix && k.endsWith(suffix) ? x : walk(x, leaf, suffix, k)]) };
  if (v.t === 'a') return { t: 'a', items: v.items.map((x) => walk(x, leaf, suffix, key)) };
  return leaf(v);
}

const macOf = (parts, lastmodified) =>
  crypto.createHash('sha512').update(parts.join('\u0000') + '\u0000' + lastmodified).digest('hex').toUpperCase();

function checkAccess(arn, profile) {
  if ((settings.expired || []).includes(profile)) return `failed to get data key: SSO token for profile ${profile} has expired`;
  const denied = (settings.deny || {})[arn] || [];
  const allowed = (settings.allow || {})[arn];
  if (denied.includes(profile) || (allowed && !allowed.includes(profile)))
    return `Failed to call KMS encryption service: AccessDeniedException: User is not authorized to perform: kms:Decrypt on resource ${arn}`;
  return null;
}

function readStdin() {
  try { return fs.readFileSync(0); } catch { return Buffer.alloc(0); }
}

function activeMode(run) {
  if (!settings.mode) return null;
  if (settings.modeFor && settings.modeFor !== run) return null;
  return settings.mode;
}

function commonModes(run, docValues) {
  const mode = activeMode(run);
  if (mode === 'hang') { setInterval(() => {}, 1 << 30); return true; }
  if (mode === 'signal') { process.kill(process.pid, 'SIGKILL'); return true; }
  if (mode === 'non-utf8') { process.stdout.write(Buffer.from([0x7b, 0xff, 0xfe, 0x7d])); process.exit(0); }
  if (mode === 'fail') fail(settings.stderr || 'Error: something went wrong');
  if (mode === 'secret-stderr') {
    const secret = docValues.find((s) => s.length > 5) || 'nothing';
    fail(`error: could not process value ${secret} for the key\n\n`);
  }
  return false;
}

function stringsOf(v, out = []) {
  if (v.t === 's') out.push(v.v);
  if (v.t === 'o') v.members.forEach(([, x]) => stringsOf(x, out));
  if (v.t === 'a') v.items.forEach((x) => stringsOf(x, out));
  return out;
}

// ---- commands -------------------------------------------------------------------------------
if (argv[0] === '--version') {
  log({});
  process.stdout.write('sops 3.9.1 (fake)\n');
  process.exit(0);
}

const decryptArgs = ['decrypt', '--input-type', 'json', '--output-type', 'json', '/dev/stdin'];
if (argv.length === 6 && argv.every((a, n) => a === decryptArgs[n])) {
  log({});
  const input = readStdin().toString('utf8');
  let doc;
  try { doc = parse(input); } catch (e) { fail(`Error unmarshalling input json: ${e.message}`); }
  const meta = get(doc, 'sops');
  if (!meta) fail('Error: sops metadata not found');
  if (commonModes('decrypt', [])) { /* hangs or dies */ }
  else {
    const kms = get(meta, 'kms');
    const profile = process.env.AWS_PROFILE || '';
    let reason = 'no kms keys';
    let ok = false;
    for (const entry of (kms && kms.items) || []) {
      const refused = checkAccess(plain(get(entry, 'arn')), profile);
      if (!refused) { ok = true; break; }
      reason = refused;
    }
    if (!ok) fail(`Failed to get the data key required to decrypt the SOPS file.\n\n${reason}`);
    const parts = [];
    const bigintFloat = activeMode('decrypt') === 'bigint-float';
    const suffix = plain(get(meta, 'unencrypted_suffix'));
    const body = { t: 'o', members: doc.members.filter(([k]) => k !== 'sops') };
    const out = walk(body, (v) => decValue(v, parts, bigintFloat), suffix);
    const lastmodified = plain(get(meta, 'lastmodified')) || '';
    const mac = decValue(get(meta, 'mac') || { t: 'z' }, [], false);
    if (mac.t !== 's' || mac.v !== macOf(parts, lastmodified)) fail('Error: failed to verify data integrity: MAC mismatch');
    if (activeMode('decrypt') === 'reorder') {
      const reverse = (v) => { if (v.t === 'o') { v.members.reverse(); v.members.forEach(([, x]) => reverse(x)); } };
      reverse(out);
    }
    finish(write(out) + '\n');
  }
} else if (argv.length === 10 && argv[0] === '--config' && argv[2] === 'encrypt' && argv[7] === '--filename-override' &&
           argv[9] === '/dev/stdin') {
  const configPath = argv[1];
  let modes = {};
  try {
    modes = { configMode: fs.statSync(configPath).mode & 0o777, folderMode: fs.statSync(path.dirname(configPath)).mode & 0o777 };
  } catch { /* reported below */ }
  log(modes);
  let config;
  try { config = parse(fs.readFileSync(configPath, 'utf8')); } catch (e) { fail(`Error loading config file: ${e.message}`); }
  const input = readStdin().toString('utf8');
  let doc;
  try { doc = parse(input); } catch (e) { fail(`Error unmarshalling input json: ${e.message}`); }
  if (doc.t !== 'o') fail('Error unmarshalling input json: not an object');
  if (commonModes('encrypt', stringsOf(doc))) { /* hangs or dies */ }
  else {
    const rule = ((get(config, 'creation_rules') || { items: [] }).items)[0];
    const group = ((get(rule, 'key_groups') || { items: [] }).items)[0];
    const keys = (get(group, 'kms') || { items: [] }).items.map((e) => ({
      arn: plain(get(e, 'arn')), role: get(e, 'role'), context: get(e, 'context'), profile: plain(get(e, 'aws_profile')) || '',
    }));
    if (!keys.length) fail('Error: no KMS keys in the creation rule');
    for (const k of keys) {
      const refused = checkAccess(k.arn, k.profile);
      if (refused) fail(`Could not generate data key: [${refused}]`);
    }
    const mode = activeMode('encrypt');
    if (mode === 'add-key') keys.push({ arn: 'arn:aws:kms:eu-west-1:999999999999:key/00000000-0000-0000-0000-000000000099', profile: 'extra' });
    if (mode === 'drop-key') keys.pop();
    const suffix = plain(get(rule, 'unencrypted_suffix'));
    const parts = [];
    const body = walk(doc, (v) => encValue(v, parts), suffix);
    const lastmodified = new Date().toISOString().replace(/\.\d+Z$/, 'Z');
    const kmsItems = keys.map((k) => {
      const members = [['arn', { t: 's', v: k.arn }]];
      if (k.role) members.push(['role', k.role]);
      if (k.context) members.push(['context', k.context]);
      members.push(['created_at', { t: 's', v: lastmodified }]);
      members.push(['enc', { t: 's', v: crypto.randomBytes(32).toString('base64') }]);
      members.push(['aws_profile', { t: 's', v: k.profile }]);
      return { t: 'o', members };
    });
    const meta = [['kms', { t: 'a', items: kmsItems }], ['lastmodified', { t: 's', v: lastmodified }],
      ['mac', encValue({ t: 's', v: macOf(parts, lastmodified) }, [])]];
    for (const sel of ['unencrypted_suffix', 'encrypted_suffix', 'unencrypted_regex', 'encrypted_regex', 'mac_only_encrypted']) {
      const s = get(rule, sel);
      if (s) meta.push([sel, s]);
    }
    meta.push(['version', { t: 's', v: '3.9.1' }]);
    body.members.push(['sops', { t: 'o', members: meta }]);
    finish(write(body) + '\n');
  }
} else {
  log({});
  fail(`fake sops: unexpected command line`, 2);
}

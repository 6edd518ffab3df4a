#!/usr/bin/env python3
"""A loopback HTTPS update server for the updater's tests, with a throw-away signing key.

Usage: update_server.py WORKDIR ARTIFACT VERSION

Makes an Ed25519 key and a self-signed certificate for 127.0.0.1 with the openssl tool,
signs ARTIFACT in the minisign format (prehashed "ED" signature over BLAKE2b-512, plus the
global signature over the trusted comment), and serves over HTTPS:
  /beta/latest.json     VERSION, the artifact, its good signature
  /bad/latest.json      VERSION, the artifact, the signature of other bytes
  /old/latest.json      version 0.0.1
  /garbage/latest.json  not JSON
  /missing/latest.json  404
  /download/program     the artifact
Prints one JSON line {"port", "pubkey", "ca"} and serves until its standard input closes.
"""
import base64
import hashlib
import http.server
import json
import os
import ssl
import subprocess
import sys
import threading

workdir, artifact_path, version = sys.argv[1], sys.argv[2], sys.argv[3]
os.makedirs(workdir, exist_ok=True)
key = os.path.join(workdir, "sign.pem")
cert = os.path.join(workdir, "cert.pem")
tls_key = os.path.join(workdir, "tls.pem")


def run(*args, data=None):
    return subprocess.run(args, input=data, check=True, capture_output=True).stdout


run("openssl", "genpkey", "-algorithm", "ed25519", "-out", key)
run("openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
    "-keyout", tls_key, "-out", cert, "-days", "1", "-subj", "/CN=127.0.0.1",
    "-addext", "subjectAltName=IP:127.0.0.1")
public_raw = run("openssl", "pkey", "-in", key, "-pubout", "-outform", "DER")[-32:]
key_id = os.urandom(8)


def ed25519_sign(message):
    path = os.path.join(workdir, "message.bin")
    with open(path, "wb") as f:
        f.write(message)
    return run("openssl", "pkeyutl", "-sign", "-inkey", key, "-rawin", "-in", path)


def minisign(data):
    signature = ed25519_sign(hashlib.blake2b(data, digest_size=64).digest())
    trusted = b"timestamp:1700000000\tfile:program"
    global_sig = ed25519_sign(signature + trusted)
    text = (b"untrusted comment: signature from test key\n"
            + base64.b64encode(b"ED" + key_id + signature) + b"\n"
            + b"trusted comment: " + trusted + b"\n"
            + base64.b64encode(global_sig) + b"\n")
    return base64.b64encode(text).decode()


pubkey_text = (b"untrusted comment: minisign public key: " + key_id[::-1].hex().upper().encode() + b"\n"
               + base64.b64encode(b"Ed" + key_id + public_raw) + b"\n")
pubkey = base64.b64encode(pubkey_text).decode()

with open(artifact_path, "rb") as f:
    artifact = f.read()
good = minisign(artifact)
bad = minisign(artifact + b"tampered")


def release(ver, signature, port):
    return json.dumps({
        "version": ver, "notes": "  Faster tunnels.\n", "pub_date": "2026-10-07T16:30:00Z",
        "platforms": {p: {"signature": signature, "url": f"https://127.0.0.1:{port}/download/program"}
                      for p in ("linux-x86_64", "linux-aarch64")},
    }).encode()


class Handler(http.server.BaseHTTPRequestHandler):
    def log_message(self, *args):
        pass

    def do_GET(self):
        port = self.server.server_address[1]
        routes = {
            "/beta/latest.json": release(version, good, port),
            "/bad/latest.json": release(version, bad, port),
            "/old/latest.json": release("0.0.1", good, port),
            "/garbage/latest.json": b"<html>not json</html>",
            "/download/program": artifact,
        }
        body = routes.get(self.path)
        if body is None:
            self.send_response(404)
            self.send_header("Content-Length", "0")
            self.end_headers()
            return
        self.send_response(200)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)


server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
context.load_cert_chain(cert, tls_key)
server.socket = context.wrap_socket(server.socket, server_side=True)
threading.Thread(target=server.serve_forever, daemon=True).start()
print(json.dumps({"port": server.server_address[1], "pubkey": pubkey, "ca": cert}), flush=True)
sys.stdin.read()
os._exit(0)

#!/usr/bin/env python3
"""An HTTPS proxy for tests (HTTP CONNECT), written apart from the program's client.

    connect_proxy.py --mode MODE --to 127.0.0.1:PORT --log FILE [--cert server.pem --key server.key]
                     [--map HOST:PORT=127.0.0.1:PORT ...] [--delay-ms N] [--login USER:PASSWORD]
                     [--upstream-tls]

Listens on a free loopback port and prints that port on a line of its own; appends the target of
every CONNECT it is asked for to FILE, one line each. Modes:

  tunnel     answers 200 and relays the bytes to --to (a plain TLS endpoint behind it)
  intercept  answers 200, ends the client's TLS itself with --cert (a company's inspecting proxy)
             and relays the plain bytes to --to (a plain-HTTP emulator; with --upstream-tls, over
             a TLS connection of its own to a TLS endpoint, as an inspecting proxy does)
  auth       answers 407 with a Basic challenge, whatever login the request carries; with --login,
             only to a request without that login, and tunnels the others (intercepting them
             when --cert is given)
  refuse     answers 403
  close      closes the connection without an answer
  slow       never answers (holds the connection until the client gives up)

--map sends a CONNECT to HOST:PORT to the address after "=" (a name only this proxy knows, as a
company's proxy alone resolves AWS's hosts); other targets go to --to, or get 502 without it.
--delay-ms answers a CONNECT that succeeds only after that long (a directory check, a certificate
being minted).

Runs until killed.
"""
import argparse
import asyncio
import base64
import ssl

from tls_front import close_quietly, relay  # the byte relay the TLS front uses too


def answer(status, reason, extra=b""):
    body = reason.encode()
    return (b"HTTP/1.1 %d %s\r\n" % (status, body) + extra +
            b"Content-Type: text/plain\r\nContent-Length: %d\r\nConnection: close\r\n\r\n" % len(body) + body)


def login_of(head):
    for line in head.split(b"\r\n")[1:]:
        name, _, value = line.partition(b":")
        if name.strip().lower() == b"proxy-authorization":
            scheme, _, token = value.strip().partition(b" ")
            if scheme.lower() == b"basic":
                try:
                    return base64.b64decode(token).decode("utf-8")
                except ValueError:
                    return None
    return None


def make_handler(args, context):
    table = dict(entry.split("=", 1) for entry in args.map)

    async def handle(reader, writer):
        try:
            head = await reader.readuntil(b"\r\n\r\n")
        except (asyncio.IncompleteReadError, asyncio.LimitOverrunError, ConnectionError, OSError):
            close_quietly(writer)
            return
        request_line = head.split(b"\r\n", 1)[0].decode("latin-1")
        parts = request_line.split(" ")
        with open(args.log, "a") as log:
            log.write((parts[1] if len(parts) > 1 else request_line) + "\n")
        if len(parts) < 2 or parts[0] != "CONNECT":
            writer.write(answer(405, "Method Not Allowed"))
            await writer.drain()
            close_quietly(writer)
            return
        if args.mode == "close":
            close_quietly(writer)
            return
        if args.mode == "slow":
            try:
                await reader.read()
            except (ConnectionError, OSError):
                pass
            close_quietly(writer)
            return
        if args.mode == "auth" and (args.login is None or login_of(head) != args.login):
            writer.write(answer(407, "Proxy Authentication Required", b'Proxy-Authenticate: Basic realm="corp"\r\n'))
            await writer.drain()
            close_quietly(writer)
            return
        if args.mode == "refuse":
            writer.write(answer(403, "Forbidden"))
            await writer.drain()
            close_quietly(writer)
            return
        intercepting = args.mode == "intercept" or (args.mode == "auth" and context is not None)
        to = table.get(parts[1], args.to)
        try:
            if to is None:
                raise OSError("no route")
            host, port = to.rsplit(":", 1)
            upstream = None
            if intercepting and args.upstream_tls:
                upstream = ssl.create_default_context()
                upstream.check_hostname = False
                upstream.verify_mode = ssl.CERT_NONE
            up_reader, up_writer = await asyncio.open_connection(host, int(port), ssl=upstream)
        except OSError:
            writer.write(answer(502, "Bad Gateway"))
            await writer.drain()
            close_quietly(writer)
            return
        if args.delay_ms:
            await asyncio.sleep(args.delay_ms / 1000)
        writer.write(b"HTTP/1.1 200 Connection established\r\n\r\n")
        await writer.drain()
        if intercepting:
            try:
                await writer.start_tls(context)
            except (ssl.SSLError, ConnectionError, OSError):
                # The client did not trust the certificate: it hung up during the handshake.
                close_quietly(writer)
                close_quietly(up_writer)
                return
        await asyncio.gather(relay(reader, up_writer), relay(up_reader, writer))

    return handle


async def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--mode", required=True,
                        choices=["tunnel", "intercept", "auth", "refuse", "close", "slow"])
    parser.add_argument("--to")
    parser.add_argument("--map", action="append", default=[])
    parser.add_argument("--delay-ms", type=int, default=0)
    parser.add_argument("--login")
    parser.add_argument("--upstream-tls", action="store_true")
    parser.add_argument("--log", required=True)
    parser.add_argument("--cert")
    parser.add_argument("--key")
    args = parser.parse_args()
    context = None
    if args.cert:
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(args.cert, args.key)
    server = await asyncio.start_server(make_handler(args, context), "127.0.0.1", 0)
    print(server.sockets[0].getsockname()[1], flush=True)
    async with server:
        await server.serve_forever()


if __name__ == "__main__":
    asyncio.run(main())

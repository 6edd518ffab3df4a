#!/usr/bin/env python3
"""A TLS front for tests, written apart from the program's client.

    tls_front.py --cert server.pem --key server.key [--to 127.0.0.1:PORT]

Listens on a free loopback port with the given certificate and prints that port on a line of its
own. With --to, each connection is relayed byte for byte to that plain-TCP endpoint (an emulator
behind HTTPS); without it, every HTTP request on a connection is answered "200 ok". Runs until
killed.
"""
import argparse
import asyncio
import ssl



def close_quietly(writer):
    try:
        writer.close()
    except Exception:
        pass


async def relay(reader, writer):
    try:
        while True:
            data = await reader.read(65536)
            if not data:
                break
            writer.write(data)
            await writer.drain()
    except (ConnectionError, ssl.SSLError, OSError):
        pass
    finally:
        close_quietly(writer)


def forward_to(target):
    host, port = target.rsplit(":", 1)

    async def handle(reader, writer):
        try:
            up_reader, up_writer = await asyncio.open_connection(host, int(port))
        except OSError:
            writer.close()
            return
        await asyncio.gather(relay(reader, up_writer), relay(up_reader, writer))

    return handle


async def answer_ok(reader, writer):
    try:
        while True:
            head = await reader.readuntil(b"\r\n\r\n")
            length = 0
            for line in head.split(b"\r\n"):
                name, _, value = line.partition(b":")
                if name.strip().lower() == b"content-length":
                    length = int(value.strip())
            if length:
                await reader.readexactly(length)
            writer.write(b"HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: 2\r\n\r\nok")
            await writer.drain()
    except (asyncio.IncompleteReadError, asyncio.LimitOverrunError, ConnectionError, ssl.SSLError, OSError):
        pass
    finally:
        close_quietly(writer)


async def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--cert", required=True)
    parser.add_argument("--key", required=True)
    parser.add_argument("--to")
    args = parser.parse_args()
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(args.cert, args.key)
    handler = forward_to(args.to) if args.to else answer_ok
    server = await asyncio.start_server(handler, "127.0.0.1", 0, ssl=context)
    print(server.sockets[0].getsockname()[1], flush=True)
    async with server:
        await server.serve_forever()


if __name__ == "__main__":
    asyncio.run(main())

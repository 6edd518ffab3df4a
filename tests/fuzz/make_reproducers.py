#!/usr/bin/env python3
"""Writes the inputs that once made a parser take seconds (or overflow) into FOLDER/<target>/.

Usage: make_reproducers.py FOLDER
Each target's test runs every file of its folder once, whole; with the faults mended each takes
milliseconds, so the test's time limit catches a return of them.
"""
import os
import struct
import sys


def zigzag(n):
    z = (n << 1) ^ (n >> 63)
    out = bytearray()
    z &= (1 << 64) - 1
    while z >= 0x80:
        out.append((z & 0x7F) | 0x80)
        z >>= 7
    out.append(z)
    return bytes(out)


def varbytes(b):
    return zigzag(-1) if b is None else zigzag(len(b)) + b


def kafka_batch(base_offset, records, base_timestamp=1_700_000_000_000, last_offset_delta=None):
    """records: (timestamp_delta, offset_delta, headers). The CRC is left 0: the harness writes it."""
    body = b""
    for ts, od, headers in records:
        r = b"\0" + zigzag(ts) + zigzag(od) + varbytes(b"k") + varbytes(b"v") + zigzag(len(headers))
        for name, value in headers:
            r += varbytes(name) + varbytes(value)
        body += zigzag(len(r)) + r
    if last_offset_delta is None:
        last_offset_delta = max(len(records) - 1, 0)
    tail = struct.pack(">hiqqqhii", 0, last_offset_delta, base_timestamp, base_timestamp, 7, 0, 0, len(records)) + body
    return struct.pack(">qiibI", base_offset, len(tail) + 9, 0, 2, 0) + tail


def header_names(n):
    alphabet = b"abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-_"
    return [bytes([alphabet[i % 64], alphabet[(i // 64) % 64], alphabet[(i // 4096) % 64]]) for i in range(n)]


def main():
    root = sys.argv[1]
    files = {}
    # One record of 50,000 distinct 3-byte header names.
    files["kafka_batch/distinct_header_names"] = kafka_batch(0, [(0, 0, [(n, b"1") for n in header_names(50_000)])])
    i64max = (1 << 63) - 1
    files["kafka_batch/offset_past_the_range"] = kafka_batch(i64max - 1, [(0, 0, []), (0, 2, [])])
    files["kafka_batch/timestamp_past_the_range"] = kafka_batch(0, [(5, 0, [])], base_timestamp=i64max)
    files["kafka_batch/last_offset_past_the_range"] = kafka_batch(i64max - 10, [(0, 0, [])], last_offset_delta=(1 << 31) - 1)
    # A Metadata answer (version 9, compact arrays) whose broker count is the varint 2^63.
    files["kafka_response/compact_length_past_the_range"] = bytes([3, 9]) + struct.pack(">i", 0) + b"\x80" * 9 + b"\x01"
    # An item of 100,000 attributes.
    files["dynamodb_typed_json/many_attributes"] = (
        "{" + ",".join('"a%06d":{"N":"%d"}' % (i, i) for i in range(100_000)) + "}").encode()
    # An answer of 60,000 distinct sibling names.
    files["aws_xml/distinct_sibling_names"] = (
        "<R>" + "".join("<n%d>%d</n%d>" % (i, i, i) for i in range(60_000)) + "</R>").encode()
    # A server asking for the largest iteration count there is.
    files["scram/largest_iteration_count"] = (
        b"r=rOprNGfwEbeRWgbNEkqO%hvYDpWUa2RaTCAfuxFIlj)hNlF$k0,s=W22ZaJ0SNY7soEsUEjb6gQ==,i=2147483647")
    for name, data in files.items():
        path = os.path.join(root, name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        try:
            with open(path, "rb") as f:
                if f.read() == data:
                    continue
        except FileNotFoundError:
            pass
        with open(path, "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()

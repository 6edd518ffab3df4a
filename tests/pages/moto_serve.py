"""Runs moto (an AWS emulator written apart from this program) on a loopback port for the page
flows and bench scripts, seeded in its own process so that large folders are ready at once:

  moto_serve.py PORT [BUCKET/PREFIX=COUNT ...]

Each seed makes BUCKET (eu-west-1) and COUNT one-byte objects PREFIXk00000, PREFIXk00001, ...;
a COUNT written tree:N makes moto_s3.py's folder of N keys in sub-folders instead.
Prints "ready PORT" once it answers; ends when its standard input closes.
"""
import sys

from moto.core import DEFAULT_ACCOUNT_ID
from moto.s3.models import s3_backends
from moto.server import ThreadedMotoServer

from moto_s3 import tree_objects


def main():
    port = int(sys.argv[1])
    server = ThreadedMotoServer(ip_address="127.0.0.1", port=port, verbose=False)
    server.start()
    backend = s3_backends[DEFAULT_ACCOUNT_ID]["global"]
    for seed in sys.argv[2:]:
        where, count = seed.rsplit("=", 1)
        bucket, _, prefix = where.partition("/")
        if bucket not in backend.buckets:
            backend.create_bucket(bucket, "eu-west-1")
        if count.startswith("tree:"):
            for key, body in tree_objects(prefix, int(count[5:])):
                backend.put_object(bucket, key, body)
        else:
            for i in range(int(count)):
                backend.put_object(bucket, f"{prefix}k{i:05d}", b"x")
    # The port it holds (port 0 takes one the system chooses, so that no other program can
    # take it between choosing and binding).
    print(f"ready {server.get_host_and_port()[1]}", flush=True)
    sys.stdin.read()
    server.stop()


if __name__ == "__main__":
    main()

#!/usr/bin/env python3
"""S3 in a moto_server through boto3, for the page flows: makes a world, and reads it back.

    python3 moto_s3.py ENDPOINT folder BUCKET PREFIX COUNT   # COUNT keys below PREFIX, in sub-folders
    python3 moto_s3.py ENDPOINT bucket BUCKET                # an empty bucket
    python3 moto_s3.py ENDPOINT keys BUCKET PREFIX           # every key below PREFIX and its body

Prints what it made or read as JSON.
"""
import json
import sys
from concurrent.futures import ThreadPoolExecutor

import boto3

REGION = "eu-west-1"
ENDPOINT, ACTION, ARGS = sys.argv[1], sys.argv[2], sys.argv[3:]


def client():
    return boto3.client("s3", endpoint_url=ENDPOINT, region_name=REGION,
                        aws_access_key_id="testing", aws_secret_access_key="testing")


def make_bucket(s3, bucket):
    s3.create_bucket(Bucket=bucket, CreateBucketConfiguration={"LocationConstraint": REGION})


def folder(bucket, prefix, count):
    s3 = client()
    make_bucket(s3, bucket)
    # A quarter each directly in the folder, in a/, in a/b/ and in c/; a folder marker for a/
    # (not an object to copy), and keys beside the folder that are not in it.
    subs = ["", "a/", "a/b/", "c/"]
    keys = {f"{prefix}{subs[i % 4]}k{i:04d}.txt": f"body {i:04d}\n" for i in range(count)}
    with ThreadPoolExecutor(16) as pool:
        list(pool.map(lambda kv: s3.put_object(Bucket=bucket, Key=kv[0], Body=kv[1].encode()), keys.items()))
    s3.put_object(Bucket=bucket, Key=f"{prefix}a/", Body=b"")
    s3.put_object(Bucket=bucket, Key=prefix.rstrip("/") + "house.txt", Body=b"beside")
    s3.put_object(Bucket=bucket, Key="other/x.txt", Body=b"elsewhere")
    return {"keys": len(keys), "bytes": sum(len(v) for v in keys.values())}


def keys(bucket, prefix):
    s3 = client()
    found = {}
    for page in s3.get_paginator("list_objects_v2").paginate(Bucket=bucket, Prefix=prefix):
        for o in page.get("Contents", []):
            found[o["Key"]] = o["Size"]
    return found


if ACTION == "folder":
    print(json.dumps(folder(ARGS[0], ARGS[1], int(ARGS[2]))))
elif ACTION == "bucket":
    make_bucket(client(), ARGS[0])
    print(json.dumps({"bucket": ARGS[0]}))
elif ACTION == "keys":
    print(json.dumps(keys(ARGS[0], ARGS[1])))
else:
    sys.exit(f"unknown action {ACTION}")

#!/usr/bin/env python3
"""S3 in a moto_server through boto3, for the page flows: makes a world, and reads it back.

    python3 moto_s3.py ENDPOINT folder BUCKET PREFIX COUNT   # COUNT keys below PREFIX, in sub-folders
    python3 moto_s3.py ENDPOINT bucket BUCKET                # an empty bucket
    python3 moto_s3.py ENDPOINT keys BUCKET PREFIX           # every key below PREFIX and its body
    python3 moto_s3.py ENDPOINT put BUCKET KEY...            # one small object for each key, as given

Prints what it made or read as JSON. tree_objects() is the folder's layout, which moto_serve.py
also seeds.
"""
import json
import sys
from concurrent.futures import ThreadPoolExecutor

import boto3

REGION = "eu-west-1"


def client():
    return boto3.client("s3", endpoint_url=ENDPOINT, region_name=REGION,
                        aws_access_key_id="testing", aws_secret_access_key="testing")


def make_bucket(s3, bucket):
    s3.create_bucket(Bucket=bucket, CreateBucketConfiguration={"LocationConstraint": REGION})


def tree_objects(prefix, count):
    """COUNT keys below PREFIX, a quarter each directly in the folder, in a/, in a/b/ and in c/;
    then a folder marker for a/ (not an object to copy) and keys beside the folder that are not in
    it. Answers [(key, body)] in that order, the COUNT keys first."""
    subs = ["", "a/", "a/b/", "c/"]
    objects = [(f"{prefix}{subs[i % 4]}k{i:04d}.txt", f"body {i:04d}\n".encode()) for i in range(count)]
    objects += [(f"{prefix}a/", b""), (prefix.rstrip("/") + "house.txt", b"beside"), ("other/x.txt", b"elsewhere")]
    return objects


def folder(bucket, prefix, count):
    s3 = client()
    make_bucket(s3, bucket)
    objects = tree_objects(prefix, count)
    with ThreadPoolExecutor(16) as pool:
        list(pool.map(lambda kv: s3.put_object(Bucket=bucket, Key=kv[0], Body=kv[1]), objects[:count]))
    for key, body in objects[count:]:
        s3.put_object(Bucket=bucket, Key=key, Body=body)
    return {"keys": count, "bytes": sum(len(b) for _, b in objects[:count])}


def keys(bucket, prefix):
    s3 = client()
    found = {}
    for page in s3.get_paginator("list_objects_v2").paginate(Bucket=bucket, Prefix=prefix):
        for o in page.get("Contents", []):
            found[o["Key"]] = o["Size"]
    return found


def main():
    if ACTION == "folder":
        print(json.dumps(folder(ARGS[0], ARGS[1], int(ARGS[2]))))
    elif ACTION == "bucket":
        make_bucket(client(), ARGS[0])
        print(json.dumps({"bucket": ARGS[0]}))
    elif ACTION == "keys":
        print(json.dumps(keys(ARGS[0], ARGS[1])))
    elif ACTION == "put":
        s3 = client()
        for key in ARGS[1:]:
            s3.put_object(Bucket=ARGS[0], Key=key, Body=b"x")
        print(json.dumps({"put": len(ARGS) - 1}))
    else:
        sys.exit(f"unknown action {ACTION}")


if __name__ == "__main__":
    ENDPOINT, ACTION, ARGS = sys.argv[1], sys.argv[2], sys.argv[3:]
    main()

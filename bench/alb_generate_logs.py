#!/usr/bin/env python3
"""Writes realistic Application Load Balancer access-log lines in the published entry format,
seeded so every run writes the same bytes: every field, escaped quotes in user agents, ids in
paths, query strings, -1 processing times, 4xx and 5xx answers with error reasons and
classifications.

  alb_generate_logs.py OUT.log SIZE_MB [--seed N] [--start 2024-05-01T00:00:00Z] [--objects DIR N]

With --objects, the same lines are also written as N gzip objects named as ALB names them.
"""
import argparse
import datetime
import gzip
import os
import random

METHODS = ["GET"] * 8 + ["POST", "PUT", "DELETE", "PATCH"]
ROUTES = ["/", "/health", "/api/orders/{id}", "/api/orders/{id}/items", "/api/users/{uuid}/profile",
          "/static/app.{hex}.js", "/cart", "/search", "/api/v2/products/{id}", "/login"]
AGENTS = ['Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/120.0 Safari/537.36',
          'curl/8.4.0', 'python-requests/2.31.0', 'ELB-HealthChecker/2.0',
          'Mozilla/5.0 (iPhone; CPU iPhone OS 17_1 like Mac OS X) "quoted" build', '-']
ERRORS = [("-", "-", "-"), ("-", "-", "-"), ("TargetConnectionError", "Ambiguous", "UndefinedMethod"),
          ("TargetResponseError", "-", "-"), ("-", "Severe", "MissingHost")]


def escape(text):
    return text.replace("\\", "\\\\").replace('"', '\\"')


def line(rng, t):
    status = rng.choices([200, 201, 204, 301, 304, 400, 403, 404, 499, 500, 502, 503, 504],
                         weights=[60, 4, 3, 2, 4, 2, 1, 5, 1, 1, 2, 1, 1])[0]
    no_target = status in (502, 503, 504) and rng.random() < 0.6
    route = rng.choice(ROUTES).format(id=rng.randrange(1, 10**6), uuid="%08x-%04x-4%03x-a%03x-%012x" % (
        rng.getrandbits(32), rng.getrandbits(16), rng.getrandbits(12), rng.getrandbits(12), rng.getrandbits(48)),
        hex="%016x" % rng.getrandbits(64))
    if rng.random() < 0.3:
        route += "?q=%s&page=%d" % (rng.choice(["shoes", "a%20b", "x"]), rng.randrange(1, 50))
    host = rng.choice(["shop.example.com", "api.example.com", "www.example.com"])
    method = rng.choice(METHODS)
    client = "%d.%d.%d.%d:%d" % (rng.randrange(1, 255), rng.randrange(256), rng.randrange(256), rng.randrange(1, 255),
                                 rng.randrange(1024, 65535))
    target = "-" if no_target else "10.0.%d.%d:8080" % (rng.randrange(4), rng.randrange(2, 250))
    rt = "%.3f" % (rng.random() * 0.002)
    tt = "-1" if no_target else "%.3f" % rng.expovariate(1 / 0.08)
    st = "-1" if no_target else "%.3f" % (rng.random() * 0.001)
    target_status = "-" if no_target else str(status)
    error, classification, reason = rng.choice(ERRORS) if status >= 400 else ("-", "-", "-")
    when = t.strftime("%Y-%m-%dT%H:%M:%S.") + "%06dZ" % t.microsecond
    tg = "arn:aws:elasticloadbalancing:eu-west-1:123456789012:targetgroup/%s/73e2d6bc24d8a067" % rng.choice(
        ["web-tg", "api-tg", "static-tg"])
    return ('https %s app/web-alb/50dc6c495c0c9188 %s %s %s %s %s %d %s %d %d "%s https://%s:443%s HTTP/1.1" "%s" '
            'ECDHE-RSA-AES128-GCM-SHA256 TLSv1.2 %s "Root=1-%08x-%024x" "%s" '
            '"arn:aws:acm:eu-west-1:123456789012:certificate/12345678-1234-1234-1234-123456789012" %d %s '
            '"forward" "-" "%s" "%s" "%s" "%s" "%s" TID_%032x\n') % (
        when, client, target, rt, tt, st, status, target_status, rng.randrange(100, 2000), rng.randrange(200, 60000),
        method, host, route, escape(rng.choice(AGENTS)), tg, rng.getrandbits(32), rng.getrandbits(96), host,
        rng.randrange(1, 50), when, error, target.replace("-", "-"), target_status, classification, reason,
        rng.getrandbits(128))


def main():
    p = argparse.ArgumentParser()
    p.add_argument("out")
    p.add_argument("size_mb", type=float)
    p.add_argument("--seed", type=int, default=7)
    p.add_argument("--start", default="2024-05-01T00:00:00Z")
    p.add_argument("--objects", nargs=2, metavar=("DIR", "N"))
    a = p.parse_args()
    rng = random.Random(a.seed)
    t = datetime.datetime.strptime(a.start, "%Y-%m-%dT%H:%M:%SZ").replace(tzinfo=datetime.timezone.utc)
    limit = int(a.size_mb * 1024 * 1024)
    written = 0
    lines = []
    with open(a.out, "w") as out:
        while written < limit:
            text = line(rng, t)
            t += datetime.timedelta(microseconds=rng.randrange(1, 4000))
            out.write(text)
            written += len(text)
            if a.objects:
                lines.append(text)
    if a.objects:
        folder, count = a.objects[0], int(a.objects[1])
        os.makedirs(folder, exist_ok=True)
        per = (len(lines) + count - 1) // count
        for i in range(count):
            part = lines[i * per:(i + 1) * per]
            if not part:
                break
            # Named as load balancers name them: the end time is the minute after the last entry.
            last = datetime.datetime.strptime(part[-1].split(" ", 2)[1][:19], "%Y-%m-%dT%H:%M:%S")
            end = last.replace(second=0) + datetime.timedelta(minutes=1)
            name = "123456789012_elasticloadbalancing_eu-west-1_app.web-alb.50dc6c495c0c9188_%s_10.0.0.1_%08x.log.gz" % (
                end.strftime("%Y%m%dT%H%MZ"), i)
            with gzip.open(os.path.join(folder, name), "wt", compresslevel=6) as g:
                g.writelines(part)


if __name__ == "__main__":
    main()

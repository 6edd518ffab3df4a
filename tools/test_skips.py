#!/usr/bin/env python3
"""Says which tests of a run were skipped and why, and fails a CI run on a skip not allowed.

Sources: CTest's JUnit file (every entry CTest counted as skipped or not run, with its output)
and the skip log the tests append to (CALDERIX_SKIP_LOG: one "name<TAB>reason" line for each
skipped GoogleTest test and each skipped page flow). A page flow is no CTest entry of its own,
so its skips come from the log alone.

Prints the reasons, one line each with the tests that gave it, then the count line:
  skipped: 3 tests, all on the allow list (tests/allowed_skips.txt)
In CI (CI=true) a skip that the allow list does not name makes the exit status 1.
"""
import argparse
import os
import re
import sys
import xml.etree.ElementTree as ET


def read_allow_list(path):
    """Entries "NAME :: REASON :: TWIN": NAME must match the test's name in full, REASON the start of
    its reason; TWIN names the checks that cover the same behaviour with what tools/setup.sh
    installs, so an allowed skip never leaves the behaviour unchecked in CI."""
    entries = []
    with open(path, encoding="utf-8") as f:
        for number, line in enumerate(f, 1):
            line = line.strip()
            if not line or line.startswith("#"):
                continue
            fields = [field.strip() for field in line.split(" :: ")]
            if len(fields) != 3 or not all(fields):
                raise SystemExit(f"{path}:{number}: an entry is NAME :: REASON :: TWIN, got {line!r}")
            name, reason, _twin = fields
            entries.append((re.compile(name), re.compile(reason)))
    return entries


def read_log(path):
    entries = []
    if path and os.path.exists(path):
        with open(path, encoding="utf-8", errors="replace") as f:
            for line in f:
                name, _, reason = line.rstrip("\n").partition("\t")
                if name:
                    entries.append([name, reason.strip() or "no reason given", False])
    return entries


def printed_reason(text):
    """GoogleTest's "file:line: Skipped" is followed by the reason; otherwise the last line that
    is not one of GoogleTest's bracketed marks."""
    lines = [l.strip() for l in (text or "").splitlines() if l.strip()]
    for i, line in enumerate(lines[:-1]):
        if line.endswith(": Skipped"):
            return lines[i + 1]
    plain = [l for l in lines if not l.startswith("[")]
    return plain[-1] if plain else ""


def read_junit(path):
    """The CTest entries that did not run to a result: [(name, reason from its output)]."""
    skipped = []
    root = ET.parse(path).getroot()
    for case in root.iter("testcase"):
        status = case.get("status", "")
        mark = case.find("skipped")
        if mark is None and status not in ("notrun", "disabled", "skipped"):
            continue
        out = case.find("system-out")
        reason = printed_reason(out.text if out is not None else "")
        if not reason and mark is not None:
            reason = mark.get("message", "")
        skipped.append((case.get("name", "?"), reason or "no reason printed"))
    return skipped


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--junit", help="CTest's --output-junit file")
    parser.add_argument("--log", help="the skip log (CALDERIX_SKIP_LOG)")
    parser.add_argument("--allow", required=True, help="the allow list")
    args = parser.parse_args()
    ci = os.environ.get("CI") == "true"
    allow = read_allow_list(args.allow)
    log = read_log(args.log)

    skips = []  # (name, reason)
    if args.junit and os.path.exists(args.junit):
        for name, printed in read_junit(args.junit):
            # A GoogleTest entry's reason is in the log under its test's name.
            reason = printed
            for entry in log:
                if not entry[2] and (entry[0] == name or name.endswith("." + entry[0])):
                    entry[2] = True
                    reason = entry[1]
                    break
            skips.append((name, reason))
    elif args.junit:
        print(f"skips: CTest wrote no results to {args.junit}", file=sys.stderr)
    skips += [(name, reason) for name, reason, used in log if not used]

    def allowed(name, reason):
        return any(n.fullmatch(name) and r.match(reason) for n, r in allow)

    by_reason = {}
    for name, reason in skips:
        by_reason.setdefault(reason, []).append(name)
    refused = 0
    shown = os.path.relpath(os.path.abspath(args.allow), os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
    for reason, names in sorted(by_reason.items(), key=lambda kv: (-len(kv[1]), kv[0])):
        ok = [allowed(n, reason) for n in names]
        refused += ok.count(False)
        mark = "allowed" if all(ok) else ("NOT ALLOWED" if ci else "not on the allow list")
        listed = ", ".join(names[:6]) + (f" and {len(names) - 6} more" if len(names) > 6 else "")
        print(f"  skipped {len(names)} ({mark}): {reason}: {listed}")

    total = len(skips)
    noun = "test" if total == 1 else "tests"
    if total == 0:
        line = "skipped: 0 tests"
    elif refused == 0:
        line = f"skipped: {total} {noun}, all on the allow list ({shown})"
    elif ci:
        line = f"skipped: {total} {noun}, {refused} not on the allow list ({shown}): CI fails the run"
    else:
        line = f"skipped: {total} {noun}, {refused} not on the allow list ({shown})"
    print(line)
    return 1 if ci and refused else 0


if __name__ == "__main__":
    sys.exit(main())

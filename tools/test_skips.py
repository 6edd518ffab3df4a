#!/usr/bin/env python3
"""Says which tests of a run were skipped and why, and fails a CI run on a skip not allowed.

Sources: CTest's JUnit file (every entry CTest counted as skipped or not run, with its output),
the skip log the tests append to (CALDERIX_SKIP_LOG: one "name<TAB>reason" line for each
skipped GoogleTest test and each skipped page flow), and the list of the entries a machine with
everything tools/setup.sh installs registers (tests/expected_tests.txt) against what CTest has
registered (`ctest --show-only=json-v1`): one the run's filters (the ctest arguments after `--`)
would select but that is not registered counts as skipped, with what registering it needs. A
page flow is no CTest entry of its own, so its skips come from the log alone.

Prints the reasons, one line each with the tests that gave it, then the count line:
  skipped: 3 tests, all on the allow list (tests/allowed_skips.txt)
In CI (CI=true) a skip that the allow list does not name makes the exit status 1.
"""
import argparse
import os
import re
import sys
import xml.etree.ElementTree as ET


def read_fields(path, shape, required):
    """The entries of a list of three fields a line ("A :: B :: C"; blank lines and "#" comments
    skipped); `required` tells which fields must not be empty, `shape` names them for the error."""
    entries = []
    with open(path, encoding="utf-8") as f:
        for number, line in enumerate(f, 1):
            line = line.strip()
            if not line or line.startswith("#"):
                continue
            fields = [field.strip() for field in line.split(" :: ")]
            if len(fields) != 3 or not all(fields[i] for i in required):
                raise SystemExit(f"{path}:{number}: an entry is {shape}, got {line!r}")
            entries.append(fields)
    return entries


def read_allow_list(path):
    """Entries "NAME :: REASON :: TWIN": NAME must match the test's name in full, REASON the start of
    its reason; TWIN names the checks that cover the same behaviour with what tools/setup.sh
    installs, so an allowed skip never leaves the behaviour unchecked in CI."""
    return [(re.compile(name), re.compile(reason))
            for name, reason, _twin in read_fields(path, "NAME :: REASON :: TWIN", (0, 1, 2))]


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


def read_expected(path):
    """Entries "NAME :: LABELS :: NEEDS": the CTest entry NAME with its labels (";" between them)
    and what registering it takes, in the words a skip line shows."""
    return [(name, [label for label in labels.split(";") if label], needs)
            for name, labels, needs in read_fields(path, "NAME :: LABELS :: NEEDS", (0, 2))]


def read_registered(path):
    """{name: [labels]} of what CTest has registered (its --show-only=json-v1 output)."""
    import json

    with open(path, encoding="utf-8") as f:
        tests = json.load(f).get("tests", [])
    registered = {}
    for test in tests:
        labels = []
        for prop in test.get("properties", []):
            if prop.get("name") == "LABELS":
                labels = list(prop.get("value") or [])
        registered[test.get("name", "")] = labels
    return registered


# ctest's options that choose tests by name or label; each takes a regular expression.
SELECTORS = {"-R": "name", "--tests-regex": "name", "-E": "not name", "--exclude-regex": "not name",
             "-L": "label", "--label-regex": "label", "-LE": "not label", "--label-exclude": "not label"}


def selects(ctest_args, name, labels):
    """Whether ctest with these arguments would run an entry of this name and these labels (all
    the selectors together, as ctest takes them). None when the arguments choose otherwise
    (by number, -I, or from a file), which is not worked out here."""
    i = 0
    chosen = True
    while i < len(ctest_args):
        arg = ctest_args[i]
        if arg in ("-I", "--tests-information", "--tests-from-file", "--exclude-from-file"):
            return None
        kind = SELECTORS.get(arg)
        if kind and i + 1 < len(ctest_args):
            pattern = re.compile(ctest_args[i + 1])
            if kind.endswith("name"):
                hit = bool(pattern.search(name))
            else:
                hit = any(pattern.search(label) for label in labels)
            chosen = chosen and (hit != kind.startswith("not"))
            i += 2
            continue
        i += 1
    return chosen


def unregistered(expected, registered, ctest_args):
    """The expected entries the run would have selected that CTest has not registered."""
    missing = []
    for name, labels, needs in expected:
        if name in registered:
            continue
        if selects(ctest_args, name, labels):
            missing.append((name, f"not registered: it needs {needs}"))
    return missing


def main():
    argv = sys.argv[1:]
    ctest_args = []
    if "--" in argv:
        at = argv.index("--")
        argv, ctest_args = argv[:at], argv[at + 1:]
    parser = argparse.ArgumentParser()
    parser.add_argument("--junit", help="CTest's --output-junit file")
    parser.add_argument("--log", help="the skip log (CALDERIX_SKIP_LOG)")
    parser.add_argument("--allow", required=True, help="the allow list")
    parser.add_argument("--expected", help="the entries expected (tests/expected_tests.txt)")
    parser.add_argument("--registered", help="what CTest has registered (ctest --show-only=json-v1)")
    args = parser.parse_args(argv)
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
    if args.expected:
        if args.registered and os.path.exists(args.registered):
            skips += unregistered(read_expected(args.expected), read_registered(args.registered), ctest_args)
        else:
            print(f"skips: no list of the registered tests at {args.registered}", file=sys.stderr)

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

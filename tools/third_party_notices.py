#!/usr/bin/env python3
"""Writes the licence texts of the npm packages the pages are built from (every package the
lockfile does not mark as a development one; the page bundle embedded in the programs holds
code, fonts and certificates from them).

usage: third_party_notices.py PACKAGE_LOCK NODE_MODULES_PARENT OUTPUT
"""
import json
import os
import sys

LICENCE_PREFIXES = ("license", "licence", "copying", "notice")


def licence_files(folder):
    try:
        names = sorted(os.listdir(folder))
    except OSError:
        return []
    return [n for n in names if n.lower().startswith(LICENCE_PREFIXES) and os.path.isfile(os.path.join(folder, n))]


def main():
    if len(sys.argv) != 4:
        sys.exit(__doc__.strip().splitlines()[-1])
    lock_path, root, out_path = sys.argv[1:]
    with open(lock_path, encoding="utf-8") as f:
        packages = json.load(f)["packages"]
    entries = []
    for key, info in packages.items():
        if not key or info.get("dev") or info.get("devOptional"):
            continue
        folder = os.path.join(root, key)
        if not os.path.isdir(folder):
            if info.get("optional"):
                continue  # an optional package for another platform
            sys.exit(f"third_party_notices: {key} is missing: run tools/setup.sh")
        name = key.rsplit("node_modules/", 1)[-1]
        entries.append((name, info.get("version", ""), info.get("license", "unknown"), folder))
    entries.sort()

    parts = ["Third-party code in the Calderix pages\n",
             "=======================================\n\n",
             "The pages embedded in calderix and calderix-headless are built from these packages.\n\n"]
    for name, version, licence, _ in entries:
        parts.append(f"  {name} {version} ({licence})\n")
    for name, version, licence, folder in entries:
        parts.append(f"\n\n{'-' * 72}\n{name} {version}\nLicence: {licence}\n")
        files = licence_files(folder)
        if not files:
            parts.append("\n(The package carries no licence file; its package.json names the licence above.)\n")
        for file_name in files:
            with open(os.path.join(folder, file_name), encoding="utf-8", errors="replace") as f:
                text = f.read().replace("\r\n", "\n").strip("\n")
            parts.append(f"\n{text}\n")
    text = "".join(parts)
    try:
        with open(out_path, encoding="utf-8") as f:
            if f.read() == text:
                return
    except OSError:
        pass
    with open(out_path, "w", encoding="utf-8") as f:
        f.write(text)


if __name__ == "__main__":
    main()

#!/usr/bin/env python3
"""Fails on a `using namespace` directive at file scope in a test source or header.

Test files are compiled in unity batches, several to a unit: a directive at file scope in one
file reaches every file after it in the batch (an ambiguous `testing::`, another overload chosen).
An anonymous namespace is no shelter: a unit has one, shared by all its files. A test file keeps its
directives inside its own named namespace. Usage: file_scope_using.py DIR...
"""
import pathlib
import re
import sys

# What the test binaries batch, and the headers they include. A fuzz target is a program of its
# own file and is left alone.
BATCHED = ("_test.cpp", "_itest.cpp")
HEADERS = (".hpp", ".h")
TOKEN = re.compile(
    r'extern\s*"C\+*"\s*\{'          # linkage block: still file scope
    r'|\bnamespace\s*\{'             # anonymous namespace: shared by the whole unit
    r'|\bnamespace\s+[\w:]+\s*\{'    # a named namespace
    r'|//[^\n]*'                     # line comment
    r'|/\*.*?\*/'                    # block comment
    r'|R"([^(\s]*)\((?:.|\n)*?\)\1"' # raw string
    r'|"(?:\\.|[^"\\\n])*"'          # string
    r"|'(?:\\.|[^'\\\n])*'"          # character
    r'|\busing\s+namespace\b'
    r'|[{}]', re.S)


def directives_at_file_scope(text):
    """Lines of the directives outside every named namespace, class and function."""
    scopes = []  # "open" for a linkage block or an anonymous namespace, "closed" for the rest
    found = []
    for m in TOKEN.finditer(text):
        tok = m.group(0)
        if tok.startswith("extern") or re.fullmatch(r"namespace\s*\{", tok):
            scopes.append("open")
        elif tok.startswith("namespace") or tok == "{":
            scopes.append("closed")
        elif tok == "}":
            if scopes:
                scopes.pop()
        elif tok.startswith("using") and "closed" not in scopes:
            found.append(text.count("\n", 0, m.start()) + 1)
    return found


def main(argv):
    bad = []
    for root in argv[1:]:
        for path in sorted(pathlib.Path(root).rglob("*")):
            if not path.name.endswith(BATCHED + HEADERS) or "node_modules" in path.parts:
                continue
            text = path.read_text(encoding="utf-8", errors="replace")
            bad += [f"{path}:{line}: using namespace at file scope" for line in directives_at_file_scope(text)]
    for line in bad:
        print(line)
    if bad:
        print(f"{len(bad)} using-directive(s) at file scope: put them inside the file's own namespace")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))

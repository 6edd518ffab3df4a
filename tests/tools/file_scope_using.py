#!/usr/bin/env python3
"""Fails on a `using namespace` directive outside the file's own namespace in a test source or header.

Test files are compiled in unity batches, several to a unit: a directive at file scope in one
file reaches every file after it in the batch (an ambiguous `testing::`, another overload chosen).
An anonymous namespace is no shelter: a unit has one, shared by all its files. Nor is a namespace
other files open too (`calderix::ssm`, `calderix::ssm::test`): the next file of the batch that
opens it finds the directive there. A test file keeps its directives inside its own namespace, the
one named after the file (`namespace session_loop_test` in session_loop_test.cpp, or
`calderix::ssm::session_loop_test`; a header's after the header). A directive inside a class or a
function stays there. Usage: file_scope_using.py DIR...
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
    r'|\bnamespace\s+([\w:]+)\s*\{'  # a named namespace
    r'|//[^\n]*'                     # line comment
    r'|/\*.*?\*/'                    # block comment
    r'|R"([^(\s]*)\((?:.|\n)*?\)\2"' # raw string
    r'|"(?:\\.|[^"\\\n])*"'          # string
    r"|'(?:\\.|[^'\\\n])*'"          # character
    r'|\busing\s+namespace\b'
    r'|[{}]', re.S)


def own_namespace(path):
    """The name of a file's own namespace: the file's name without its extensions."""
    return pathlib.Path(path).name.split(".")[0]


def directives_at_file_scope(text, own):
    """Lines of the directives outside every class, function and namespace named `own`."""
    scopes = []  # "open" for a linkage block or a namespace not the file's own, "closed" for the rest
    found = []
    for m in TOKEN.finditer(text):
        tok = m.group(0)
        if tok.startswith("extern") or re.fullmatch(r"namespace\s*\{", tok):
            scopes.append("open")
        elif tok.startswith("namespace"):
            scopes.append("closed" if own in m.group(1).split("::") else "open")
        elif tok == "{":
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
            own = own_namespace(path)
            bad += [f"{path}:{line}: using namespace outside the file's own namespace ({own})"
                    for line in directives_at_file_scope(text, own)]
    for line in bad:
        print(line)
    if bad:
        print(f"{len(bad)} using-directive(s) outside the file's own namespace: put them inside the namespace named after the file")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))

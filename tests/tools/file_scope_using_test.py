#!/usr/bin/env python3
"""The file-scope using-directive check, on small texts of each kind of scope."""
import pathlib
import sys
import tempfile
import unittest

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))
from file_scope_using import directives_at_file_scope, main  # noqa: E402

CASES = [
    # (text, lines flagged)
    ("using namespace calderix;\n", [1]),
    ("namespace {\nusing namespace calderix;\n}\n", [2]),
    ('extern "C" {\nusing namespace calderix;\n}\n', [2]),
    ("namespace foo_test {\nusing namespace calderix;\n}\n", []),
    ("namespace a::b {\nnamespace {\nusing namespace calderix;\n}\n}\n", []),
    ("void f() {\n  using namespace std::chrono_literals;\n}\n", []),
    ("struct S {\n  void g() { using namespace x; }\n};\nusing namespace y;\n", [4]),
    ("// using namespace calderix;\n/* using namespace a;\n */\n", []),
    ('const char* t = "{ using namespace a; }";\nusing namespace b;\n', [2]),
    ('auto r = R"x({ ")x";\nusing namespace c;\n', [2]),
    ("char c = '{';\nusing namespace d;\n", [2]),
]


class FileScopeUsing(unittest.TestCase):
    def test_scopes(self):
        for text, lines in CASES:
            with self.subTest(text=text):
                self.assertEqual(directives_at_file_scope(text), lines)

    def test_tree(self):
        with tempfile.TemporaryDirectory() as d:
            root = pathlib.Path(d)
            (root / "a_test.cpp").write_text("namespace a_test {\nusing namespace calderix;\n}\n")
            (root / "fuzz_target.cpp").write_text("using namespace calderix;\n")  # a program of its own
            self.assertEqual(main(["check", d]), 0)
            (root / "sub").mkdir()
            (root / "sub" / "b_itest.cpp").write_text("using namespace calderix;\n")
            self.assertEqual(main(["check", d]), 1)


if __name__ == "__main__":
    unittest.main()

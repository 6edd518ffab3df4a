#!/usr/bin/env python3
"""The file-scope using-directive check, on small texts of each kind of scope."""
import pathlib
import sys
import tempfile
import unittest

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))
from file_scope_using import directives_at_file_scope, main, own_namespace  # noqa: E402

# The texts are those of foo_test.cpp: its own namespace is foo_test.
CASES = [
    # (text, lines flagged)
    ("using namespace calderix;\n", [1]),
    ("namespace {\nusing namespace calderix;\n}\n", [2]),
    ('extern "C" {\nusing namespace calderix;\n}\n', [2]),
    ("namespace foo_test {\nusing namespace calderix;\n}\n", []),
    ("namespace calderix::ssm::foo_test {\nnamespace {\nusing namespace test;\n}\n}\n", []),
    ("namespace foo_test {\nnamespace {\nusing namespace calderix;\n}\n}\n", []),
    # Namespaces that other files of the batch open too.
    ("namespace calderix::ssm {\nnamespace {\nusing namespace test;\n}\n}\n", [3]),
    ("namespace calderix::ssm::test {\nusing namespace std::chrono_literals;\n}\n", [2]),
    ("namespace calderix {\nnamespace ssm {\nusing namespace test;\n}\n}\n", [3]),
    ("namespace bar_test {\nusing namespace calderix;\n}\n", [2]),
    ("namespace foo_test_support {\nusing namespace calderix;\n}\n", [2]),
    ("namespace foo_test {\n}\nnamespace calderix {\nusing namespace x;\n}\n", [4]),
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
                self.assertEqual(directives_at_file_scope(text, "foo_test"), lines)

    def test_own_namespace(self):
        self.assertEqual(own_namespace("tests/ssm/session_loop_test.cpp"), "session_loop_test")
        self.assertEqual(own_namespace("tests/ssm/ssm_test_support.hpp"), "ssm_test_support")

    def test_tree(self):
        with tempfile.TemporaryDirectory() as d:
            root = pathlib.Path(d)
            (root / "a_test.cpp").write_text("namespace a_test {\nusing namespace calderix;\n}\n")
            (root / "b_test.cpp").write_text("namespace calderix::b_test {\nnamespace {\nusing namespace x;\n}\n}\n")
            (root / "fuzz_target.cpp").write_text("using namespace calderix;\n")  # a program of its own
            self.assertEqual(main(["check", d]), 0)
            (root / "c_itest.cpp").write_text("namespace calderix::ssm {\nnamespace {\nusing namespace x;\n}\n}\n")
            self.assertEqual(main(["check", d]), 1)
            (root / "c_itest.cpp").unlink()
            (root / "sub").mkdir()
            (root / "sub" / "b_itest.cpp").write_text("using namespace calderix;\n")
            self.assertEqual(main(["check", d]), 1)


if __name__ == "__main__":
    unittest.main()

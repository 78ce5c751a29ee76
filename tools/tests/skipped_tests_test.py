#!/usr/bin/env python3
"""tools/skipped-tests on two logs: one where a test passed and one was skipped, one where
no test ran."""
import os
import subprocess
import sys
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))


def summary(log):
    r = subprocess.run([sys.executable, os.path.join(HERE, "..", "skipped-tests"), os.path.join(HERE, log)],
                       capture_output=True, text=True)
    return r.returncode, r.stdout


class SkippedTests(unittest.TestCase):
    def test_names_the_skipped_test_and_its_reason(self):
        status, out = summary("ran.log")
        self.assertEqual(status, 0)
        self.assertEqual(out.splitlines(), ["Skipped tests: 1", "    1  no shared test material", "         a.Skips"])

    def test_a_log_without_tests_is_an_error(self):
        self.assertEqual(summary("none.log"), (1, "No test ran\n"))


if __name__ == "__main__":
    unittest.main()

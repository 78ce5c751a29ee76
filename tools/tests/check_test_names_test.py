#!/usr/bin/env python3
"""tools/check-test-names on stand-in programs: shell scripts that list their tests alike every
time, differently every time, or fail; and on programs that fail or cannot be started."""
import os
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))


def check(*programs):
    r = subprocess.run([sys.executable, os.path.join(HERE, "..", "check-test-names"), *programs],
                       capture_output=True, text=True)
    return r.returncode, r.stdout


class CheckTestNames(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()
        self.addCleanup(self.dir.cleanup)

    def program(self, name, body):
        path = os.path.join(self.dir.name, name)
        with open(path, "w") as f:
            f.write("#!/bin/sh\n" + body + "\n")
        os.chmod(path, 0o755)
        return path

    def test_a_stable_listing_passes(self):
        good = self.program("good", 'printf "Suite.\\n  First\\n  Second\\n"')
        status, out = check(good)
        self.assertEqual(status, 0, out)
        self.assertTrue(out.startswith("0 of 1 test programs "), out)

    def test_a_listing_that_changes_fails(self):
        changing = self.program("changing", 'printf "Suite.\\n  Case/$$\\n"')
        status, out = check(changing)
        self.assertEqual(status, 1)
        self.assertIn("changing:\n  Case/", out)

    def test_a_failed_listing_is_told_with_its_status_and_stderr(self):
        good = self.program("good", 'printf "Suite.\\n  First\\n"')
        failing = self.program("failing", 'echo "cannot open display" >&2; exit 3')
        status, out = check(good, failing)
        self.assertEqual(status, 1)
        self.assertIn("failing:\n  the listing failed: status 3\n  stderr: cannot open display\n", out)
        self.assertNotIn("good:", out)
        self.assertIn("\n1 of 2 test programs ", out)

    def test_a_listing_that_fails_is_a_failure(self):
        cases = [
            ("/bin/false", "false:\n  the listing failed: status 1\n"),
            (self.program("killed", "kill -TERM $$"), "killed:\n  the listing failed: killed by signal 15\n"),
            (os.path.join(self.dir.name, "missing"), "missing:\n  the listing failed: the program cannot be started:"),
        ]
        for program, told in cases:
            with self.subTest(program=os.path.basename(program)):
                status, out = check(program)
                self.assertEqual(status, 1)
                self.assertIn(told, out)

if __name__ == "__main__":
    unittest.main()

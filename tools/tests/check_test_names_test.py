#!/usr/bin/env python3
"""tools/check-test-names on stand-in programs: shell scripts that list their tests alike every
time, differently every time, fail or never end; and on programs that fail or cannot be started."""
import os
import subprocess
import sys
import tempfile
import time
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))


def check(*programs, env=None):
    r = subprocess.run([sys.executable, os.path.join(HERE, "..", "check-test-names"), *programs],
                       capture_output=True, text=True, env=env, timeout=60)
    return r.returncode, r.stdout


def ended(pid):
    """Whether the process pid has ended (gone, or a zombie not yet reaped) within 10 s."""
    for _ in range(100):
        try:
            with open("/proc/%d/stat" % pid) as f:
                if f.read().rsplit(")", 1)[1].split()[0] == "Z":
                    return True
        except FileNotFoundError:
            return True
        time.sleep(0.1)
    return False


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
        # a listing may take 3 s here: the stand-in that never ends sleeps far beyond the test's own
        # time, and so does a program it started, which is ended with it
        started = os.path.join(self.dir.name, "started")
        endless = self.program("endless", "sleep 300 & echo $! > %s; exec sleep 300" % started)
        cases = [
            ("/bin/false", "false:\n  the listing failed: status 1\n"),
            (self.program("killed", "kill -TERM $$"), "killed:\n  the listing failed: killed by signal 15\n"),
            (os.path.join(self.dir.name, "missing"), "missing:\n  the listing failed: the program cannot be started:"),
            (endless, "endless:\n  the listing failed: endless did not end within 3 s and was ended\n"),
        ]
        for program, told in cases:
            with self.subTest(program=os.path.basename(program)):
                status, out = check(program, env=dict(os.environ, QVT_LISTING_TIMEOUT="3"))
                self.assertEqual(status, 1)
                self.assertIn(told, out)
        with open(started) as f:
            self.assertTrue(ended(int(f.read())))


if __name__ == "__main__":
    unittest.main()

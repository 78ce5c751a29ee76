#!/usr/bin/env python3
"""The tests made with add_test run in the tests' own home in the build folder, as those of
qvt_test do (platform/gui/tests/testhome_test.cpp checks theirs).
    test_home_test.py BUILD_DIR"""
import os
import stat
import sys
import unittest

BUILD = os.path.abspath(sys.argv.pop(1)) + os.sep if len(sys.argv) > 1 else None


class TestHome(unittest.TestCase):
    def test_the_users_folders_lie_in_the_build_folder(self):
        self.assertIsNotNone(BUILD, __doc__)
        # a build folder too deep for the pipes' sockets leaves the runtime folder to the system
        runtime = "XDG_RUNTIME_DIR" in os.environ
        for name in ("HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME", "XDG_CACHE_HOME") + (
                ("XDG_RUNTIME_DIR",) if runtime else ()):
            path = os.environ.get(name, "")
            self.assertTrue(path.startswith(BUILD), "%s=%s lies outside %s" % (name, path, BUILD))
            self.assertTrue(os.path.isdir(path), "%s=%s is no folder" % (name, path))
        if not runtime:
            return
        st = os.stat(os.environ["XDG_RUNTIME_DIR"])
        self.assertEqual((st.st_uid, stat.S_IMODE(st.st_mode)), (os.geteuid(), 0o700))


if __name__ == "__main__":
    unittest.main()

"""The lifetime package's own tests: python3 -m lifetime.tests, from
testsupport/."""

import os
import sys
import unittest

SKIPPED = 77  # what CTest counts as a skipped test


def run(suite):
    """Runs the suite and exits: 0 when every test passed, 1 when one failed,
    77 when one was skipped for want of a tool, so that a run that checked
    less than it says is never counted as passed (1 instead where the
    environment variable LIFETIME_REQUIRED is set)."""
    result = unittest.TextTestRunner(verbosity=1).run(suite)
    if not result.wasSuccessful():
        sys.exit(1)
    if result.skipped:
        for test, reason in result.skipped:
            print(f"skipped: {test.id()}: {reason}")
        sys.exit(1 if os.environ.get("LIFETIME_REQUIRED") else SKIPPED)
    sys.exit(0)

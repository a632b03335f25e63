"""python3 -m lifetime.tests, from testsupport/: every test of the package."""

import os
import unittest

from . import run

HERE = os.path.dirname(os.path.abspath(__file__))
run(unittest.defaultTestLoader.discover(HERE, top_level_dir=os.path.dirname(os.path.dirname(HERE))))

#!/usr/bin/env python3
"""Fails when the English catalogue file or the generated accessors are out of date."""

import pathlib
import subprocess
import sys

HERE = pathlib.Path(__file__).resolve().parent
failed = 0
for script in ("extract_english.py", "gen_accessors.py"):
    failed |= subprocess.run([sys.executable, str(HERE / script), "--check"]).returncode
sys.exit(1 if failed else 0)

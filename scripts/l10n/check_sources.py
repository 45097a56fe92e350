#!/usr/bin/env python3
"""Fails when the English catalogue file, the generated accessors or the fixed argument messages
differ from the sources they follow."""

import pathlib
import subprocess
import sys

HERE = pathlib.Path(__file__).resolve().parent
failed = 0
for script, args in (("extract_english.py", ["--check"]), ("gen_accessors.py", ["--check"]), ("check_fixed_messages.py", [])):
    failed |= subprocess.run([sys.executable, str(HERE / script), *args]).returncode
sys.exit(1 if failed else 0)

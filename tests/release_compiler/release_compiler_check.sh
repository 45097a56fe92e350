#!/usr/bin/env bash
# Compiles the given sources with the release compiler at -O2 and runs the program.
#   release_compiler_check.sh <compiler> <output> <source>... -- <compiler and linker arguments>
set -euo pipefail
compiler=$1
output=$2
shift 2
sources=()
while [ $# -gt 0 ] && [ "$1" != "--" ]; do
  sources+=("$1")
  shift
done
shift
"$compiler" -std=c++20 -O2 -fPIC -DQT_NO_DEBUG "${sources[@]}" "$@" -o "$output"
"$output"

#!/usr/bin/env bash
# Fails when a C++ source differs from the repository's .clang-format style. All tracked sources are
# checked (well under a second in parallel), which covers the changed ones on any base.
# `scripts/check-format.sh --fix` rewrites them in place instead.
set -euo pipefail
cd "$(dirname "$0")/.."
if ! command -v clang-format >/dev/null 2>&1; then
  echo "clang-format is not installed" >&2
  exit 1
fi
if [ "${1:-}" = "--fix" ]; then
  git ls-files -z '*.cpp' '*.h' | xargs -0 -P "$(nproc)" -n 20 clang-format -i
  exit 0
fi
if ! out=$(git ls-files -z '*.cpp' '*.h' | xargs -0 -P "$(nproc)" -n 20 clang-format --dry-run -Werror 2>&1); then
  echo "$out" | grep -E '^[^ ].*error:' | cut -d: -f1 | sort -u | sed 's/^/not formatted: /' >&2
  echo "Run scripts/check-format.sh --fix" >&2
  exit 1
fi

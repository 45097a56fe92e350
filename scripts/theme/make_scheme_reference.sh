#!/usr/bin/env bash
# Regenerates tests/fixtures/theme/scheme_reference.json from the published colour utilities (npm).
# Run by hand when the reference set changes; CI only reads the committed file.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
out="$here/../../tests/fixtures/theme/scheme_reference.json"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cp "$here/make_scheme_reference.mjs" "$work/"
cd "$work"
echo '{"type": "module", "private": true}' >package.json
npm install --silent --no-audit --no-fund @material/material-color-utilities@0.3.0 >/dev/null
node make_scheme_reference.mjs >"$out"
echo "wrote $out"

#!/usr/bin/env bash
# Makes a screen module from cmake/screen_template:
#   scripts/new-screen.sh <Feature> <label> [<label> ...]
#   scripts/new-screen.sh Dashboard dashboard
# creates src/ui/<feature>/ (CMakeLists.txt with its pages, one <Label>View.qml per page),
# src/ui/app/<feature>/<feature>_facade.h/.cpp (`App.<feature>`), and tests/screens/<feature>/ with a
# first QtQuickTest case and a screenshot case. Nothing else needs editing: the build finds all three.
set -euo pipefail
cd "$(dirname "$0")/.."
if [ $# -lt 2 ]; then
  echo "usage: $0 <Feature> <label> [<label> ...]" >&2
  exit 2
fi
feature=$1
shift
folder=$(echo "$feature" | sed -E 's/([a-z0-9])([A-Z])/\1_\2/g' | tr 'A-Z' 'a-z')
property=$(echo "$folder" | sed -E 's/_([a-z])/\U\1/g')
template=cmake/screen_template
for dir in "src/ui/$folder" "src/ui/app/$folder" "tests/screens/$folder"; do
  if [ -e "$dir" ]; then
    echo "$dir exists already" >&2
    exit 1
  fi
done
mkdir -p "src/ui/$folder" "src/ui/app/$folder" "tests/screens/$folder"
pages=""
for label in "$@"; do
  view="$(echo "${label:0:1}" | tr 'a-z' 'A-Z')${label:1}View.qml"
  pages="$pages $label=$view"
  sed -e "s/@LABEL@/$label/g" -e "s/@FEATURE@/$feature/g" "$template/View.qml.in" > "src/ui/$folder/$view"
  sed -e "s/@LABEL@/$label/g" -e "s/@FEATURE@/$feature/g" "$template/shot.qml.in" > "tests/screens/$folder/shot_$label.qml"
done
first=$1
sed -e "s/@FEATURE@/$feature/g" -e "s/@PAGES@/${pages# }/g" "$template/CMakeLists.txt.in" > "src/ui/$folder/CMakeLists.txt"
sed -e "s/@LABEL@/$first/g" -e "s/@FEATURE@/$feature/g" "$template/tst.qml.in" > "tests/screens/$folder/tst_$folder.qml"
for ext in h cpp; do
  sed -e "s/@FEATURE@/$feature/g" -e "s/@FOLDER@/$folder/g" -e "s/@PROPERTY@/$property/g" \
    "$template/facade.$ext.in" > "src/ui/app/$folder/${folder}_facade.$ext"
done
echo "made src/ui/$folder, src/ui/app/$folder (App.$property), tests/screens/$folder"

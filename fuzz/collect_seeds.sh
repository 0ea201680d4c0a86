#!/usr/bin/env bash
# Writes the MIDI files that the golden tests build into fuzz/corpus/conversion/.
#   fuzz/collect_seeds.sh BUILD_DIR     (a build with the tests, such as build)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
TMPDIR=$work STAVIX_KEEP_TEMP=1 "$build/tests/stavix_e2e_tests" --gtest_filter='Conversions/Golden.*' > /dev/null || true
mkdir -p fuzz/corpus/conversion
find "$work" -name '*.mid' | while read -r f; do cp "$f" "fuzz/corpus/conversion/golden-$(basename "$f")"; done

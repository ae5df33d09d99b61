#!/usr/bin/env bash
# Every make target that builds runs tools/install-deps.sh before CMake, in
# a fresh checkout and in one already configured (a package removed after
# the first configure is brought back), as `make -n` shows.
#   make_targets_test.sh SOURCE_DIR
set -uo pipefail
source_dir=$1
command -v make > /dev/null || { echo "make is not installed: not checked"; exit 77; }
work=$(mktemp -d "${TMPDIR:-/tmp}/natal-make.XXXXXX")
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

for tree in fresh configured; do
  mkdir -p "$work/$tree"
  if [[ $tree == configured ]]; then
    mkdir -p "$work/$tree/build" && : > "$work/$tree/build/build.ninja"
  fi
  for target in all test install demo demo-telnet asan deb dist; do
    plan=$(make -n -C "$work/$tree" -f "$source_dir/Makefile" "$target" 2>&1) ||
      { fail "make -n $target ($tree): $plan"; continue; }
    first_deps=$(grep -n -m1 '^tools/install-deps.sh$' <<< "$plan" | cut -d: -f1)
    first_cmake=$(grep -n -m1 '^cmake ' <<< "$plan" | cut -d: -f1)
    if [[ -z $first_deps ]]; then
      fail "make $target ($tree) does not run tools/install-deps.sh: $plan"
    elif [[ -n $first_cmake ]] && ((first_cmake < first_deps)); then
      fail "make $target ($tree) runs CMake before tools/install-deps.sh: $plan"
    fi
    (($(grep -c '^tools/install-deps.sh$' <<< "$plan") <= 1)) ||
      fail "make $target ($tree) runs tools/install-deps.sh more than once: $plan"
  done
done
((failures == 0)) || exit 1
echo "every building target runs tools/install-deps.sh first"

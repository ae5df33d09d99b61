#!/usr/bin/env bash
# Stages `cmake --install` into a temporary DESTDIR and checks what a package
# would ship: the programs, natal-host and its page when it is built, the
# manual pages, that man renders each page without a warning, and that the
# files of a program with --dir are said to be in the door directory.
#   install_test.sh BUILD_DIR HOST_BUILT(0|1)
set -uo pipefail
build=$1
host_built=${2:-0}
stage=$(mktemp -d "${TMPDIR:-/tmp}/natal-install.XXXXXX")
trap 'rm -rf "$stage"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

if ! DESTDIR="$stage" cmake --install "$build" --prefix /usr/local > "$stage.log" 2>&1; then
  cat "$stage.log"; rm -f "$stage.log"
  echo "FAIL: cmake --install failed"; exit 1
fi
rm -f "$stage.log"

root=$stage/usr/local
programs=(Natal-K Natal-E)
[[ $host_built == 1 ]] && programs+=(natal-host)
for program in "${programs[@]}"; do
  [[ -f $root/bin/$program && -x $root/bin/$program ]] || fail "bin/$program missing or not executable"
done
# Staging must not leak outside DESTDIR: nothing but usr/ at its top.
extra=$(find "$stage" -mindepth 1 -maxdepth 1 ! -name usr)
[[ -z $extra ]] || fail "files outside the prefix: $extra"

pages=(Natal-K Natal-E)
[[ $host_built == 1 ]] && pages+=(natal-host)
for page in "${pages[@]}"; do
  [[ -f $root/share/man/man1/$page.1 ]] || fail "share/man/man1/$page.1 missing"
done
if ! command -v man > /dev/null; then
  if ((failures == 0)); then echo "man is not installed: rendering not checked"; exit 77; fi
  exit 1
fi
for page in "${pages[@]}"; do
  file=$root/share/man/man1/$page.1
  [[ -f $file ]] || continue
  warnings=$(MANWIDTH=80 man -l "$file" 2>&1 > /dev/null)
  [[ -z $warnings ]] || fail "man -l $page.1 warns: $warnings"
  text=$(MANWIDTH=80 man -l "$file" 2> /dev/null)
  for section in NAME SYNOPSIS DESCRIPTION ENVIRONMENT FILES "EXIT STATUS" EXAMPLES; do
    grep -q "^$section\$" <<< "$text" || fail "$page.1 has no $section section"
  done
  grep -q "^       $page - " <<< "$text" || fail "$page.1 NAME line does not name $page"
  # A program with --dir keeps its files in the door directory, which FILES
  # must name as DESCRIPTION does (one long line per paragraph: no breaks).
  if grep -q -- "--dir DIR" <<< "$text"; then
    files=$(MANWIDTH=1000 man -l "$file" 2> /dev/null | sed -n '/^FILES$/,/^[A-Z]/p' | tr -s ' \n' '  ')
    grep -q "In the current directory" <<< "$files" &&
      fail "$page.1 FILES says the current directory, not the door directory"
    for name in Natal-K.Cfg Natal-K.Dat Natal-K.Log; do
      grep -q " $name In " <<< "$files" || continue  # not one of this page's files
      grep -q " $name In the door directory (--dir DIR, else the current directory)" <<< "$files" ||
        fail "$page.1 FILES does not say that $name is in the door directory"
    done
  fi
done
((failures == 0)) || exit 1
echo "installed: ${programs[*]} and the pages ${pages[*]}"

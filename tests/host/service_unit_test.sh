#!/usr/bin/env bash
# The systemd unit as `cmake --install --prefix /opt/natal` writes it: its
# ExecStart names the installed natal-host, `systemd-analyze verify` finds
# nothing to say (with the manual pages it names where man finds them), and
# `systemd-analyze security` rates its sandbox 4.0 or better ("OK").
# Skipped (77) without systemd-analyze.
#   service_unit_test.sh SOURCE_DIR BUILD_DIR
set -uo pipefail
source=$1
build=$2
command -v systemd-analyze > /dev/null || { echo "no systemd-analyze here"; exit 77; }
work=$(mktemp -d "${TMPDIR:-/tmp}/natal-unit.XXXXXX")
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

prefix=/opt/natal
if ! DESTDIR="$work/stage" cmake --install "$build" --prefix "$prefix" > "$work/install.log" 2>&1; then
  cat "$work/install.log"; echo "FAIL: cmake --install failed"; exit 1
fi
unit=$work/stage$prefix/lib/systemd/system/natal-host.service
[[ -f $unit ]] || { echo "FAIL: no lib/systemd/system/natal-host.service under the prefix"; exit 1; }
grep -q "^ExecStart=$prefix/bin/natal-host " "$unit" ||
  fail "ExecStart does not name $prefix/bin/natal-host: $(grep '^ExecStart=' "$unit")"
grep -q '@[a-z_]*@' "$unit" && fail "a placeholder is left: $(grep -n '@[a-z_]*@' "$unit")"

# verify wants the program where ExecStart says; the staged one stands in.
mkdir -p "$work/verify" "$work/man/man1"
cp "$source/man/natal-host.1" "$source/man/Natal-K.1" "$work/man/man1/"
sed "s|^ExecStart=$prefix/bin/|ExecStart=$work/stage$prefix/bin/|" "$unit" > "$work/verify/natal-host.service"
if ! out=$(cd "$work/verify" && MANPATH="$work/man" systemd-analyze verify ./natal-host.service 2>&1) ||
  [[ -n $out ]]; then
  fail "systemd-analyze verify says: $out"
fi

rating=$(systemd-analyze security --offline=true --threshold=40 "$unit" 2>&1)
status=$?
echo "${rating##*$'\n'}"
((status == 0)) || fail "the sandbox rates worse than 4.0: $rating"
# The board is the one writable path, and it is the one --board names.
board=$(sed -n 's|^ExecStart=.* --board \([^ ]*\).*|\1|p' "$unit")
grep -qx "ReadWritePaths=$board" "$unit" || fail "ReadWritePaths is not the board $board"

((failures == 0)) || exit 1
echo "ok"

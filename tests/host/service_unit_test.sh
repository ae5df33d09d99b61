#!/usr/bin/env bash
# tools/natal-host.service as systemd reads it: `systemd-analyze verify` on
# the unit with its ExecStart pointed at the built natal-host and the manual
# pages it names where man finds them. Skipped (77) without systemd-analyze.
#   service_unit_test.sh SOURCE_DIR BUILD_DIR
set -uo pipefail
source=$1
build=$2
command -v systemd-analyze > /dev/null || { echo "no systemd-analyze here"; exit 77; }
work=$(mktemp -d "${TMPDIR:-/tmp}/natal-unit.XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/man/man1"
cp "$source/man/natal-host.1" "$source/man/Natal-K.1" "$work/man/man1/"
sed "s|^ExecStart=/usr/local/bin/natal-host |ExecStart=$build/natal-host |" \
  "$source/tools/natal-host.service" > "$work/natal-host.service"
grep -q "^ExecStart=$build/natal-host " "$work/natal-host.service" ||
  { echo "FAIL: no ExecStart=/usr/local/bin/natal-host line"; exit 1; }
if ! out=$(cd "$work" && MANPATH="$work/man" systemd-analyze verify ./natal-host.service 2>&1) ||
  [[ -n $out ]]; then
  echo "FAIL: systemd-analyze verify says:"; echo "$out"; exit 1
fi
echo "ok"

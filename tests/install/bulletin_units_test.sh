#!/usr/bin/env bash
# tools/natal-bulletin.service and .timer as systemd reads them:
# `systemd-analyze verify` on both with ExecStart pointed at the built
# Natal-K and the manual page where man finds it, and the timer's time
# just after midnight. Skipped (77) without systemd-analyze.
#   bulletin_units_test.sh SOURCE_DIR BUILD_DIR
set -uo pipefail
source=$1
build=$2
command -v systemd-analyze > /dev/null || { echo "no systemd-analyze here"; exit 77; }
work=$(mktemp -d "${TMPDIR:-/tmp}/natal-bulletin-unit.XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/man/man1"
cp "$source/man/Natal-K.1" "$work/man/man1/"
sed "s|^ExecStart=/usr/local/bin/Natal-K |ExecStart=$build/Natal-K |" \
  "$source/tools/natal-bulletin.service" > "$work/natal-bulletin.service"
cp "$source/tools/natal-bulletin.timer" "$work/"
grep -q "^ExecStart=$build/Natal-K .*--bulletin " "$work/natal-bulletin.service" ||
  { echo "FAIL: no ExecStart=/usr/local/bin/Natal-K ... --bulletin line"; exit 1; }
if ! out=$(cd "$work" && MANPATH="$work/man" \
  systemd-analyze verify ./natal-bulletin.timer ./natal-bulletin.service 2>&1) || [[ -n $out ]]; then
  echo "FAIL: systemd-analyze verify says:"; echo "$out"; exit 1
fi
when=$(sed -n 's/^OnCalendar=//p' "$work/natal-bulletin.timer")
normalized=$(systemd-analyze calendar "$when" | sed -n 's/^ *Normalized form: //p')
[[ $normalized == "*-*-* 00:00:30" ]] || { echo "FAIL: OnCalendar is $normalized"; exit 1; }
grep -qx "Persistent=true" "$work/natal-bulletin.timer" || { echo "FAIL: not Persistent=true"; exit 1; }
echo "ok"

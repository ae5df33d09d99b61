#!/usr/bin/env bash
# natal-bulletin.service and .timer as `cmake --install --prefix /opt/natal`
# writes them, as systemd reads them: the service's ExecStart names the
# installed Natal-K, `systemd-analyze verify` on both (ExecStart pointed at
# the staged program, the manual page where man finds it) says nothing, and
# the timer's time is just after midnight. Skipped (77) without
# systemd-analyze.
#   bulletin_units_test.sh SOURCE_DIR BUILD_DIR
set -uo pipefail
source=$1
build=$2
command -v systemd-analyze > /dev/null || { echo "no systemd-analyze here"; exit 77; }
work=$(mktemp -d "${TMPDIR:-/tmp}/natal-bulletin-unit.XXXXXX")
trap 'rm -rf "$work"' EXIT
prefix=/opt/natal
if ! DESTDIR="$work/stage" cmake --install "$build" --prefix "$prefix" > "$work/install.log" 2>&1; then
  cat "$work/install.log"; echo "FAIL: cmake --install failed"; exit 1
fi
units=$work/stage$prefix/lib/systemd/system
for unit in natal-bulletin.service natal-bulletin.timer; do
  [[ -f $units/$unit ]] || { echo "FAIL: no lib/systemd/system/$unit under the prefix"; exit 1; }
done
grep -q "^ExecStart=$prefix/bin/Natal-K .*--bulletin " "$units/natal-bulletin.service" ||
  { echo "FAIL: no ExecStart=$prefix/bin/Natal-K ... --bulletin line"; exit 1; }
mkdir -p "$work/man/man1"
cp "$source/man/Natal-K.1" "$work/man/man1/"
sed "s|^ExecStart=$prefix/bin/|ExecStart=$work/stage$prefix/bin/|" \
  "$units/natal-bulletin.service" > "$work/natal-bulletin.service"
cp "$units/natal-bulletin.timer" "$work/"
if ! out=$(cd "$work" && MANPATH="$work/man" \
  systemd-analyze verify ./natal-bulletin.timer ./natal-bulletin.service 2>&1) || [[ -n $out ]]; then
  echo "FAIL: systemd-analyze verify says:"; echo "$out"; exit 1
fi
when=$(sed -n 's/^OnCalendar=//p' "$work/natal-bulletin.timer")
normalized=$(systemd-analyze calendar "$when" | sed -n 's/^ *Normalized form: //p')
[[ $normalized == "*-*-* 00:00:30" ]] || { echo "FAIL: OnCalendar is $normalized"; exit 1; }
grep -qx "Persistent=true" "$work/natal-bulletin.timer" || { echo "FAIL: not Persistent=true"; exit 1; }
echo "ok"

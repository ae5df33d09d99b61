#!/usr/bin/env bash
# natal-host on a copy of the bundled sample board: call it with
# `telnet 127.0.0.1 2323` (several callers at once are welcome), stop it
# with Ctrl-C. The repository's sample board is never touched.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${NATAL_BUILD_DIR:-$top/build}" && pwd)
listen=${NATAL_LISTEN:-127.0.0.1:2323}
work=$(mktemp -d "${TMPDIR:-/tmp}/natal-telnet.XXXXXX")
trap 'rm -rf "$work"' EXIT
cp -r "$top/samples/board/." "$work/"
echo "Sample board copied to $work."
echo "Connect with:  telnet ${listen%:*} ${listen##*:}"
echo "(answer the name questions; a new name is asked for a birth date by the door)."
echo "Each call's door output is kept in $work/nodes/<n>/door.out. Ctrl-C stops the host."
echo
status=0
"$build/natal-host" --listen "$listen" --board "$work" "$@" || status=$?
exit "$status"

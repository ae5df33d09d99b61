#!/usr/bin/env bash
# One door run on a copy of the bundled sample board: a local caller who is
# already on file, and a user whose birthday is today.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/natal-demo.XXXXXX")
trap 'rm -rf "$work"' EXIT
cp -r "$top/samples/board/." "$work/"
python3 "$top/tools/sample_board.py" "$work" --birthday-today "Mary Smith" 80

echo "Sample board copied to $work; Natal-K runs in $work/door for a local caller."
status=0
(cd "$work/door" && NATAL_DRIVE_Q="$work/qbbs" "$top/build/Natal-K") || status=$?
echo
echo "Natal-K ended with exit code $status."
echo "SYSTEM.LOG now holds:"
tr -d '\r' < "$work/qbbs/SYSTEM.LOG" | sed 's/^/  /'

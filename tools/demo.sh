#!/usr/bin/env bash
# One door run on a copy of the bundled sample board: a local caller (COM0)
# who is already on file, and a user whose birthday is today. Prints what the
# door showed, its exit code and the line it added to SYSTEM.LOG. The repo's
# sample board is never touched.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${NATAL_BUILD_DIR:-$top/build}" && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/natal-demo.XXXXXX")
trap 'rm -rf "$work"' EXIT
cp -r "$top/samples/board/." "$work/"
python3 "$top/tools/sample_board.py" "$work" --birthday-today "Mary Smith" 80

log="$work/qbbs/SYSTEM.LOG"
lines_before=$(wc -l < "$log")
echo "Sample board copied to $work; Natal-K runs in $work/door for a local caller"
echo "(John Doe, on COM0), with Mary Smith's birthday (born 1980) written for today."
echo
# Standard output is a file, so the door writes its local copy as a plain
# UTF-8 stream (the status bar lives only in its screen model then);
# no keyboard: nothing needs answering for a caller already on file.
status=0
(cd "$work/door" && NATAL_DRIVE_Q="$work/qbbs" "$build/Natal-K" > "$work/output.txt" \
  < /dev/null) || status=$?
echo "----- what the door showed (the pause in it is the door's 5.6 s) -----"
cat "$work/output.txt"
echo "----------------------------------------------------------------------"
echo "Natal-K ended with exit code $status."
echo "New line in SYSTEM.LOG:"
tail -n +"$((lines_before + 1))" "$log" | tr -d '\r' | sed 's/^/  /'
exit "$status"

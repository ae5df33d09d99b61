#!/usr/bin/env bash
# Measures the door and the editor once and writes bench/REPORT.md:
#   (a) CPU of one whole door run for a local caller at 10^3 and 10^5
#       records in Natal-K.Dat, beside `cat` of the same file;
#   (b) CPU while a remote caller is waited on (bench/idle_cpu.sh when
#       present, else a silent caller on a socketpair for 30 s);
#   (c) peak memory (max RSS) of a door run and of Natal-E on 10^5 records;
#   and the Google Benchmark of the data file when it is built.
# A door run sleeps 5.9 s (the pause and the goodbye), so CPU is the figure,
# not wall time. Usage: bench/run.sh   (NATAL_BUILD_DIR picks the build)
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${NATAL_BUILD_DIR:-$top/build}
report=$top/bench/REPORT.md
helper=$top/bench/bench_board.py
runs=${NATAL_BENCH_RUNS:-3}
idle_seconds=${NATAL_BENCH_IDLE_SECONDS:-30}

[[ -f $build/build.ninja ]] || cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$build" --target Natal-K Natal-E
have_gbench=0
if cmake --build "$build" --target birthday_file_bench > /dev/null 2>&1; then have_gbench=1; fi

work=$(mktemp -d "${TMPDIR:-/tmp}/natal-bench.XXXXXX")
tmux_socket=natal-bench-$$
cleanup() {
  tmux -L "$tmux_socket" kill-server 2> /dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# Median of the numbers on standard input.
median() { sort -g | awk '{v[NR] = $1} END {print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2}'; }
ms() { awk -v s="$1" 'BEGIN {printf "%.2f", s * 1000}'; }

declare -A door_cpu door_runs cat_cpu
for records in 1000 100000; do
  board=$work/board-$records
  python3 "$helper" board "$board" "$records"
  : > "$work/door-$records" && : > "$work/cat-$records"
  for ((i = 0; i < runs; ++i)); do
    read -r user sys _ wall status < <(NATAL_DRIVE_Q=$board/qbbs python3 "$helper" cpu "$board/door" "$build/Natal-K")
    [[ $status == 0 ]] || { echo "door run ended with $status" >&2; exit 1; }
    echo "$user $sys" >> "$work/door-$records"
    read -r user sys _ _ _ < <(python3 "$helper" cpu "$board/door" cat Natal-K.Dat)
    echo "$user $sys" >> "$work/cat-$records"
  done
  door_cpu[$records]=$(awk '{print $1 + $2}' "$work/door-$records" | median)
  door_runs[$records]=$(awk '{printf "%s%.2f", (NR > 1 ? ", " : ""), 1000 * ($1 + $2)}' "$work/door-$records")
  cat_cpu[$records]=$(awk '{print $1 + $2}' "$work/cat-$records" | median)
done

# Peak memory: GNU time's %M (the wrapper's own fork would count Python's).
board=$work/board-100000
(cd "$board/door" && NATAL_DRIVE_Q=$board/qbbs /usr/bin/time -f %M -o "$work/door-rss" \
  "$build/Natal-K" < /dev/null > /dev/null)
door_rss=$(tail -n 1 "$work/door-rss")

editor_rss="not measured (tmux missing)"
if command -v tmux > /dev/null; then
  tmux -L "$tmux_socket" -f /dev/null new-session -d -x 80 -y 25 -c "$board/door" \
    "/usr/bin/time -f '%M %x' -o '$work/editor-rss' '$build/Natal-E'; sleep 30"
  sleep 1.5
  tmux -L "$tmux_socket" send-keys Q
  for ((i = 0; i < 50; ++i)); do
    [[ -s $work/editor-rss ]] && break
    sleep 0.1
  done
  editor_rss="not measured (Natal-E did not end on Q)"
  if [[ -s $work/editor-rss ]]; then
    read -r rss status < <(tail -n 1 "$work/editor-rss")
    [[ $status == 0 ]] && editor_rss=$rss || editor_rss="not measured (Natal-E ended with $status)"
  fi
fi

if [[ -x $top/bench/idle_cpu.sh ]]; then
  idle_source="bench/idle_cpu.sh"
  idle_text=$(NATAL_BUILD_DIR=$build "$top/bench/idle_cpu.sh" 2>&1)
else
  idle_source="bench/bench_board.py idle"
  read -r idle_cpu idle_wall < <(python3 "$helper" idle "$build/Natal-K" "$work/idle" "$idle_seconds")
  idle_percent=$(awk -v c="$idle_cpu" -v w="$idle_wall" 'BEGIN {printf "%.3f", 100 * c / w}')
  idle_text="CPU $(ms "$idle_cpu") ms in $(printf '%.1f' "$idle_wall") s of wall time: ${idle_percent}% of one core (goal: under 1%)"
fi

gbench_text="not built (configure with -DNATAL_BENCH=ON and install libbenchmark-dev)"
if ((have_gbench)); then
  gbench_text=$("$build/bench/birthday_file_bench" --benchmark_min_time=0.2 2>&1)
fi

cpu_model=$(awk -F': ' '/^model name/ {print $2; exit}' /proc/cpuinfo)
{
  echo "# Benchmark report"
  echo
  echo "Written by \`make bench\` (bench/run.sh); run it again to reproduce."
  echo
  echo "- date: $(date -u '+%Y-%m-%d %H:%M UTC')"
  echo "- machine: ${cpu_model:-unknown}, $(uname -srm)"
  echo "- nproc: $(nproc)"
  echo "- build: $(grep -m1 '^CMAKE_BUILD_TYPE' "$build/CMakeCache.txt" | cut -d= -f2), commit $(git -C "$top" rev-parse --short HEAD)"
  echo
  echo "## (a) CPU of one door run"
  echo
  echo "A whole \`Natal-K\` door run for a local caller (John Doe, COM0) who is the"
  echo "last record of Natal-K.Dat, so the lookup and the birthday scan each read"
  echo "the whole file; nobody has a birthday today. user+sys from getrusage of"
  echo "the one child, median of $runs runs (user and sys summed: the kernel"
  echo "splits the two by sampling, which at these sizes says little)."
  echo "A run lasts 5.9 s of wall time (its pauses), which says nothing about its"
  echo "cost."
  echo
  echo "| records in Natal-K.Dat | file size | door CPU (median) | door CPU, each run | \`cat\` of the file |"
  echo "|---:|---:|---:|---:|---:|"
  for records in 1000 100000; do
    size=$(stat -c %s "$work/board-$records/door/Natal-K.Dat")
    echo "| $records | $size B | $(ms "${door_cpu[$records]}") ms | ${door_runs[$records]} ms | $(ms "${cat_cpu[$records]}") ms |"
  done
  echo
  echo "## (b) CPU while a remote caller is waited on"
  echo
  echo "A remote caller on COM1 as NATAL_COM1=fd:N (one end of a socketpair) who"
  echo "reads everything and answers nothing at the birth date question; the run"
  echo "is ended by SIGTERM (lost carrier) after ${idle_seconds} s. Source: $idle_source."
  echo
  echo '```'
  echo "$idle_text"
  echo '```'
  echo
  echo "## (c) Peak memory"
  echo
  echo "| program | case | max RSS |"
  echo "|---|---|---:|"
  echo "| Natal-K | door run, 100000 records | $door_rss kB |"
  echo "| Natal-E | started on 100000 records in tmux (80x25), quit with Q | $editor_rss kB |"
  echo
  echo "## Google Benchmark of the data file (bench/birthday_file_bench)"
  echo
  echo '```'
  echo "$gbench_text"
  echo '```'
} > "$report"
echo "wrote $report"

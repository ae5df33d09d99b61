#!/usr/bin/env bash
# `make bench`: measures the built programs once and writes bench/REPORT.md.
#   - whole door runs against bench/mini_door (a C program of the same
#     file work and screen bytes), run after the door in every round; runs
#     at 1, 10^3, 10^5 and 10^6 records, local and remote caller, beside
#     `cat` of the file and `/bin/true` measured in the same run; the growth
#     table (10^3 to 10^7 records x 0 to 10 000 born today, local and
#     telnet:N); bytes of Natal-K.Dat read and system calls per run
#     (strace); natal-host's login-to-first-byte time (bench/measure.py).
#     The data files are written once a day into build/bench-data
#     (NATAL_BENCH_DATA picks another place) and reused;
#   - the door's CPU while it waits on a silent remote caller
#     (bench/idle_cpu.sh);
#   - Natal-E's peak memory on 10^5 records (tmux);
#   - the Google Benchmark of the data file, when it is built;
#   - `Natal-K --bulletin` beside the door's own scan of the same 10^7
#     records (bench/bulletin.py).
# Non-interactive; about four minutes (a minute more on the day's first run,
# which writes the data files, 1.6 GB of them at 10^7 records). NATAL_BUILD_DIR picks the build (the
# dev preset's by default, built here first); NATAL_BENCH_RUNS the timed
# runs per case (11: the remote-to-local ratios are medians of short runs,
# and five of them leave the ratio to chance); NATAL_BENCH_IDLE_SECONDS the idle wait (20).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${NATAL_BUILD_DIR:-$top/build}
report=$top/bench/REPORT.md
runs=${NATAL_BENCH_RUNS:-11}
idle_seconds=${NATAL_BENCH_IDLE_SECONDS:-20}
started=$(date +%s)

for tool in strace /usr/bin/time tmux python3; do
  command -v "$tool" > /dev/null || { "$top/tools/install-deps.sh"; break; }
done
[[ -f $build/build.ninja ]] || cmake --preset dev -S "$top" > /dev/null
cmake --build "$build" --target Natal-K Natal-E natal-host minimal_scan mini_door
have_gbench=0
if cmake --build "$build" --target birthday_file_bench > /dev/null 2>&1; then have_gbench=1; fi

work=$(mktemp -d "${TMPDIR:-/tmp}/natal-bench.XXXXXX")
tmux_socket=natal-bench-$$
cleanup() {
  tmux -L "$tmux_socket" kill-server 2> /dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

load_before=$(cut -d' ' -f1-3 /proc/loadavg)
measured=$(python3 "$top/bench/measure.py" "$build" "$runs")
idle_text=$(NATAL_BUILD_DIR=$build "$top/bench/idle_cpu.sh" "$idle_seconds" 2>&1)
bulletin_text=$(python3 "$top/bench/bulletin.py" "$build" "$runs")

# Natal-E's peak memory: GNU time's %M, started in tmux on 10^5 records.
python3 - "$top" "$work/editor" << 'PY'
import os, sys
sys.path.insert(0, os.path.join(sys.argv[1], "tools"))
import sample_board
sample_board.lay_out(sys.argv[2])
with open(os.path.join(sys.argv[2], "door", "Natal-K.Dat"), "wb") as f:
    f.write(b"".join(sample_board.birthday_record("User %06d" % i, 1 + i % 28, 1 + i % 12, i % 100)
                     for i in range(100000)))
PY
editor_rss="not measured (Natal-E did not end on Q)"
tmux -L "$tmux_socket" -f /dev/null new-session -d -x 80 -y 25 -c "$work/editor/door" \
  "/usr/bin/time -f '%M %x' -o '$work/editor-rss' '$build/Natal-E'; sleep 30"
sleep 1.5
tmux -L "$tmux_socket" send-keys Q
for ((i = 0; i < 50; ++i)); do
  [[ -s $work/editor-rss ]] && break
  sleep 0.1
done
if [[ -s $work/editor-rss ]]; then
  read -r rss status < <(tail -n 1 "$work/editor-rss")
  [[ $status == 0 ]] && editor_rss="$rss kB" || editor_rss="not measured (Natal-E ended with $status)"
fi

gbench_text="not built (configure with -DNATAL_BENCH=ON and install libbenchmark-dev)"
if ((have_gbench)); then
  gbench_text=$("$build/bench/birthday_file_bench" --benchmark_min_time=0.1 2>&1)
fi
load_after=$(cut -d' ' -f1-3 /proc/loadavg)

cpu_model=$(awk -F': ' '/^model name/ {print $2; exit}' /proc/cpuinfo)
commit=$(git -C "$top" rev-parse --short HEAD)
git -C "$top" diff --quiet HEAD -- . ':!bench/REPORT.md' 2> /dev/null || commit="$commit (with uncommitted changes)"
{
  echo "# Benchmark report"
  echo
  echo "Written by \`make bench\` (bench/run.sh), which took $(($(date +%s) - started)) s; run it"
  echo "again to reproduce. The machine may be busy with other work: take the"
  echo "figures as rough, and the ratios against the anchors measured in the same"
  echo "run as what counts."
  echo
  echo "- commit measured: $commit"
  echo "- date: $(date -u '+%Y-%m-%d %H:%M UTC')"
  echo "- machine: ${cpu_model:-unknown}, $(uname -srm), $(nproc) cores"
  echo "- load average (1, 5, 15 min) before and after: $load_before; $load_after"
  echo "- build: $(grep -m1 '^CMAKE_BUILD_TYPE' "$build/CMakeCache.txt" | cut -d= -f2), $(file -b "$build/Natal-K" | grep -o 'static-pie linked\|dynamically linked\|statically linked' || echo 'linking unknown')"
  echo
  echo "$measured"
  echo
  echo "$bulletin_text"
  echo
  echo "## CPU while a remote caller is waited on"
  echo
  echo "bench/idle_cpu.sh: a remote caller (COM1 as fd:N on a socketpair) who"
  echo "answers nothing at the birth date question, the local console a pty."
  echo "The first line is the door's CPU during ${idle_seconds} s of the wait only"
  echo "(/proc/PID/schedstat before and after), the second the whole run's, from"
  echo "its start to the hang-up that ends it."
  echo
  echo '```'
  echo "$idle_text"
  echo '```'
  echo
  echo "## Natal-E's peak memory"
  echo
  echo "Started in tmux (80x25) on 100000 records, quit with Q; GNU time's max RSS: $editor_rss."
  echo
  echo "## Google Benchmark of the data file (bench/birthday_file_bench)"
  echo
  echo "In-process, the file in the page cache: BM_DoorPass is the door's one pass"
  echo "(name and date looked at in every record), BM_FullScan the editor's"
  echo "record-by-record read, BM_FindMissingName a lookup of a name not on file."
  echo
  echo '```'
  echo "$gbench_text"
  echo '```'
} > "$report"
echo "wrote $report"

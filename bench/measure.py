#!/usr/bin/env python3
"""The door's and natal-host's figures for bench/run.sh, as Markdown on
standard output.

  measure.py BUILD_DIR [RUNS]

Door: whole `Natal-K` runs at 1, 10^3, 10^5 and 10^6 records in
Natal-K.Dat, and at 10^5 records with 1000 birthdays today, for a local
caller (COM0) and two remote ones (COM1 as fd:N, one end of a socketpair,
and as telnet:N, one end of a loopback TCP connection; the other end
reads everything), each beside its anchors measured in the same run:
`cat` of the same file, bench/minimal_scan (also at 10^7 records, where
the door runs for a local caller only) and `/bin/true`. The goals are
checked in a table of their own. Beside them, each round runs
bench/mini_door (the door's file work and screen bytes in C) right after
the door on the local boards: the run's own cost against it, and the
growth table (10^3 to 10^7 records x 0, 10, 1000 and 10 000 born today,
local and telnet:N: CPU, system calls, bytes read). The data files are
written once a day into BUILD_DIR/bench-data (or NATAL_BENCH_DATA) and
reused; the boards link to them.
CPU is user + system time of the one child from wait4 (their sum is exact;
the split between the two is sampled by the kernel). One more run of each
case goes under `strace -f`: its system calls, the
writes on the caller's line, and the bytes it read from Natal-K.Dat (the
returns of read and pread64 on that file's descriptor). A run sleeps 5.9 s (its pause and goodbye), so the runs go
side by side, started a little apart.

natal-host: the time from a caller's last login answer (the location and
Enter) to the first byte of the door's output on the caller's socket, for
1 and for 100 callers connecting at once, with 3 and with 20 000 users in
USERS.BBS; every caller is a new user. Loopback TCP.
"""
import concurrent.futures
import datetime
import os
import re
import select
import shutil
import socket
import statistics
import subprocess
import sys
import tempfile
import threading
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tools"))
import sample_board  # noqa: E402

SIZES = [1, 1000, 100000, 1000000]
CALLERS = ["local", "fd", "telnet"]
# The busy day: 10^5 records, 1000 of them born today.
BUSY = (100000, 1000)
# The scan's anchor runs at these sizes too; 10^7 only for a local caller.
SCAN_SIZES = [1, 1000000, 10000000]
ANCHORS_PER_ROUND = 2
# The growth table: records x born today, local and telnet:N callers.
GROWTH_SIZES = [1000, 10000, 100000, 1000000, 10000000]
GROWTH_BIRTHS = [0, 10, 1000, 10000]
GROWTH_CALLERS = ["local", "telnet"]
# 10^4 born today early in the file: the file is read once.
READ_ONCE = (100000, 10000)
# mini_door --waits beside mini_door: the anchor with the door's waits.
WAITS_CASES = [(1, "local", 0), (100000, "local", 1000)]
# Peak memory on days with many born today, besides the sizes.
RSS_BUSY_CASES = [(100000, "local", 10000), (1000000, "local", 10000)]
BLOCK = 8192


def data_bytes(records, births, today):
    """Natal-K.Dat of RECORDS records: BIRTHS born today first, then others,
    the caller (John Doe, on file) last, so the lookup reads the whole file
    as the birthday search does, and no question is asked."""
    other_day = 1 if today.day != 1 else 2
    # The file is a block of records written again and again, so 10^7
    # records take seconds, not minutes.
    block = b"".join(sample_board.birthday_record("User %07d" % i, other_day, (i % 12) + 1,
                                                  50 + i % 50) for i in range(BLOCK))
    yield b"".join(sample_board.birthday_record("Born %07d" % i, today.day, today.month,
                                                50 + i % 40) for i in range(births))
    others = records - 1 - births
    for _ in range(others // BLOCK):
        yield block
    yield block[:(others % BLOCK) * 39]
    yield sample_board.birthday_record("John Doe", 21, 12, 65)


def cached_data_file(cache, records, births):
    """The data file for RECORDS and BIRTHS, written into CACHE once a day
    and reused (10^7 records are 390 MB); files of other days are removed."""
    today = datetime.date.today()
    os.makedirs(cache, exist_ok=True)
    name = "natal-%d-%d-%02d%02d.dat" % (records, births, today.month, today.day)
    for old in os.listdir(cache):
        if old.startswith("natal-") and old.endswith(".dat") and \
                not old.endswith("-%02d%02d.dat" % (today.month, today.day)):
            os.remove(os.path.join(cache, old))
    path = os.path.join(cache, name)
    # A file of another size (a run that appended to it) is written again.
    if not os.path.exists(path) or os.path.getsize(path) != records * 39:
        with open(path + ".part", "wb") as f:
            for chunk in data_bytes(records, births, today):
                f.write(chunk)
        os.rename(path + ".part", path)
    return path


def make_board(top, records, caller, births=0, cache=None):
    """A board whose Natal-K.Dat holds RECORDS records (data_bytes), for a
    local caller or a remote one (COM1). With CACHE the data file is a hard
    link to the day's cached copy (the runs find the caller, so none
    appends)."""
    sample_board.lay_out(top)
    target = os.path.join(top, "door", "Natal-K.Dat")
    os.remove(target)
    if cache:
        source = cached_data_file(cache, records, births)
        try:
            os.link(source, target)
        except OSError:
            os.symlink(source, target)
    else:
        with open(target, "wb") as f:
            for chunk in data_bytes(records, births, datetime.date.today()):
                f.write(chunk)
    if caller != "local":
        with open(os.path.join(top, "qbbs", "DORINFO1.DEF"), "wb") as f:
            f.write(sample_board.crlf(["SAMPLE BBS", "SYSOP", "DEMO", "COM1", "38400 BAUD,N,8,1",
                                       "0", "JOHN", "DOE", "SPRINGFIELD", "1", "100", "60"]))


def run_child(command, cwd, env=None, pass_fds=(), started=None):
    """Runs COMMAND; (cpu_s, max_rss_kB, exit_code). STARTED is called once
    the child has been started (to close our copy of what it was handed)."""
    with open(os.devnull, "rb") as null_in, open(os.devnull, "wb") as null_out:
        child = subprocess.Popen(command, cwd=cwd, env=env, stdin=null_in, stdout=null_out,
                                 pass_fds=pass_fds)
    if started:
        started()
    _, status, usage = os.wait4(child.pid, 0)
    return usage.ru_utime + usage.ru_stime, usage.ru_maxrss, os.waitstatus_to_exitcode(status)


def caller_line(caller):
    """(the caller's end, the door's end) of the line: a socket pair for
    fd:N; for telnet:N a loopback TCP connection, the door's end with
    TCP_NODELAY as natal-host sets it, so each write is a segment."""
    if caller == "fd":
        return socket.socketpair()
    listener = socket.socket()
    listener.bind(("127.0.0.1", 0))
    listener.listen(1)
    ours = socket.create_connection(listener.getsockname())
    door_end, _ = listener.accept()
    listener.close()
    door_end.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
    return ours, door_end


def door_run(door, board, caller, strace_out=None, rss_out=None):
    """One door run; a dict of what was seen. With STRACE_OUT it runs under
    strace, with RSS_OUT under GNU time (the door's own peak memory: wait4's
    figure would count the memory of the Python process it was forked from)."""
    env = dict(os.environ, NATAL_DRIVE_Q=os.path.join(board, "qbbs"))
    command = [door]
    if strace_out:
        command = ["strace", "-f", "-qq", "-o", strace_out] + command
    if rss_out:
        command = ["/usr/bin/time", "-f", "%M", "-o", rss_out] + command
    received = bytearray()
    door_dir = os.path.join(board, "door")
    line_fd = None
    if caller != "local":
        ours, line = caller_line(caller)
        line_fd = line.fileno()
        env["NATAL_COM1"] = "%s:%d" % (caller, line_fd)

        def drain():
            try:
                while data := ours.recv(65536):
                    received.extend(data)
            except OSError:
                pass

        reader = threading.Thread(target=drain, daemon=True)
        reader.start()
        # The door's end is handed over; ours closes once the child has it.
        cpu, _, code = run_child(command, door_dir, env, (line_fd,), started=line.close)
        reader.join(5)
        ours.close()
    else:
        cpu, _, code = run_child(command, door_dir, env)
    if code != 0:
        raise SystemExit("a door run ended with exit code %d (%s)" % (code, board))
    return {"cpu": cpu, "sent": bytes(received), "line_fd": line_fd}


SYSCALL_RE = re.compile(r'^\d+\s+(\w+)\((\d+)?')
OPEN_RE = re.compile(r'^\d+\s+openat\(AT_FDCWD, "([^"]*)", [^)]*\)\s+= (\d+)')
READ_RE = re.compile(r'^\d+\s+(read|pread64)\((\d+), .*\)\s+= (\d+)')
CLOSE_RE = re.compile(r'^\d+\s+close\((\d+)\)')
WRITE_CALLS = ("write", "sendto", "sendmsg", "writev")


def read_strace(path, line_fd):
    """(bytes read from Natal-K.Dat, total calls, {name: calls}, writes on
    the caller's line, writes of the local copy on standard output)."""
    data_fds, data_bytes, calls, line_writes, local_writes = set(), 0, {}, 0, 0
    with open(path, errors="replace") as f:
        for line in f:
            m = SYSCALL_RE.match(line)
            if not m or line.split(None, 1)[1].startswith("+++"):
                continue
            name = m.group(1)
            calls[name] = calls.get(name, 0) + 1
            if name in WRITE_CALLS and line_fd is not None and m.group(2) == str(line_fd):
                line_writes += 1
            if name in WRITE_CALLS and m.group(2) == "1":
                local_writes += 1
            if m := OPEN_RE.match(line):
                if os.path.basename(m.group(1)).lower() == "natal-k.dat":
                    data_fds.add(int(m.group(2)))
            elif m := READ_RE.match(line):
                if int(m.group(2)) in data_fds:
                    data_bytes += int(m.group(3))
            elif m := CLOSE_RE.match(line):
                data_fds.discard(int(m.group(1)))
    return data_bytes, sum(calls.values()), calls, line_writes, local_writes


def door_cases():
    """Every (records, caller, births) a board is laid out for: the door
    runs of the first tables and the growth table's."""
    cases = [(records, caller, 0) for records in SIZES for caller in CALLERS]
    cases += [(BUSY[0], caller, BUSY[1]) for caller in CALLERS]
    cases.append((SCAN_SIZES[-1], "local", 0))
    for records in GROWTH_SIZES:
        for births in GROWTH_BIRTHS:
            if births < records:
                cases += [(records, caller, births) for caller in GROWTH_CALLERS]
    return list(dict.fromkeys(cases))


def measure_door(build, work, runs, cache):
    door = os.path.join(build, "Natal-K")
    scan = os.path.join(build, "bench", "minimal_scan")
    mini = os.path.join(build, "bench", "mini_door")
    boards = {}
    for key in door_cases():
        records, caller, births = key
        board = os.path.join(work, "board-%s-%d-%d" % (caller, records, births))
        make_board(board, records, caller, births, cache)
        boards[key] = board
    # mini_door runs on the local boards, right after the door on each.
    mini_cases = [key for key in boards if key[1] == "local"]
    # The QuickBBS directories settle (the door keeps the listing of a
    # directory that has not just changed), as a board's do between calls.
    time.sleep(2.5)

    def data_file(records):
        return os.path.join(boards[(records, "local", 0)], "door", "Natal-K.Dat")

    today = datetime.date.today()
    # The anchors run in the same schedule as the door runs, between them,
    # so both are measured as the same kind of short burst on the machine;
    # mini_door follows the door's run on the same board in every round.
    jobs = []  # (key, kind, round): a timed run, one under strace or GNU time, or an anchor
    for i in range(runs):
        for key in boards:
            jobs.append((key, "timed", i))
            if key in mini_cases:
                jobs.append((key, "mini", i))
            if key in WAITS_CASES:
                jobs.append((key, "mini-waits", i))
        for _ in range(ANCHORS_PER_ROUND):
            jobs += [((records, "local", 0), "cat", i) for records in SIZES]
            jobs += [((records, "local", 0), "scan", i) for records in SCAN_SIZES]
            jobs.append(((1, "local", 0), "true", i))
    jobs += [(key, "strace", runs) for key in boards]
    jobs += [(key, "mini-strace", runs) for key in mini_cases]
    jobs += [((records, "local", 0), "rss", runs) for records in SIZES]
    jobs += [(key, "rss", runs) for key in RSS_BUSY_CASES]
    results = {key: [None] * runs for key in boards}
    minis = {key: [None] * runs for key in mini_cases}
    minis_waiting = {key: [None] * runs for key in WAITS_CASES}
    traces, mini_traces, rss = {}, {}, {}
    cats = {records: [] for records in SIZES}
    scans = {records: [] for records in SCAN_SIZES}
    true_cpu = []
    with concurrent.futures.ThreadPoolExecutor(max_workers=64) as pool:
        futures = {}
        for key, kind, round_ in jobs:
            records, caller, births = key
            board = boards[key]
            out = None
            if kind == "cat":
                future = pool.submit(run_child, ["cat", "Natal-K.Dat"], os.path.join(board, "door"))
            elif kind == "scan":
                future = pool.submit(run_child, [scan, data_file(records), "John Doe",
                                                 str(today.day), str(today.month)], board)
            elif kind == "true":
                future = pool.submit(run_child, ["/bin/true"], board)
            elif kind in ("mini", "mini-strace", "mini-waits"):
                out = os.path.join(work, "%s-%d-%d.txt" % (kind, records, births))
                future = pool.submit(mini_run, mini, board,
                                     out if kind == "mini-strace" else None, kind == "mini-waits")
            else:
                out = os.path.join(work, "%s-%s-%d-%d.txt" % (kind, caller, records, births))
                future = pool.submit(door_run, door, board, caller,
                                     out if kind == "strace" else None,
                                     out if kind == "rss" else None)
            futures[future] = (key, kind, round_, out)
            time.sleep(0.15)  # so the runs' busy milliseconds do not overlap
        for future in concurrent.futures.as_completed(futures):
            key, kind, round_, out = futures[future]
            result = future.result()
            if kind == "cat":
                cats[key[0]].append(result[0])
            elif kind == "scan":
                scans[key[0]].append(result[0])
            elif kind == "true":
                true_cpu.append(result[0])
            elif kind == "strace":
                traces[key] = (read_strace(out, result["line_fd"]), result["sent"])
            elif kind == "mini-strace":
                mini_traces[key] = read_strace(out, None)
            elif kind == "mini":
                minis[key][round_] = result
            elif kind == "mini-waits":
                minis_waiting[key][round_] = result
            elif kind == "rss":
                with open(out) as f:
                    rss[key] = int(f.read().split()[-1])
            else:
                results[key][round_] = result
    anchors = {records: statistics.median(cats[records]) for records in SIZES}
    scan_cpu = {records: statistics.median(scans[records]) for records in SCAN_SIZES}
    return {"boards": boards, "results": results, "traces": traces, "rss": rss,
            "cat_cpu": anchors, "scan_cpu": scan_cpu, "true_cpu": statistics.median(true_cpu),
            "minis": minis, "mini_traces": mini_traces, "minis_waiting": minis_waiting}


def mini_run(mini, board, strace_out=None, waits=False):
    """One run of bench/mini_door on a local board (with WAITS, holding the
    door's two waits); its CPU (seconds)."""
    env = dict(os.environ, NATAL_DRIVE_Q=os.path.join(board, "qbbs"))
    command = [mini] + (["--waits"] if waits else [])
    if strace_out:
        command = ["strace", "-f", "-qq", "-o", strace_out] + command
    cpu, _, code = run_child(command, os.path.join(board, "door"), env)
    if code != 0:
        raise SystemExit("mini_door ended with exit code %d (%s)" % (code, board))
    return cpu


def spread(values):
    """The median and the middle half of VALUES: "2.47 (2.34-2.71)"."""
    values = sorted(values)
    if len(values) < 4:
        return "%.2f" % statistics.median(values)
    q1, _, q3 = statistics.quantiles(values, n=4)
    return "%.2f (%.2f-%.2f)" % (statistics.median(values), q1, q3)


def ms(seconds):
    return "%.2f ms" % (seconds * 1e3)


def verdict(value, goal):
    return "met" if value <= goal else "**not met** (%.2f over)" % (value - goal)


def caller_name(caller):
    return {"local": "local", "fd": "fd:N", "telnet": "telnet:N"}[caller]


def anchor_report(m, runs):
    """The door against bench/mini_door, the goals of the run's own cost."""
    results, minis, traces, mini_traces = m["results"], m["minis"], m["traces"], m["mini_traces"]
    out = ["## The door against a C program of the same work (bench/mini_door.c)\n",
           "mini_door does the door's file work of a local QuickBBS run (Natal-K.Cfg, "
           "DORINFO1.DEF, EXITINFO.BBS, SYSINFO.BBS, USERS.BBS with the flag cleared, one "
           "scan of Natal-K.Dat, the login line appended to SYSTEM.LOG) and writes the same "
           "screen bytes (checked against the door's in this run) with one write. Each round "
           "runs it right after the door on the same board; CPU is the median of %d rounds "
           "with the middle half of them in brackets, the ratio the median of the rounds' "
           "own ratios (door ÷ mini_door of the same round). Counts come from one more run "
           "of each under `strace -f`.\n" % runs,
           "| measure (local QuickBBS run) | C anchor | door | ratio or count | goal | |",
           "|---|---:|---:|---:|---:|---|"]

    def cpu_row(what, key, goal, anchors=minis):
        door = [r["cpu"] * 1e3 for r in results[key]]
        mini = [c * 1e3 for c in anchors[key]]
        ratios = [d / c for d, c in zip(door, mini)]
        ratio = statistics.median(ratios)
        out.append("| %s | %s ms | %s ms | %s × | ≤ %.1f × | %s |" % (
            what, spread(mini), spread(door), spread(ratios), goal, verdict(ratio, goal)))

    cpu_row("CPU, 1 record", (1, "local", 0), 1.3)
    (_, door_calls, _, _, _), _ = traces[(1000, "local", 0)]
    _, mini_calls, _, _, _ = mini_traces[(1000, "local", 0)]
    out.append("| system calls, 10^3 records | %d | %d | %d | ≤ 120 | %s |" % (
        mini_calls, door_calls, door_calls, verdict(door_calls, 120)))
    (_, _, _, _, door_writes), _ = traces[(BUSY[0], "local", BUSY[1])]
    _, _, _, _, mini_writes = mini_traces[(BUSY[0], "local", BUSY[1])]
    out.append("| writes of the local copy, %d greetings today | %d | %d | %d | ≤ 50 | %s |" % (
        BUSY[1], mini_writes, door_writes, door_writes, verdict(door_writes, 50)))
    cpu_row("CPU, busy day (10^5 records, 1000 today)", (BUSY[0], "local", BUSY[1]), 2.0)
    key = (READ_ONCE[0], "local", READ_ONCE[1])
    size = os.path.getsize(os.path.join(m["boards"][key], "door", "Natal-K.Dat"))
    (door_read, _, _, _, _), _ = traces[key]
    mini_read = mini_traces[key][0]
    out.append("| bytes read ÷ the file, 10^4 born today early in 10^5 records | %.2f | %.2f | "
               "%.2f | 1.00 | %s |" % (mini_read / size, door_read / size, door_read / size,
                                       "met" if door_read <= size else "**not met**"))
    out.append("")
    out.append("The same two CPU rows against `mini_door --waits`, which also holds the "
               "door's two waits where the door holds them (5.6 s after the pause notice, "
               "0.3 s after the goodbye, the screen written before each): a process that "
               "wakes from a long sleep pays for it in CPU (more the more pages it has "
               "mapped), and the door must wait; the anchor above does not.\n")
    out.append("| measure (local QuickBBS run) | C anchor with the waits | door | ratio | "
               "goal | |")
    out.append("|---|---:|---:|---:|---:|---|")
    cpu_row("CPU, 1 record", (1, "local", 0), 1.3, m["minis_waiting"])
    cpu_row("CPU, busy day (10^5 records, 1000 today)", (BUSY[0], "local", BUSY[1]), 2.0,
            m["minis_waiting"])
    out.append("")
    same = m.get("same_screen")
    out.append("- the screen bytes: %s" % same)
    out.append("")
    return "\n".join(out)


def growth_report(m):
    results, minis, traces = m["results"], m["minis"], m["traces"]
    out = ["## Growth: records × born today\n",
           "Whole door runs (the same as above) at 10^3 to 10^7 records, 0, 10, 1000 and "
           "10 000 of them born today and written first in the file, the caller last; a "
           "local caller and a telnet:N one. CPU in ms: median of the rounds (middle half in "
           "brackets); mini_door's beside the local runs. System calls, writes on standard "
           "output (the local copy) and bytes read of Natal-K.Dat from the strace run. The "
           "data files are kept in the build tree for the day and reused.\n",
           "| records | born today | caller | door CPU | mini_door CPU | door ÷ mini_door | "
           "system calls | writes on stdout | bytes read ÷ file |",
           "|---:|---:|---|---:|---:|---:|---:|---:|---:|"]
    for records in GROWTH_SIZES:
        for births in GROWTH_BIRTHS:
            for caller in GROWTH_CALLERS:
                key = (records, caller, births)
                if key not in results:
                    continue
                door = [r["cpu"] * 1e3 for r in results[key]]
                mini_text, ratio_text = "-", "-"
                if key in minis:
                    mini = [c * 1e3 for c in minis[key]]
                    mini_text = spread(mini)
                    ratio_text = spread([d / c for d, c in zip(door, mini)])
                size = os.path.getsize(os.path.join(m["boards"][key], "door", "Natal-K.Dat"))
                (read, total, _, _, local_writes), _ = traces[key]
                out.append("| %d | %d | %s | %s | %s | %s | %d | %d | %.2f |" % (
                    records, births, caller_name(caller), spread(door), mini_text, ratio_text,
                    total, local_writes, read / size))
    out.append("")
    return "\n".join(out)


def check_screen(m, build, work):
    """mini_door writes the door's screen bytes: both on a copy of one board
    with births, standard output to a file; the minute of the header and the
    log line may differ only across a minute boundary, so a mismatch is
    tried once more."""
    for _ in range(2):
        board = os.path.join(work, "screen-check")
        shutil.rmtree(board, ignore_errors=True)
        make_board(board, 100, "local", 3)
        env = dict(os.environ, NATAL_DRIVE_Q=os.path.join(board, "qbbs"))
        outputs = []
        for command in ([os.path.join(build, "bench", "mini_door")],
                        [os.path.join(build, "Natal-K")]):
            with open(os.devnull, "rb") as null_in:
                outputs.append(subprocess.run(command, cwd=os.path.join(board, "door"), env=env,
                                              stdin=null_in, stdout=subprocess.PIPE,
                                              check=True).stdout)
        if outputs[0] == outputs[1]:
            return "mini_door's standard output is byte for byte the door's (%d bytes)" % len(
                outputs[0])
    return "**mini_door's standard output differs from the door's**"


def door_report(build, work, runs, cache):
    m = measure_door(build, work, runs, cache)
    m["same_screen"] = check_screen(m, build, work)
    old_cases = set(door_cases()[:len(SIZES) * len(CALLERS) + len(CALLERS) + 1])
    boards = {key: board for key, board in m["boards"].items() if key in old_cases}
    results = {key: r for key, r in m["results"].items() if key in old_cases}
    traces = {key: t for key, t in m["traces"].items() if key in old_cases}
    rss, cat_cpu, scan_cpu, true_cpu = m["rss"], m["cat_cpu"], m["scan_cpu"], m["true_cpu"]
    cpu = {key: statistics.median(r["cpu"] for r in rs) for key, rs in results.items()}
    out = [anchor_report(m, runs)]
    out.append("## Goals, beside their anchors from this run\n")
    out.append("| goal | measured | anchor | ratio or count | limit | |")
    out.append("|---|---:|---:|---:|---:|---|")
    for records, births in ((1, 0), BUSY):
        what = "%d record%s%s" % (records, "" if records == 1 else "s",
                                  ", %d birthdays today" % births if births else "")
        local = cpu[(records, "local", births)]
        for caller in ("fd", "telnet"):
            remote = cpu[(records, caller, births)]
            out.append("| remote ÷ local run, %s, %s | %s | %s (local) | %.2f | 1.2 | %s |" % (
                caller_name(caller), what, ms(remote), ms(local), remote / local,
                verdict(remote / local, 1.2)))
    for caller in ("fd", "telnet"):
        (_, total, _, _, _), _ = traces[(1000, caller, 0)]
        out.append("| system calls of a remote run, %s, 1000 records | %d | - | %d | 200 | %s |" % (
            caller_name(caller), total, total, verdict(total, 200)))
    for records, births in ((1000, 0), BUSY):
        (_, _, _, writes, _), sent = traces[(records, "telnet", births)]
        lines = sent.count(b"\r\n")
        out.append("| TCP segments of a telnet:N run (writes on the socket, strace), %d records%s "
                   "| %d | %d lines sent | %d | lines + 5 | %s |" % (
                       records, ", %d birthdays today" % births if births else "", writes, lines,
                       writes, verdict(writes, lines + 5)))
    door_fixed = cpu[(1, "local", 0)]
    scan_fixed = scan_cpu[1]
    for records in SCAN_SIZES[1:]:
        door_scan = cpu[(records, "local", 0)] - door_fixed
        c_scan = scan_cpu[records] - scan_fixed
        out.append("| the door's scan ÷ a minimal C scan (bench/minimal_scan.c), %d records "
                   "| %s | %s | %.2f | 1.1 | %s |" % (
                       records, ms(door_scan), ms(c_scan), door_scan / c_scan,
                       verdict(door_scan / c_scan, 1.1)))
    out.append("")
    out.append("Remote runs: fd:N is COM1 on one end of a socketpair; telnet:N one end of a "
               "loopback TCP connection with TCP_NODELAY, as natal-host hands a DOOR32 caller "
               "over, so each write on it is a segment (tcpdump is not used: the writes on the "
               "socket are counted in the strace run). Lines sent = the CR LF pairs the caller "
               "received. The scan = a local run's CPU at N records less the same at 1 record "
               "(the run's fixed cost); the minimal scan's likewise (its CPU at N records less "
               "at 1), both on the same file.\n")
    out.append("## Door runs\n")
    out.append("A whole `Natal-K` run (status bar, welcome, header, lookup, greetings, "
               "pause, goodbye, log line) for John Doe, the last of N records, so "
               "the lookup covers the whole file; nobody is born today but in the busy "
               "case (%d of %d records). CPU = user + system time of the door "
               "process (wait4), median of %d runs; anchors in the same run and the same "
               "schedule (between the door runs, started 0.15 s apart like them): `cat "
               "Natal-K.Dat` (median of %d), bench/minimal_scan on the same file and "
               "`/bin/true` (median of %d: %s). Standard output (the local copy) is "
               "/dev/null.\n" % (BUSY[1], BUSY[0], runs, runs * ANCHORS_PER_ROUND,
                                 runs * ANCHORS_PER_ROUND, ms(true_cpu)))
    out.append("| records | born today | file size | caller | door CPU | each run | `cat` of the "
               "file | minimal scan | door ÷ `cat` | door ÷ `/bin/true` |")
    out.append("|---:|---:|---:|---|---:|---:|---:|---:|---:|---:|")
    for key in sorted(boards, key=lambda k: (k[0], k[2], CALLERS.index(k[1]))):
        records, caller, births = key
        size = os.path.getsize(os.path.join(boards[key], "door", "Natal-K.Dat"))
        each = ", ".join("%.2f" % (r["cpu"] * 1e3) for r in results[key])
        cat = cat_cpu.get(records)
        out.append("| %d | %d | %d B | %s | %s | %s | %s | %s | %s | %.2f |" % (
            records, births, size, caller_name(caller), ms(cpu[key]), each,
            ms(cat) if cat else "-", ms(scan_cpu[records]) if records in scan_cpu else "-",
            "%.2f" % (cpu[key] / cat) if cat else "-", cpu[key] / true_cpu))
    out.append("")
    big, mid = SIZES[-1], SIZES[-2]
    for caller in CALLERS:
        slope = (cpu[(big, caller, 0)] - cpu[(mid, caller, 0)]) / (big - mid) * 1e9
        out.append("- slope, %s caller (CPU at %d minus CPU at %d records, per record): "
                   "%.1f ns a record" % (caller_name(caller), big, mid, slope))
    cat_slope = (cat_cpu[big] - cat_cpu[mid]) / (big - mid) * 1e9
    out.append("- slope of `cat` of the file, the same way: %.1f ns a record" % cat_slope)
    top, low = SCAN_SIZES[-1], SCAN_SIZES[-2]
    out.append("- slope from %d to %d records: the door (local) %.1f ns a record, the minimal "
               "scan %.1f ns a record" % (
                   low, top, (cpu[(top, "local", 0)] - cpu[(low, "local", 0)]) / (top - low) * 1e9,
                   (scan_cpu[top] - scan_cpu[low]) / (top - low) * 1e9))
    out.append("- fixed cost: door CPU at 1 record, local caller, ÷ `/bin/true`: %.2f "
               "(%s ÷ %s)" % (cpu[(1, "local", 0)] / true_cpu, ms(cpu[(1, "local", 0)]),
                              ms(true_cpu)))
    out.append("- peak memory (max RSS from GNU time, one run, local caller), by records "
               "in the file: " + ", ".join("%d: %d kB" % (records, rss[(records, "local", 0)])
                                            for records in SIZES) +
               "; with 10000 born today: " + ", ".join(
                   "%d: %d kB" % (key[0], rss[key]) for key in RSS_BUSY_CASES))
    out.append("")
    out.append("## Bytes read, system calls and writes on the line per door run\n")
    out.append("One more run of each case under `strace -f` (not among the timed runs). "
               "Bytes read = what read and pread64 returned on Natal-K.Dat's descriptor, "
               "over the file's size. Bytes sent and lines = what the remote caller's end "
               "received (lines: CR LF pairs). Writes on the line = write/sendto calls on the "
               "caller's descriptor.\n")
    out.append("| records | born today | caller | bytes read ÷ file size | system calls | bytes "
               "sent | lines | writes on the line | most frequent calls |")
    out.append("|---:|---:|---|---:|---:|---:|---:|---:|---|")
    for key in sorted(traces, key=lambda k: (k[0], k[2], CALLERS.index(k[1]))):
        records, caller, births = key
        size = os.path.getsize(os.path.join(boards[key], "door", "Natal-K.Dat"))
        (data_bytes, total, calls, writes, _), sent = traces[key]
        top5 = sorted(calls.items(), key=lambda kv: -kv[1])[:5]
        remote = caller != "local"
        out.append("| %d | %d | %s | %.2f | %d | %s | %s | %s | %s |" % (
            records, births, caller_name(caller), data_bytes / size, total,
            len(sent) if remote else "-", sent.count(b"\r\n") if remote else "-",
            writes if remote else "-", ", ".join("%s %d" % kv for kv in top5)))
    out.append("")
    out.append(growth_report(m))
    return "\n".join(out)


# natal-host -----------------------------------------------------------------

IAC, SB, SE = 255, 250, 240


class TelnetStrip:
    """Takes telnet commands out of the host's bytes."""

    def __init__(self):
        self.state = "data"

    def data(self, chunk):
        out = bytearray()
        for b in chunk:
            if self.state == "data":
                if b == IAC:
                    self.state = "command"
                else:
                    out.append(b)
            elif self.state == "command":
                if b == IAC:
                    out.append(b)
                    self.state = "data"
                elif b == SB:
                    self.state = "sub"
                else:
                    self.state = "option" if b >= 251 else "data"
            elif self.state == "option":
                self.state = "data"
            elif self.state == "sub":
                if b == IAC:
                    self.state = "subcommand"
            else:
                self.state = "data" if b == SE else "sub"
        return bytes(out)


def host_board(top, users):
    shutil.copytree(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "samples",
                                 "board"), top)
    with open(os.path.join(top, "qbbs", "USERS.BBS"), "wb") as f:
        names = ["Sysop Demo", "John Doe", "Mary Smith"]
        names += ["Member %05d" % i for i in range(users - len(names))]
        f.write(b"".join(sample_board.users_record(name) for name in names))


def start_host(build, board):
    host = subprocess.Popen([os.path.join(build, "natal-host"), "--listen", "127.0.0.1:0",
                             "--board", board, "--door", os.path.join(build, "Natal-K")],
                            stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                            stderr=subprocess.PIPE)
    seen = b""
    end = time.monotonic() + 10
    while time.monotonic() < end:
        ready, _, _ = select.select([host.stderr], [], [], 0.5)
        if ready:
            seen += os.read(host.stderr.fileno(), 4096)
            m = re.search(rb"listening on 127\.0\.0\.1:(\d+)", seen)
            if m:
                # Its log goes on being read, so the host never blocks on it.
                threading.Thread(target=lambda: [None for _ in iter(
                    lambda: os.read(host.stderr.fileno(), 65536), b"")], daemon=True).start()
                return host, int(m.group(1))
    host.kill()
    raise SystemExit("natal-host did not start: %r" % seen)


# Questions some hosts ask after the location, with the answer a bench
# caller gives; the echo of every answer ends with CR LF.
LATER_QUESTIONS = [(b"Does your terminal show ANSI colours (Y/n)? ", b"Y"),
                   (b"Which characters does your terminal show: UTF-8, CP437 or ASCII (u/C/a)? ",
                    b"\r")]


def callers_round(port, count, tag, limit=60.0):
    """COUNT callers connect at once and log in; the first-byte time of each
    (seconds), from its last login answer to the door's first byte."""
    steps = [(b"first name? ", b"Bench\r"), (b"last name? ", None),
             (b"calling from? ", b"Here\r")]
    lines = []
    for i in range(count):
        # Each caller from its own loopback address, as callers are: a host
        # may limit the calls from one address.
        s = socket.create_connection(("127.0.0.1", port),
                                     source_address=("127.0.%d.%d" % (1 + i // 250, 1 + i % 250), 0))
        s.setblocking(False)
        lines.append({"sock": s, "strip": TelnetStrip(), "seen": b"", "step": 0, "sent_at": None,
                      "after": None, "after_at": None, "first": None,
                      "name": b"%s%03d\r" % (tag, i)})
    end = time.monotonic() + limit
    open_lines = list(lines)

    def answer(line, text):
        line["sock"].sendall(text)
        line["sent_at"] = time.monotonic()
        line["after"] = None  # until the echo's line end

    def door_started(line, now):
        """Past the last answer: true once the bytes after its echo are the
        door's (not another login question)."""
        if line["after"] is None:
            at = line["seen"].find(b"\r\n")
            if at < 0:
                return False
            line["after"], line["seen"] = line["seen"][at + 2:], b""
            line["after_at"] = now if line["after"] else None
        else:
            if line["seen"] and line["after_at"] is None:
                line["after_at"] = now
            line["after"] += line["seen"]
            line["seen"] = b""
        after = line["after"]
        if not after:
            return False
        for question, reply in LATER_QUESTIONS:
            if question in after:
                line["seen"] = after.split(question, 1)[1]
                answer(line, reply)
                return False
            if question.startswith(after):
                return False  # a question still arriving
        return True

    while open_lines and time.monotonic() < end:
        ready, _, _ = select.select([l["sock"] for l in open_lines], [], [], 1.0)
        now = time.monotonic()
        for s in ready:
            line = next(l for l in open_lines if l["sock"] is s)
            try:
                data = s.recv(65536)
            except OSError:
                data = b""
            if not data:
                open_lines.remove(line)
                s.close()
                continue
            line["seen"] += line["strip"].data(data)
            while line["step"] < len(steps):
                wait, reply = steps[line["step"]]
                if wait not in line["seen"]:
                    break
                line["seen"] = line["seen"].split(wait, 1)[1]
                line["step"] += 1
                answer(line, reply or line["name"])
            if line["step"] == len(steps) and door_started(line, now):
                line["first"] = line["after_at"] - line["sent_at"]
                open_lines.remove(line)
                s.close()  # hang up: the door ends with a lost carrier
    for line in open_lines:
        line["sock"].close()
    missing = [l for l in lines if l["first"] is None]
    if missing:
        raise SystemExit("%d of %d callers never saw the door" % (len(missing), count))
    return [l["first"] for l in lines]


def host_report(build, work):
    out = ["## natal-host: login to the door's first byte\n",
           "From the moment a caller sends its last login answer (the location and "
           "Enter, or the answer to a question the host asks after it) to the first "
           "byte of the door's output reaching it, loopback TCP; "
           "the host is started afresh for each number of users, every caller is "
           "a new user (the host appends its record to USERS.BBS) and calls from "
           "its own loopback address. A round of 100 "
           "callers connects all at once. Each caller hangs up at the first byte.\n",
           "| users in USERS.BBS | callers at once | first byte: median | max |",
           "|---:|---:|---:|---:|"]
    for users in (3, 20000):
        board = os.path.join(work, "host-%d" % users)
        host_board(board, users)
        host, port = start_host(build, board)
        try:
            for count in (1, 100):
                times = callers_round(port, count, b"U%dN%d" % (users, count))
                out.append("| %d | %d | %.1f ms | %.1f ms |" % (
                    users, count, statistics.median(times) * 1e3, max(times) * 1e3))
                time.sleep(1.0)  # the doors see the hang-up and end
        finally:
            host.terminate()
            host.wait(20)
    out.append("")
    return "\n".join(out)


def main(argv):
    if len(argv) not in (2, 3) or argv[1].startswith("-"):
        sys.exit(__doc__)
    build = os.path.abspath(argv[1])
    if not os.path.isfile(os.path.join(build, "Natal-K")):
        # Its data files go under the build directory: a wrong one would get them.
        sys.exit(f"measure.py: {argv[1]} is no build directory (no Natal-K in it)")
    runs = int(argv[2]) if len(argv) == 3 else 5
    cache = os.environ.get("NATAL_BENCH_DATA") or os.path.join(build, "bench-data")
    work = tempfile.mkdtemp(prefix="natal-measure-")
    try:
        print(door_report(build, work, runs, cache))
        print(host_report(build, work))
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main(sys.argv)

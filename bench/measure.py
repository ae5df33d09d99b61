#!/usr/bin/env python3
"""The door's and natal-host's figures for bench/run.sh, as Markdown on
standard output.

  measure.py BUILD_DIR [RUNS]

Door: whole `Natal-K` runs at 1, 10^3, 10^5 and 10^6 records in
Natal-K.Dat, for a local caller (COM0) and a remote one (COM1 as fd:N, one
end of a socketpair whose other end reads everything), each beside its
anchors measured in the same run: `cat` of the same file and `/bin/true`.
CPU is user + system time of the one child from wait4 (their sum is exact;
the split between the two is sampled by the kernel). One more run of each
case goes under `strace -f -C`: its system calls, and the bytes it read
from Natal-K.Dat (the returns of read and pread64 on that file's
descriptor). A run sleeps 5.9 s (its pause and goodbye), so the runs go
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
CALLERS = ["local", "remote"]
ANCHORS_PER_ROUND = 2


def make_board(top, records, remote):
    """A board whose Natal-K.Dat holds RECORDS records, the caller (John
    Doe, on file) last, nobody born today: the lookup reads the whole file
    as the birthday search does, and no question is asked."""
    sample_board.lay_out(top)
    today = datetime.date.today()
    other_day = 1 if today.day != 1 else 2
    with open(os.path.join(top, "door", "Natal-K.Dat"), "wb") as f:
        chunk = []
        for i in range(records - 1):
            chunk.append(sample_board.birthday_record(
                "User %07d" % i, other_day, (i % 12) + 1, 50 + i % 50))
            if len(chunk) == 8192:
                f.write(b"".join(chunk))
                chunk = []
        chunk.append(sample_board.birthday_record("John Doe", 21, 12, 65))
        f.write(b"".join(chunk))
    if remote:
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


def door_run(door, board, remote, strace_out=None, rss_out=None):
    """One door run; a dict of what was seen. With STRACE_OUT it runs under
    strace, with RSS_OUT under GNU time (the door's own peak memory: wait4's
    figure would count the memory of the Python process it was forked from)."""
    env = dict(os.environ, NATAL_DRIVE_Q=os.path.join(board, "qbbs"))
    command = [door]
    if strace_out:
        command = ["strace", "-f", "-C", "-qq", "-o", strace_out] + command
    if rss_out:
        command = ["/usr/bin/time", "-f", "%M", "-o", rss_out] + command
    received = bytearray()
    pass_fds = ()
    if remote:
        caller, line = socket.socketpair()
        env["NATAL_COM1"] = "fd:%d" % line.fileno()
        pass_fds = (line.fileno(),)

        def drain():
            try:
                while data := caller.recv(65536):
                    received.extend(data)
            except OSError:
                pass

        reader = threading.Thread(target=drain, daemon=True)
        reader.start()
    door_dir = os.path.join(board, "door")
    if remote:
        # The door's end is handed over; ours closes once the child has it.
        cpu, _, code = run_child(command, door_dir, env, pass_fds, started=line.close)
        reader.join(5)
        caller.close()
    else:
        cpu, _, code = run_child(command, door_dir, env)
    if code != 0:
        raise SystemExit("a door run ended with exit code %d (%s)" % (code, board))
    return {"cpu": cpu, "sent": len(received)}


OPEN_RE = re.compile(r'^\d+\s+openat\(AT_FDCWD, "([^"]*)", [^)]*\)\s+= (\d+)')
READ_RE = re.compile(r'^\d+\s+(read|pread64)\((\d+), .*\)\s+= (\d+)')
CLOSE_RE = re.compile(r'^\d+\s+close\((\d+)\)')
SUMMARY_RE = re.compile(r'^\s*[\d.]+\s+[\d.]+\s+\d+\s+(\d+)\s+(?:(\d+)\s+)?(\w+)\s*$')


def read_strace(path):
    """(bytes read from Natal-K.Dat, total calls, {name: calls})."""
    data_fds, data_bytes, calls = set(), 0, {}
    with open(path, errors="replace") as f:
        for line in f:
            if m := OPEN_RE.match(line):
                if os.path.basename(m.group(1)).lower() == "natal-k.dat":
                    data_fds.add(int(m.group(2)))
            elif m := READ_RE.match(line):
                if int(m.group(2)) in data_fds:
                    data_bytes += int(m.group(3))
            elif m := CLOSE_RE.match(line):
                data_fds.discard(int(m.group(1)))
            elif m := SUMMARY_RE.match(line):
                calls[m.group(3)] = int(m.group(1))
    total = calls.pop("total", sum(calls.values()))
    return data_bytes, total, calls


def measure_door(build, work, runs):
    door = os.path.join(build, "Natal-K")
    boards = {}
    for records in SIZES:
        for caller in CALLERS:
            board = os.path.join(work, "board-%s-%d" % (caller, records))
            make_board(board, records, caller == "remote")
            boards[(records, caller)] = board
    # The QuickBBS directories settle (the door keeps the listing of a
    # directory that has not just changed), as a board's do between calls.
    time.sleep(2.5)

    # The anchors run in the same schedule as the door runs, between them,
    # so both are measured as the same kind of short burst on the machine.
    jobs = []  # (key, kind): a timed door run, one under strace or GNU time, or an anchor
    for i in range(runs):
        jobs += [(key, "timed") for key in boards]
        for _ in range(ANCHORS_PER_ROUND):
            jobs += [((records, "local"), "cat") for records in SIZES]
            jobs.append(((1, "local"), "true"))
    jobs += [(key, "strace") for key in boards]
    jobs += [((records, "local"), "rss") for records in SIZES]
    results = {key: [] for key in boards}
    traces, rss = {}, {}
    cats = {records: [] for records in SIZES}
    true_cpu = []
    with concurrent.futures.ThreadPoolExecutor(max_workers=48) as pool:
        futures = {}
        for key, kind in jobs:
            records, caller = key
            board = boards[key]
            if kind == "cat":
                future = pool.submit(run_child, ["cat", "Natal-K.Dat"], os.path.join(board, "door"))
            elif kind == "true":
                future = pool.submit(run_child, ["/bin/true"], board)
            else:
                out = os.path.join(work, "%s-%s-%d.txt" % (kind, caller, records))
                future = pool.submit(door_run, door, board, caller == "remote",
                                     out if kind == "strace" else None,
                                     out if kind == "rss" else None)
            futures[future] = (key, kind, out if kind not in ("cat", "true") else None)
            time.sleep(0.15)  # so the runs' busy milliseconds do not overlap
        for future in concurrent.futures.as_completed(futures):
            key, kind, out = futures[future]
            result = future.result()
            if kind == "cat":
                cats[key[0]].append(result[0])
            elif kind == "true":
                true_cpu.append(result[0])
            elif kind == "strace":
                traces[key] = (read_strace(out), result["sent"])
            elif kind == "rss":
                with open(out) as f:
                    rss[key[0]] = int(f.read().split()[-1])
            else:
                results[key].append(result)
    anchors = {records: statistics.median(cats[records]) for records in SIZES}
    return boards, results, traces, rss, anchors, statistics.median(true_cpu)


def ms(seconds):
    return "%.2f ms" % (seconds * 1e3)


def door_report(build, work, runs):
    boards, results, traces, rss, cat_cpu, true_cpu = measure_door(build, work, runs)
    cpu = {key: statistics.median(r["cpu"] for r in rs) for key, rs in results.items()}
    out = []
    out.append("## Door runs\n")
    out.append("A whole `Natal-K` run (status bar, welcome, header, lookup, no birthday "
               "today, pause, goodbye, log line) for John Doe, the last of N records, so "
               "the lookup covers the whole file. CPU = user + system time of the door "
               "process (wait4), median of %d runs; anchors in the same run and the same "
               "schedule (between the door runs, started 0.15 s apart like them): `cat "
               "Natal-K.Dat` (median of %d) and `/bin/true` (median of %d: %s). Remote = "
               "COM1 on one end of a socketpair (NATAL_COM1=fd:N). Standard output (the "
               "local copy) is /dev/null.\n" % (runs, runs * ANCHORS_PER_ROUND,
                                                  runs * ANCHORS_PER_ROUND, ms(true_cpu)))
    out.append("| records | file size | caller | door CPU | each run | `cat` of the file | "
               "door ÷ `cat` | door ÷ `/bin/true` |")
    out.append("|---:|---:|---|---:|---:|---:|---:|---:|")
    for records in SIZES:
        size = os.path.getsize(os.path.join(boards[(records, "local")], "door", "Natal-K.Dat"))
        for caller in CALLERS:
            key = (records, caller)
            each = ", ".join("%.2f" % (r["cpu"] * 1e3) for r in results[key])
            out.append("| %d | %d B | %s | %s | %s | %s | %.2f | %.2f |" % (
                records, size, caller, ms(cpu[key]), each, ms(cat_cpu[records]),
                cpu[key] / cat_cpu[records], cpu[key] / true_cpu))
    out.append("")
    big, mid = SIZES[-1], SIZES[-2]
    for caller in CALLERS:
        slope = (cpu[(big, caller)] - cpu[(mid, caller)]) / (big - mid) * 1e9
        out.append("- slope, %s caller (CPU at %d minus CPU at %d records, per record): "
                   "%.1f ns a record" % (caller, big, mid, slope))
    cat_slope = (cat_cpu[big] - cat_cpu[mid]) / (big - mid) * 1e9
    out.append("- slope of `cat` of the file, the same way: %.1f ns a record" % cat_slope)
    out.append("- fixed cost: door CPU at 1 record, local caller, ÷ `/bin/true`: %.2f "
               "(%s ÷ %s)" % (cpu[(1, "local")] / true_cpu, ms(cpu[(1, "local")]),
                              ms(true_cpu)))
    out.append("- peak memory (max RSS from GNU time, one run, local caller), by records "
               "in the file: " + ", ".join("%d: %d kB" % (records, rss[records])
                                            for records in SIZES))
    out.append("")
    out.append("## Bytes read and system calls per door run\n")
    out.append("One more run of each case under `strace -f -C` (not among the timed runs). "
               "Bytes read = what read and pread64 returned on Natal-K.Dat's descriptor, "
               "over the file's size. Bytes sent = what the remote caller's end received. "
               "Calls beyond the bytes sent = all system calls minus one per byte sent.\n")
    out.append("| records | caller | bytes read ÷ file size | system calls | bytes sent to "
               "the caller | calls beyond the bytes sent | most frequent calls |")
    out.append("|---:|---|---:|---:|---:|---:|---|")
    for records in SIZES:
        size = os.path.getsize(os.path.join(boards[(records, "local")], "door", "Natal-K.Dat"))
        for caller in CALLERS:
            (data_bytes, total, calls), sent = traces[(records, caller)]
            top = sorted(calls.items(), key=lambda kv: -kv[1])[:5]
            beyond = "%d" % (total - sent) if caller == "remote" else "-"
            out.append("| %d | %s | %.2f | %d | %s | %s | %s |" % (
                records, caller, data_bytes / size, total, sent if caller == "remote" else "-",
                beyond, ", ".join("%s %d" % kv for kv in top)))
    out.append("")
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
    if len(argv) not in (2, 3):
        sys.exit(__doc__)
    build = os.path.abspath(argv[1])
    runs = int(argv[2]) if len(argv) == 3 else 5
    work = tempfile.mkdtemp(prefix="natal-measure-")
    try:
        print(door_report(build, work, runs))
        print(host_report(build, work))
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main(sys.argv)

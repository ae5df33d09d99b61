#!/usr/bin/env python3
"""The bulletin's figures for bench/run.sh, as Markdown on standard output.

  bulletin.py BUILD_DIR [RUNS]

`Natal-K --bulletin DIR` beside the door's own scan of the same
Natal-K.Dat, at 10^7 records. The scan is what a local door run costs at N
records less what it costs at 1 record (its fixed cost: the run's screen,
files and log); the bulletin's cost is counted the same way (its CPU at N
records less at 1), so each figure is the work per file, not the start-up.
CPU = user + system time of the one child (wait4), median of RUNS rounds;
each round starts the four runs 0.15 s apart in the same schedule (a door
run sleeps its 5.9 s of pause and goodbye, so they overlap), so both are
measured as the same kind of short burst on the machine.

Two files of 10^7 records, the caller (John Doe, on file, so no question is
asked) last in each:
  - the goal's: nobody is born today or in the seven days after it, the
    dates spread over the rest of the year, as the door's scan case has
    nobody born today;
  - a busy week: dates spread evenly over the whole year, so about 8/366
    of the records are in the bulletin (and 1/366 greeted by the door).
"""
import concurrent.futures
import datetime
import os
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tools"))
import sample_board  # noqa: E402

RECORDS = 10_000_000
BLOCK = 8192
GOAL = 1.1


def year_of_dates(skip):
    """(day, month) of every date of leap year 2028 not in SKIP."""
    start = datetime.date(2028, 1, 1)
    dates = [start + datetime.timedelta(days=i) for i in range(366)]
    return [(d.day, d.month) for d in dates if (d.day, d.month) not in skip]


def make_board(top, records, dates):
    """A board whose Natal-K.Dat holds RECORDS records with DATES in turn,
    John Doe last; the door's other files from the sample board."""
    sample_board.lay_out(top)
    block = b"".join(sample_board.birthday_record("User %07d" % i, *dates[i % len(dates)],
                                                  50 + i % 50) for i in range(BLOCK))
    others = records - 1
    with open(os.path.join(top, "door", "Natal-K.Dat"), "wb") as f:
        for _ in range(others // BLOCK):
            f.write(block)
        f.write(block[:(others % BLOCK) * 39])
        f.write(sample_board.birthday_record("John Doe", *dates[0], 65))
    os.makedirs(os.path.join(top, "bulletin"), exist_ok=True)


def cpu_of(command, cwd, env):
    with open(os.devnull, "rb") as null_in, open(os.devnull, "wb") as null_out:
        child = subprocess.Popen(command, cwd=cwd, env=env, stdin=null_in, stdout=null_out)
    _, status, usage = os.wait4(child.pid, 0)
    if os.waitstatus_to_exitcode(status) != 0:
        raise SystemExit("%s ended with %d (in %s)" % (command, os.waitstatus_to_exitcode(status),
                                                      cwd))
    return usage.ru_utime + usage.ru_stime


def run(door, board, kind):
    env = dict(os.environ, NATAL_DRIVE_Q=os.path.join(board, "qbbs"))
    command = [door] if kind == "door" else [door, "--bulletin", "../bulletin"]
    return cpu_of(command, os.path.join(board, "door"), env)


def ms(seconds):
    return "%.2f ms" % (seconds * 1e3)


def spread(values):
    return "%.2f-%.2f" % (min(values) * 1e3, max(values) * 1e3)


def main(argv):
    build = argv[1]
    runs = int(argv[2]) if len(argv) > 2 else 11
    door = os.path.join(build, "Natal-K")
    today = datetime.date.today()
    week = {((today + datetime.timedelta(days=i)).day, (today + datetime.timedelta(days=i)).month)
            for i in range(8)}
    with tempfile.TemporaryDirectory(prefix="natal-bulletin-bench.") as work:
        boards = {}
        for case, dates in (("quiet", year_of_dates(week)), ("busy", year_of_dates(set()))):
            for records in (1, RECORDS):
                board = os.path.join(work, "%s-%d" % (case, records))
                make_board(board, records, dates)
                boards[(case, records)] = board
        # Into the page cache before anything is timed, as a board's file is.
        for board in boards.values():
            with open(os.path.join(board, "door", "Natal-K.Dat"), "rb") as f:
                while f.read(1 << 20):
                    pass
        cpu = {(case, records, kind): [] for case, records in boards for kind in ("door",
                                                                                  "bulletin")}
        with concurrent.futures.ThreadPoolExecutor(max_workers=64) as pool:
            futures = {}
            for _ in range(runs):
                for (case, records), board in boards.items():
                    for kind in ("door", "bulletin"):
                        futures[pool.submit(run, door, board, kind)] = (case, records, kind)
                        time.sleep(0.15)
            for future in concurrent.futures.as_completed(futures):
                cpu[futures[future]].append(future.result())
        lines = {}
        for case in ("quiet", "busy"):
            text = open(os.path.join(boards[(case, RECORDS)], "bulletin", "BIRTHDAY.ASC"),
                        encoding="cp437").read()
            lines[case] = text.count("Happy Birthday to ") + text.split(
                "In the next seven days:")[1].count(" years ")

    def work_of(case, kind):
        """Median CPU at 10^7 records less the median at 1 record."""
        return (statistics.median(cpu[(case, RECORDS, kind)]) -
                statistics.median(cpu[(case, 1, kind)]))

    out = ["## The bulletin beside the door's scan\n",
           "bench/bulletin.py: `Natal-K --bulletin DIR` and a local door run on the same "
           "Natal-K.Dat of %d records, each counted as its CPU at that size less its CPU "
           "at 1 record (the fixed cost), medians of %d runs started 0.15 s apart in one "
           "schedule. Quiet: nobody born in the bulletin's eight days (the door's scan case: "
           "nobody today), the dates spread over the rest of the year. Busy: the dates spread "
           "over the whole year, so the bulletin lists about 8/366 of the records and the "
           "door greets 1/366.\n" % (RECORDS, runs),
           "| file | records | lines in the bulletin | door's scan | bulletin | bulletin ÷ scan "
           "| limit | |",
           "|---|---:|---:|---:|---:|---:|---:|---|"]
    for case in ("quiet", "busy"):
        scan, bulletin = work_of(case, "door"), work_of(case, "bulletin")
        ratio = bulletin / scan
        limit = "%.1f" % GOAL if case == "quiet" else "-"
        verdict = ("met" if ratio <= GOAL else "**not met**") if case == "quiet" else "-"
        out.append("| %s | %d | %d | %s | %s | %.2f | %s | %s |" % (
            case, RECORDS, lines[case], ms(scan), ms(bulletin), ratio, limit, verdict))
    out.append("\nEach run's CPU, ms (min-max over the runs):\n")
    out.append("| file | records | door run | bulletin run |")
    out.append("|---|---:|---:|---:|")
    for (case, records) in boards:
        out.append("| %s | %d | %s | %s |" % (case, records, spread(cpu[(case, records, "door")]),
                                              spread(cpu[(case, records, "bulletin")])))
    print("\n".join(out))


if __name__ == "__main__":
    main(sys.argv)

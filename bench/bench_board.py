#!/usr/bin/env python3
"""Helpers of bench/run.sh; each prints its figures on one line.

  bench_board.py board DIR RECORDS   a sample board in DIR whose Natal-K.Dat
                                     holds RECORDS records, the caller last
  bench_board.py cpu DIR COMMAND...  runs COMMAND in DIR (stdin /dev/null,
                                     stdout discarded); prints "user_s sys_s
                                     max_rss_kB wall_s exit_status"
  bench_board.py idle DOOR DIR SECONDS
                                     a remote caller on a socketpair (COM1 as
                                     fd:N) who answers nothing at the birth
                                     date question; prints "cpu_s wall_s"
"""
import datetime
import os
import signal
import socket
import subprocess
import sys
import threading
import time

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "tools"))
import sample_board  # noqa: E402


def make_board(top, records):
    sample_board.lay_out(top)
    today = datetime.date.today()
    # Nobody else has today's birthday; the caller comes last, so the
    # lookup reads the whole file as the greeting scan does.
    other_day = 1 if today.day != 1 else 2
    with open(os.path.join(top, "door", "Natal-K.Dat"), "wb") as f:
        chunk = []
        for i in range(records - 1):
            chunk.append(sample_board.birthday_record(
                "User %06d" % i, other_day, (i % 12) + 1, 50 + i % 50))
            if len(chunk) == 4096:
                f.write(b"".join(chunk))
                chunk = []
        chunk.append(sample_board.birthday_record("John Doe", 21, 12, 65))
        f.write(b"".join(chunk))


def remote_drop_file(top):
    lines = ["SAMPLE BBS", "SYSOP", "DEMO", "COM1", "38400 BAUD,N,8,1", "0",
             "NEW", "CALLER", "SPRINGFIELD", "1", "100", "60"]
    with open(os.path.join(top, "qbbs", "DORINFO1.DEF"), "wb") as f:
        f.write(sample_board.crlf(lines))


def cpu(directory, command):
    # getrusage of the one child: microseconds, where time(1) shows 10 ms.
    start = time.monotonic()
    with open(os.devnull, "rb") as null_in, open(os.devnull, "wb") as null_out:
        child = subprocess.Popen(command, cwd=directory, stdin=null_in, stdout=null_out)
    _, status, usage = os.wait4(child.pid, 0)
    wall = time.monotonic() - start
    print("%.6f %.6f %d %.3f %d" % (usage.ru_utime, usage.ru_stime, usage.ru_maxrss,
                                    wall, os.waitstatus_to_exitcode(status)))


def idle(door, top, seconds):
    make_board(top, 1000)
    remote_drop_file(top)
    ours, theirs = socket.socketpair()
    env = dict(os.environ, NATAL_DRIVE_Q=os.path.join(top, "qbbs"),
               NATAL_COM1="fd:%d" % theirs.fileno())
    start = time.monotonic()
    with open(os.devnull, "rb") as null_in, open(os.devnull, "wb") as null_out:
        child = subprocess.Popen([door], cwd=os.path.join(top, "door"), env=env,
                                 stdin=null_in, stdout=null_out,
                                 pass_fds=(theirs.fileno(),))
    theirs.close()

    received = bytearray()

    def drain():  # the caller's terminal reads everything, sends nothing
        try:
            while data := ours.recv(4096):
                received.extend(data)
        except OSError:
            pass

    threading.Thread(target=drain, daemon=True).start()
    time.sleep(seconds)
    still_waiting = child.poll() is None
    child.send_signal(signal.SIGTERM)  # a lost carrier: ends with exit code 1
    _, status, usage = os.wait4(child.pid, 0)
    wall = time.monotonic() - start
    ours.close()
    if not still_waiting:
        sys.exit("the door ended before the caller was waited on (status %d)" % status)
    if b"reveal your Birth Date" not in received:
        sys.exit("the caller never saw the birth date question")
    print("%.3f %.3f" % (usage.ru_utime + usage.ru_stime, wall))


def main(argv):
    if len(argv) == 4 and argv[1] == "board":
        make_board(argv[2], int(argv[3]))
    elif len(argv) >= 4 and argv[1] == "cpu":
        cpu(argv[2], argv[3:])
    elif len(argv) == 5 and argv[1] == "idle":
        idle(argv[2], argv[3], float(argv[4]))
    else:
        sys.exit(__doc__)


if __name__ == "__main__":
    main(sys.argv)

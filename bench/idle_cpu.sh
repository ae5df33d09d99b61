#!/usr/bin/env bash
# CPU of the door while it waits for a remote caller who types nothing.
#
# The built Natal-K runs on a sample board for a remote caller who is not on
# file, on one end of a socket pair (NATAL_COM1=fd:N); its local console is a
# pseudo-terminal, so the wait polls the caller's line and the sysop's
# keyboard both. Once the caller has received the birth date question the
# door is in GetKey's wait; from then on, for the given wall time (30 s by
# default), its CPU time is read from /proc/<pid>/schedstat (nanoseconds)
# before and after, with its wake-ups (voluntary context switches). Goal:
# under 1% of one core. The caller then hangs up (exit code 1).
#   bench/idle_cpu.sh [seconds]   (else NATAL_BENCH_IDLE_SECONDS, else 30;
#                                  NATAL_BUILD_DIR picks the build)
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${NATAL_BUILD_DIR:-$top/build}
seconds=${1:-${NATAL_BENCH_IDLE_SECONDS:-30}}
[[ -x $build/Natal-K ]] || cmake --build "$build" --target Natal-K > /dev/null

exec python3 - "$top" "$build/Natal-K" "$seconds" << 'EOF'
import fcntl, os, select, shutil, socket, subprocess, sys, tempfile, termios, threading, time

top, door, seconds = sys.argv[1], sys.argv[2], float(sys.argv[3])
sys.path.insert(0, os.path.join(top, "tools"))
import sample_board  # noqa: E402

work = tempfile.mkdtemp(prefix="natal-idle-")
try:
    sample_board.lay_out(work)
    # A caller who is not on file: the door asks for the birth date and waits.
    with open(os.path.join(work, "qbbs", "DORINFO1.DEF"), "wb") as f:
        f.write(sample_board.crlf(["SAMPLE BBS", "SYSOP", "DEMO", "COM1", "38400 BAUD,N,8,1",
                                   "0", "SILENT", "CALLER", "NOWHERE", "1", "100", "60"]))
    caller, line = socket.socketpair()
    master, slave = os.openpty()
    fcntl.ioctl(slave, termios.TIOCSWINSZ, b"\x19\x00\x50\x00\x00\x00\x00\x00")  # 25 x 80

    def console():  # the pty as the door's controlling terminal
        os.setsid()
        fcntl.ioctl(0, termios.TIOCSCTTY, 0)

    env = dict(os.environ, NATAL_DRIVE_Q=os.path.join(work, "qbbs"),
               NATAL_COM1="fd:%d" % line.fileno(), TERM="xterm")
    child = subprocess.Popen([door], cwd=os.path.join(work, "door"), env=env, stdin=slave,
                             stdout=slave, stderr=slave, pass_fds=(line.fileno(),),
                             preexec_fn=console)
    line.close()
    os.close(slave)

    received = bytearray()
    asked = threading.Event()

    def pump():  # the caller's terminal and the sysop's screen read everything
        while True:
            ready, _, _ = select.select([caller, master], [], [], 1.0)
            for source in ready:
                try:
                    data = caller.recv(4096) if source is caller else os.read(master, 4096)
                except OSError:
                    data = b""
                if not data:
                    return
                if source is caller:
                    received.extend(data)
                    if b"reveal your Birth Date" in received:
                        asked.set()

    threading.Thread(target=pump, daemon=True).start()
    if not asked.wait(20):
        child.kill()
        sys.exit("the caller never saw the birth date question")
    time.sleep(0.2)  # the question's last bytes and the start of the wait

    def sample():
        with open("/proc/%d/schedstat" % child.pid) as f:
            cpu_ns = int(f.read().split()[0])
        with open("/proc/%d/status" % child.pid) as f:
            wakeups = next(int(l.split()[1]) for l in f if l.startswith("voluntary_ctxt_switches"))
        return cpu_ns, wakeups, time.monotonic()

    cpu0, wake0, t0 = sample()
    time.sleep(seconds)
    if child.poll() is not None:
        sys.exit("the door ended during the wait (exit code %d)" % child.returncode)
    cpu1, wake1, t1 = sample()
    caller.shutdown(socket.SHUT_RDWR)  # hang up
    _, status, usage = os.wait4(child.pid, 0)
    code = os.waitstatus_to_exitcode(status)
    cpu_s, wall_s = (cpu1 - cpu0) / 1e9, t1 - t0
    print("waiting for a key: CPU %.2f ms in %.1f s of wall time: %.4f%% of one core "
          "(goal: under 1%%); %d wake-ups" % (cpu_s * 1e3, wall_s, 100 * cpu_s / wall_s,
                                              wake1 - wake0))
    print("whole run: CPU %.1f ms (user %.1f, sys %.1f, getrusage); hang-up gave exit code %d"
          % (1e3 * (usage.ru_utime + usage.ru_stime), 1e3 * usage.ru_utime,
             1e3 * usage.ru_stime, code))
finally:
    shutil.rmtree(work, ignore_errors=True)
EOF

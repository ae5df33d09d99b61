#!/usr/bin/env python3
"""natal-host and its doors stay inside the sandbox of the systemd unit.

systemd is not needed (nor often running where tests run): natal-host
serves real telnet calls under strace, once per drop (quickbbs, door32),
and every system call the host and its doors made is checked against what
tools/natal-host.service.in allows:

- SystemCallFilter=@system-service less ~@privileged @resources (as
  `systemd-analyze syscall-filter` lists them);
- RestrictAddressFamilies=AF_UNIX AF_INET AF_INET6;
- MemoryDenyWriteExecute (no mapping both writable and executable);
- PrivateDevices (only the pseudo devices it leaves);
- ProtectSystem=strict with ReadWritePaths the board (nothing written
  anywhere else) and ProtectHome (nothing read from a home).

A call the sandbox would break (a system call refused with EPERM, a file
that cannot be written) fails here instead of on the sysop's machine.
Skipped (77) without strace or systemd-analyze.
    service_sandbox_test.py SOURCE_DIR BUILD_DIR
"""
import os
import re
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time

SOURCE, BUILD = sys.argv[1], sys.argv[2]
UNIT = os.path.join(SOURCE, "tools", "natal-host.service.in")


def skip(why):
    print(why + ": not checked")
    sys.exit(77)


for tool in ("strace", "systemd-analyze"):
    if shutil.which(tool) is None:
        skip("no " + tool + " here")

# What the unit says, read from it, so the check follows the unit.
settings = {}
with open(UNIT) as unit:
    for line in unit:
        line = line.strip()
        if line and not line.startswith(("#", "[")) and "=" in line:
            key, value = line.split("=", 1)
            settings.setdefault(key, []).append(value)


def syscall_set(group, seen=None):
    """The system calls of a systemd group such as @system-service, nested
    groups included."""
    seen = set() if seen is None else seen
    if group in seen:
        return set()
    seen.add(group)
    out = subprocess.run(["systemd-analyze", "syscall-filter", group],
                         capture_output=True, text=True, check=True).stdout
    calls = set()
    for line in out.splitlines()[1:]:
        entry = line.strip()
        if not entry or entry.startswith("#"):
            continue
        if entry.startswith("@"):
            calls |= syscall_set(entry, seen)
        else:
            calls.add(entry)
    return calls


allowed = set()
for value in settings["SystemCallFilter"]:
    deny = value.startswith("~")
    names = value.lstrip("~").split()
    group_calls = set()
    for name in names:
        group_calls |= syscall_set(name) if name.startswith("@") else {name}
    allowed = (allowed - group_calls) if deny else (allowed | group_calls)
families = set(" ".join(settings["RestrictAddressFamilies"]).split())
assert settings.get("MemoryDenyWriteExecute") == ["yes"]
assert settings.get("PrivateDevices") == ["yes"]
assert settings.get("ProtectHome") == ["yes"]

# What PrivateDevices leaves in /dev.
DEVICES = re.compile(r"^/dev/(null|zero|full|random|urandom|tty|ptmx|pts(/.*)?|shm(/.*)?|"
                     r"mqueue(/.*)?|hugepages(/.*)?|log|stdin|stdout|stderr|fd(/.*)?)$")
HOMES = ("/home/", "/root/", "/run/user/")


def call(port, name, answers):
    """One caller: answers each prompt as it comes and reads to the end."""
    sock = socket.create_connection(("127.0.0.1", port), timeout=30)
    seen = b""
    for prompt, answer in answers:
        while prompt not in seen:
            data = sock.recv(4096)
            if not data:
                raise AssertionError(f"{name}: the call ended before {prompt!r}: {seen[-300:]!r}")
            seen += data
        seen = seen[seen.index(prompt) + len(prompt):]
        sock.sendall(answer)
    while True:
        data = sock.recv(4096)
        if not data:
            break
        seen += data
    sock.close()
    if b"Goodbye, " not in seen:
        raise AssertionError(f"{name}: no goodbye from the host: {seen[-300:]!r}")


LOGIN = [(b"first name? ", b"Sandbox\r"), (b"last name? ", b"Tester\r"),
         (b"calling from? ", b"Here\r"), (b"(Y/n)? ", b"n"), (b")? ", b"U")]
# A new caller: the door adds a record to Natal-K.Dat and logs it.
ENROL = [(b"Birth Date ? [", b"Y"), (b"DD/MM/YY] : [", b"010280"), (b"correctly ? [Yes/No] : ", b"Y")]


def serve(work, drop):
    board = os.path.join(work, drop, "board")
    shutil.copytree(os.path.join(SOURCE, "samples", "board"), board)
    trace = os.path.join(work, drop, "trace")
    log_path = os.path.join(work, drop, "host.log")
    log = open(log_path, "w")
    tracer = subprocess.Popen(
        ["strace", "-f", "-y", "-qq", "-s", "256", "-o", trace,
         os.path.join(BUILD, "natal-host"), "--listen", "127.0.0.1:0", "--board", board, "--drop", drop],
        stderr=log, cwd=work)
    port = None
    deadline = time.monotonic() + 30
    while port is None and time.monotonic() < deadline and tracer.poll() is None:
        found = re.search(r"listening on 127\.0\.0\.1:(\d+)", open(log_path).read())
        port = int(found.group(1)) if found else None
        time.sleep(0.05)
    if port is None:
        tracer.kill()
        raise AssertionError(f"{drop}: natal-host did not start: {open(log_path).read()}")
    try:
        call(port, drop, LOGIN + ENROL)
    finally:
        with open(os.path.join(board, "nodes", "natal-host.lock")) as lock:
            os.kill(int(lock.read().split()[0]), signal.SIGTERM)
        tracer.wait(timeout=30)
        log.close()
    return board, trace


CALL = re.compile(r"^(\d+)\s+([a-z0-9_]+)\((.*)$")
FLAGS_WRITE = re.compile(r"O_WRONLY|O_RDWR|O_CREAT|O_TRUNC|O_APPEND")
PATH_CHANGES = {"mkdir", "mkdirat", "unlink", "unlinkat", "rename", "renameat", "renameat2",
                "link", "linkat", "symlink", "symlinkat", "chmod", "fchmodat", "truncate",
                "rmdir", "mknod", "mknodat", "utimensat"}


def paths_of(args):
    """The paths a traced call names: an fd's <path> and a quoted name after it."""
    named = []
    for dirfd, name in re.findall(r'(?:(?:AT_FDCWD|\d+)<([^>]*)>,\s*)?"([^"]*)"', args):
        if name.startswith("/") or not dirfd:
            named.append(os.path.normpath(name))
        else:
            named.append(os.path.normpath(os.path.join(dirfd, name)))
    return named


def check(drop, board, trace):
    faults = []
    used = set()
    board = os.path.realpath(board)
    build = os.path.realpath(BUILD)
    for line in open(trace, errors="replace"):
        found = CALL.match(line)
        if not found:
            continue
        name, args = found.group(2), found.group(3)
        used.add(name)
        if name in ("socket", "socketpair"):
            family = args.split(",", 1)[0]
            if family not in families:
                faults.append(f"{name} of {family}, outside RestrictAddressFamilies: {line.strip()}")
        if name in ("mmap", "mprotect", "pkey_mprotect") and "PROT_WRITE" in args and "PROT_EXEC" in args:
            faults.append(f"a writable and executable mapping: {line.strip()}")
        if name in ("open", "openat", "openat2", "creat") or name in PATH_CHANGES:
            # An open that succeeded says what it reached (through /proc/self/fd too).
            opened = re.search(r"\) = \d+<([^>]*)>$", line.rstrip())
            named = [opened.group(1)] if opened else paths_of(args)
            for path in named[-1:] if name in ("openat", "openat2") else named:
                if path.startswith("/dev/") and not DEVICES.match(path):
                    faults.append(f"a device PrivateDevices hides: {line.strip()}")
                if path.startswith(HOMES) and not path.startswith(build + "/") and "ENOENT" not in line:
                    faults.append(f"a home ProtectHome hides: {line.strip()}")
                writes = name in PATH_CHANGES or FLAGS_WRITE.search(args.split('"')[-1])
                if writes and " = -1 " not in line and not DEVICES.match(path) and \
                        not (path == board or path.startswith(board + "/")):
                    faults.append(f"a write outside the board (ReadWritePaths): {line.strip()}")
    refused = sorted(used - allowed)
    if refused:
        faults.append("system calls outside SystemCallFilter: " + ", ".join(refused))
    for fault in faults:
        print(f"FAIL: {drop}: {fault}")
    return not faults, used


def main():
    work = tempfile.mkdtemp(prefix="natal-sandbox.", dir=os.environ.get("TMPDIR", "/tmp"))
    try:
        ok = True
        for drop in ("quickbbs", "door32"):
            os.mkdir(os.path.join(work, drop))
            board, trace = serve(work, drop)
            good, used = check(drop, board, trace)
            ok = ok and good
            print(f"{drop}: {len(used)} distinct system calls, all within the unit's sandbox" if good else "")
        sys.exit(0 if ok else 1)
    finally:
        shutil.rmtree(work, ignore_errors=True)


main()

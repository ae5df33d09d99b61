#!/usr/bin/env python3
"""tools/synchronet/install-xtrn.ini, as Synchronet's installer and its
native-door runner would take it.

The file has the installer's header (Name, Desc, By, Cats, Subs) and one
[prog:CODE] section whose code, name and command fit Synchronet's fields.
Its command then runs as Synchronet runs a native door with Intercept I/O:
in the door directory (the startup directory), %f the node's door32.sys
(comm type 2 and a socket handle the door never got, as a pty door is
handed), the caller on a pseudo-terminal for standard input, output and
error; split at spaces and started directly, and through sh -c. The door
must greet the caller on that terminal, log the call and end with 0.
    synchronet_xtrn_test.py SOURCE_DIR BUILD_DIR
"""
import os
import pty
import re
import select
import shutil
import subprocess
import sys
import tempfile
import threading
import time

SOURCE, BUILD = sys.argv[1], sys.argv[2]
INI = os.path.join(SOURCE, "tools", "synchronet", "install-xtrn.ini")
# Synchronet's field sizes: an internal code of 8 and a name of 40
# characters; the command is kept within 63, well inside the 100 at which
# Synchronet cuts a command line, so the drop file's path fits after it.
LEN_CODE, LEN_NAME, LEN_CMD = 8, 40, 63
faults = []


def parse(path):
    header, sections, current = {}, {}, None
    for number, raw in enumerate(open(path, encoding="ascii"), 1):
        line = raw.strip()
        if not line or line.startswith(";"):
            continue
        if line.startswith("["):
            current = sections.setdefault(line.strip("[]"), {})
        elif current is None and ":" in line:
            key, value = line.split(":", 1)
            header[key.strip()] = value.strip()
        elif current is not None and "=" in line:
            key, value = line.split("=", 1)
            current[key.strip()] = value.strip()
        else:
            faults.append(f"line {number} is neither a header, a section nor a key: {line}")
    return header, sections


header, sections = parse(INI)
for key in ("Name", "Desc", "By", "Cats", "Subs"):
    if not header.get(key):
        faults.append(f"no {key}: in the header")
programs = {name[5:]: keys for name, keys in sections.items() if name.startswith("prog:")}
if len(programs) != 1:
    faults.append(f"not one [prog:CODE] section: {sorted(sections)}")
    programs = {}
for code, keys in programs.items():
    if not re.fullmatch(r"[A-Z0-9_]{1,%d}" % LEN_CODE, code):
        faults.append(f"the code {code} is not 1 to {LEN_CODE} capitals and digits")
    if not 0 < len(keys.get("name", "")) <= LEN_NAME:
        faults.append(f"the name is not 1 to {LEN_NAME} characters: {keys.get('name')!r}")
    if not 0 < len(keys.get("cmd", "")) <= LEN_CMD:
        faults.append(f"the command is not 1 to {LEN_CMD} characters: {keys.get('cmd')!r}")
    settings = set(re.split(r"\s*\|\s*", keys.get("settings", "")))
    if not {"XTRN_NATIVE", "XTRN_STDIO"} <= settings:
        faults.append(f"a native door with Intercept I/O needs XTRN_NATIVE | XTRN_STDIO: {settings}")
    if keys.get("type") != "XTRN_DOOR32":
        faults.append(f"the drop file is not XTRN_DOOR32: {keys.get('type')}")


def run_door(cmd, through_shell, work):
    """One call as Synchronet starts the door; returns (exit code, screen, log)."""
    door_dir = os.path.join(work, "xtrn", "natal")
    node_dir = os.path.join(work, "node1")
    os.makedirs(door_dir)
    os.makedirs(node_dir)
    shutil.copy(os.path.join(SOURCE, "samples", "board", "door", "Natal-K.Dat"), door_dir)
    # As the README's first step writes it: no QuickBBS directory, no flag.
    with open(os.path.join(door_dir, "Natal-K.Cfg"), "wb") as cfg:
        cfg.write(b"\r\n\r\nMy BBS\r\n\r\n")
    drop = os.path.join(node_dir, "door32.sys")
    with open(drop, "wb") as f:
        f.write(b"\r\n".join([b"2", b"9", b"115200", b"Synchronet BBS 3.20", b"1", b"John Doe",
                              b"John", b"50", b"60", b"1", b"1"]) + b"\r\n")
    line = cmd.replace("%f", drop)
    argv = ["/bin/sh", "-c", line] if through_shell else line.split(" ")
    env = dict(os.environ, PATH=BUILD + os.pathsep + os.environ.get("PATH", "/usr/bin:/bin"),
               SBBSNODE=node_dir + "/", SBBSNNUM="1", TERM="ansi-bbs")
    env.pop("NATAL_COM1", None)
    master, slave = pty.openpty()
    door = subprocess.Popen(argv, cwd=door_dir, env=env, stdin=slave, stdout=slave, stderr=slave,
                            start_new_session=True)
    os.close(slave)
    screen = b""
    deadline = time.monotonic() + 60
    while time.monotonic() < deadline:
        ready, _, _ = select.select([master], [], [], 0.2)
        if ready:
            try:
                data = os.read(master, 4096)
            except OSError:  # the door closed its end
                break
            if not data:
                break
            screen += data
        elif door.poll() is not None:
            break
    code = door.wait(timeout=10)
    os.close(master)
    log_path = os.path.join(door_dir, "Natal-K.Log")
    log = open(log_path, "rb").read() if os.path.exists(log_path) else b""
    return code, screen, log


def main():
    if faults:
        for fault in faults:
            print("FAIL:", fault)
        sys.exit(1)
    (code, keys), = programs.items()
    work = tempfile.mkdtemp(prefix="natal-sbbs.", dir=os.environ.get("TMPDIR", "/tmp"))
    try:
        # Both ways at once: each call sits through the door's 5.6 s pause.
        results = {}
        threads = [threading.Thread(target=lambda shell=shell: results.__setitem__(
            shell, run_door(keys["cmd"], shell, os.path.join(work, "shell" if shell else "split"))))
            for shell in (False, True)]
        for thread in threads:
            thread.start()
        for thread in threads:
            thread.join()
        for through_shell, (exit_code, screen, log) in sorted(results.items()):
            how = "through sh -c" if through_shell else "split at spaces"
            if exit_code != 0:
                faults.append(f"{how}: the door ended with {exit_code}: {screen[-400:]!r}")
            for text in (b"Welcome to", b"John Doe", b"Thanks for using"):
                if text not in screen:
                    faults.append(f"{how}: the caller's terminal never showed {text!r}: {screen[-400:]!r}")
            if b"John Doe login " not in log:
                faults.append(f"{how}: Natal-K.Log has no login line: {log!r}")
        if len(results) != 2:
            faults.append("a call did not finish")
    finally:
        shutil.rmtree(work, ignore_errors=True)
    for fault in faults:
        print("FAIL:", fault)
    if faults:
        sys.exit(1)
    print(f"ok: [prog:{code}] runs {keys['cmd']!r} as Synchronet does")


main()

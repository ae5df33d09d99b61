#!/usr/bin/env python3
"""Writes the bundled sample board: a QuickBBS directory and a door directory.

  sample_board.py DIR                 lays out DIR/qbbs and DIR/door
  sample_board.py DIR --birthday-today NAME YY
                                      adds NAME born today in 19YY/20YY to
                                      DIR/door/Natal-K.Dat

The QuickBBS directory is reached through drive Q: (NATAL_DRIVE_Q=DIR/qbbs),
as a sysop bringing a DOS configuration along would map it.
"""
import datetime
import os
import sys


def counted(text, width):
    data = text.encode("cp437")[:width]
    return bytes([len(data)]) + data + bytes(width - len(data))


def users_record(name, flags=(0, 0, 0, 0)):
    rec = bytearray(158)
    rec[0:36] = counted(name, 35)
    rec[120:124] = bytes(flags)
    # Bytes the door never reads, filled so a test sees them kept.
    for i in range(36, 120):
        rec[i] = (i * 7) & 0xFF
    return bytes(rec)


def birthday_record(name, day, month, year):
    return counted(name, 35) + bytes([day & 0xFF, month & 0xFF, year & 0xFF])


def crlf(lines):
    return "".join(line + "\r\n" for line in lines).encode("cp437")


def write(path, data):
    with open(path, "wb") as f:
        f.write(data)


def lay_out(top):
    qbbs = os.path.join(top, "qbbs")
    door = os.path.join(top, "door")
    os.makedirs(qbbs, exist_ok=True)
    os.makedirs(door, exist_ok=True)
    write(os.path.join(door, "Natal-K.Cfg"), crlf(["Q:\\", "A1", "Sample BBS", ""]))
    write(os.path.join(qbbs, "DORINFO1.DEF"), crlf([
        "SAMPLE BBS", "SYSOP", "DEMO", "COM0", "0 BAUD,N,8,1", "0",
        "JOHN", "DOE", "SPRINGFIELD", "1", "100", "60"]))
    sysinfo = bytearray(168)
    sysinfo[4:40] = counted("John Doe", 35)
    write(os.path.join(qbbs, "SYSINFO.BBS"), bytes(sysinfo))
    write(os.path.join(qbbs, "EXITINFO.BBS"), bytes(644))
    write(os.path.join(qbbs, "USERS.BBS"),
          users_record("Sysop Demo") + users_record("John Doe", (1, 0, 0, 0)) +
          users_record("Mary Smith"))
    write(os.path.join(qbbs, "SYSTEM.LOG"), b"")
    write(os.path.join(door, "Natal-K.Dat"),
          birthday_record("John Doe", 21, 12, 65) + birthday_record("Sysop Demo", 99, 99, 99))


def main(argv):
    if len(argv) < 2:
        sys.exit(__doc__)
    top = argv[1]
    if len(argv) == 5 and argv[2] == "--birthday-today":
        today = datetime.date.today()
        with open(os.path.join(top, "door", "Natal-K.Dat"), "ab") as f:
            f.write(birthday_record(argv[3], today.day, today.month, int(argv[4])))
        return
    lay_out(top)


if __name__ == "__main__":
    main(sys.argv)

// Helpers on POSIX descriptors shared by the files, the console and the
// serial line: the one write loop, the one positioned read loop, the one
// "same file" test and the one raw-mode setting of a terminal.
#pragma once

#include <sys/types.h>
#include <termios.h>

#include <cstddef>
#include <string_view>

namespace natal {

// How one descriptor is written so that no write can block past a hang-up
// signal: a pipe, FIFO or terminal in blocking mode is asked (poll) before
// each write, which then carries no more than such a descriptor that polls
// writable takes at once; a socket gets MSG_DONTWAIT; a file, /dev/null or
// a non-blocking descriptor is written as it is. Learnt once (fstat,
// fcntl), so a writer of many writes keeps it.
struct WriteWay {
  int fd = -1;
  bool socket = false;
  std::size_t polled_limit = 0;  // > 0: poll first, write at most this much
};
WriteWay WriteWayOf(int fd);

// Writes all of `bytes`, going on after EINTR; a descriptor that cannot
// take more now is waited on in the one wait (wait.h), so a hang-up signal
// (SIGHUP, SIGTERM, once their handlers are in) ends a stuck write: false
// with errno EINTR and HangUpSignalled() true. False with errno set on any
// other failure; a write that takes nothing counts as ENOSPC. With
// `written`, how many bytes the descriptor took, also after a failure.
bool WriteAll(const WriteWay& way, std::string_view bytes, std::size_t* written = nullptr);
inline bool WriteAll(int fd, std::string_view bytes, std::size_t* written = nullptr) {
  return WriteAll(WriteWayOf(fd), bytes, written);
}

// Reads a regular file at `offset` until `size` bytes, the end of the file
// (a read that returns less than asked) or an error, going on after EINTR;
// the bytes read, or -1 with errno set on an error.
ssize_t ReadAllAt(int fd, void* data, std::size_t size, off_t offset);

// A write to a pipe or socket whose reader has gone fails with EPIPE, to be
// reported as the write fault it is, instead of SIGPIPE ending the program
// without a word. Each program calls it first thing.
void IgnoreBrokenPipes();

// The two descriptors are one file (one terminal under two descriptors).
bool SameFile(int a, int b);

// Descriptor `fd` is open, is no socket, and is the program's own standard
// input or output, or a terminal that is one of them: a host that names it
// as the caller's handle runs the program on that terminal, so the caller
// is on standard I/O.
bool IsOwnStandardIo(int fd);

// Raw input and output, as cfmakeraw sets them, with IXON off (Ctrl-S and
// Ctrl-Q are keys) and ISIG off (Ctrl-C is a key its reader decides about).
// The speed and framing (c_cflag) stay as they are.
void MakeRaw(termios& t);

}  // namespace natal

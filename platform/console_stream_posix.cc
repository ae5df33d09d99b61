// The stream and none backends: no drawing at all. The stream backend hands
// the console's text output to standard output as UTF-8 (control bytes other
// than CR LF BS BEL as glyphs, so nothing acts as a terminal command).
#include <errno.h>
#include <unistd.h>

#include <optional>
#include <string>

#include "platform/console_backend.h"
#include "platform/descriptor.h"
#include "platform/hang_up_latch.h"
#include "platform/program_exit.h"
#include "platform/terminal_fd.h"

namespace natal {
namespace {

// The local copy gathered this long is written anyway, in blocks of this
// size (PIPE_BUF: what a pipe that polls writable takes in one write).
constexpr std::size_t kGatheredLimit = 4096;

class StreamBackend : public ConsoleBackend {
 public:
  StreamBackend(int input_fd, int fd, int error_fd) : fd_(fd), error_fd_(error_fd), output_(fd) {
    // Output redirected, the keyboard still the sysop's terminal: keys act
    // as they are pressed, not after Enter, and are not echoed over the
    // program's own drawing.
    if (input_fd >= 0 && isatty(input_fd) && !isatty(fd)) {
      raw_mode_.emplace(input_fd, -1, std::string());
    }
  }
  ConsoleKind kind() const override { return ConsoleKind::kStream; }
  void Present(ConsoleModel& model) override { model.TakeBells(); }
  void TextWritten(std::string_view cp437) override {
    output_.Write(Cp437ToUtf8(cp437), /*may_throw=*/true);
  }
  void SwitchToStandardOutput(ConsoleModel&) override {}
  void WriteStandardOutput(std::string_view bytes) override { output_.Add(bytes); }
  void Flush() override { output_.Flush(); }
  void MoveCursor(int, int) override {}
  // The line went into the stream; a host that sends standard output to
  // /dev/null or a log still shows the sysop its standard error.
  void ErrorReported(std::string_view line, std::string_view cause) override {
    if (error_fd_ < 0) return;
    // What standard output has gathered comes first.
    output_.Flush();
    // One file under both (a shared log, one pipe): the line is there already.
    if (SameFile(fd_, error_fd_)) line = {};
    if (line.empty() && cause.empty()) return;
    WriteAll(error_fd_, StandardErrorLine(line, cause));
  }
  void Close(ConsoleModel&) override { output_.Write({}, /*may_throw=*/false); }

 private:
  int fd_;
  int error_fd_;
  GatheredOutput output_;
  std::optional<RawMode> raw_mode_;
};

class NoneBackend : public ConsoleBackend {
 public:
  explicit NoneBackend(int error_fd) : error_fd_(error_fd) {}
  ConsoleKind kind() const override { return ConsoleKind::kNone; }
  void Present(ConsoleModel& model) override { model.TakeBells(); }
  void TextWritten(std::string_view) override {}
  void SwitchToStandardOutput(ConsoleModel&) override {}
  void WriteStandardOutput(std::string_view) override {}
  void MoveCursor(int, int) override {}
  void ErrorReported(std::string_view line, std::string_view cause) override {
    WriteAll(error_fd_, StandardErrorLine(line, cause));
  }
  void Close(ConsoleModel&) override {}

 private:
  int error_fd_;
};

}  // namespace

void GatheredOutput::Add(std::string_view bytes) {
  if (broken_) return;
  pending_ += bytes;
  if (pending_.size() < kGatheredLimit) return;
  // Whole blocks go, the rest waits: a pipe takes a block in one write.
  const std::size_t blocks = pending_.size() / kGatheredLimit * kGatheredLimit;
  const std::string rest = pending_.substr(blocks);
  pending_.resize(blocks);
  Put(pending_, /*may_throw=*/true);
  pending_ = rest;
}

void GatheredOutput::Flush() {
  if (pending_.empty()) return;
  Put(pending_, /*may_throw=*/true);
}

void GatheredOutput::Write(std::string_view bytes, bool may_throw) {
  if (pending_.empty()) {
    Put(bytes, may_throw);
    return;
  }
  pending_ += bytes;
  Put(pending_, may_throw);
}

void GatheredOutput::Put(std::string_view bytes, bool may_throw) {
  const bool whole = broken_ || bytes.empty() || WriteAll(way_, bytes);
  const int err = errno;
  pending_.clear();  // kept for the next texts; `bytes` may be it
  if (whole) return;
  // Reported once; the report itself then goes nowhere instead of failing again.
  broken_ = true;
  errno = err;
  if (may_throw) ThrowWriteFailure("standard output");
}

void ThrowWriteFailure(std::string_view what) {
  // A write stuck on a reader that stopped reading, ended by SIGTERM or
  // SIGHUP: the run ends as a hang-up does.
  if (errno == EINTR && HangUpSignalled()) throw ProgramExit{kHangUpExitCode};
  throw RunTimeError(DosErrorFromErrno(errno, IoDirection::kWrite), std::string(what));
}

std::string StandardErrorLine(std::string_view line, std::string_view cause) {
  std::string out = Cp437ToUtf8(line);
  if (!out.empty() && !cause.empty()) {
    // "Error occured: why"; a line that ends a sentence ("! Aborting...")
    // only needs a space.
    const char last = out.back();
    out += last == '.' || last == '!' ? " " : ": ";
  }
  out += Cp437ToUtf8(cause);
  out += '\n';
  return out;
}

bool WriteStandardOutputText(std::string_view text) { return WriteAll(STDOUT_FILENO, text); }

bool WriteStandardErrorText(std::string_view text) { return WriteAll(STDERR_FILENO, text); }

int WriteInformation(std::string_view text) {
  if (WriteStandardOutputText(text)) return 0;
  const RunTimeError fault(dos_error::kDeviceWriteFault, "standard output");
  // Dropped when standard error cannot take it either.
  WriteAll(STDERR_FILENO, fault.ReportLine() + "\n");
  return fault.number();
}

std::unique_ptr<ConsoleBackend> MakeStreamBackend(int input_fd, int output_fd, int error_fd) {
  return std::make_unique<StreamBackend>(input_fd, output_fd, error_fd);
}

std::unique_ptr<ConsoleBackend> MakeNoneBackend(int error_fd) {
  return std::make_unique<NoneBackend>(error_fd);
}

}  // namespace natal
